// A window's texts in the user's language. The steps and dialogs are built with their English
// texts; once built, every text of a window (labels, buttons, tooltips, group titles, menus,
// tree items, column headers, the window's title) that is one of our texts is replaced by its
// translation. Texts that are not ours (names of disks, paths, values) stay as they are.
#pragma once

#include "ui/Prompter.h"

#include <functional>

class QString;
class QWidget;

namespace kelvane::ui {

using Translation = std::function<QString(const QString& english)>;

void translateWindowTexts(QWidget& window, const Translation& translate);

// Message boxes in the user's language: each line of a message that is one of our texts is
// shown translated, before the box is shown by `shown`.
class TranslatingPrompter final : public Prompter {
public:
    TranslatingPrompter(Prompter& shown, Translation translate)
        : shown(shown), translate(std::move(translate)) {}

    void information(const QString& caption, const QString& text) override;
    void error(QWidget* owner, const QString& caption, const QString& text) override;
    bool askYesNo(const QString& caption, const QString& text) override;

private:
    QString linesOf(const QString& text) const;

    Prompter& shown;
    Translation translate;
};

} // namespace kelvane::ui
