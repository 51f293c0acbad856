// The message boxes of the wizard. Steps ask through this interface so that tests can answer
// them; the Qt implementation shows application-modal boxes without an owner window unless a
// step names one.
#pragma once

#include <QString>

class QWidget;

namespace kelvane::ui {

class Prompter {
public:
    virtual ~Prompter() = default;
    virtual void information(const QString& caption, const QString& text) = 0;
    virtual void error(QWidget* owner, const QString& caption, const QString& text) = 0;
    // True for Yes.
    virtual bool askYesNo(const QString& caption, const QString& text) = 0;
};

class QtPrompter final : public Prompter {
public:
    void information(const QString& caption, const QString& text) override;
    void error(QWidget* owner, const QString& caption, const QString& text) override;
    bool askYesNo(const QString& caption, const QString& text) override;
};

} // namespace kelvane::ui
