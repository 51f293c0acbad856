// The about box: the product and its version, the maker, and the registered owner and
// organisation of this installation. F1 asks for the help.
#pragma once

#include <QDialog>

namespace kelvane::ui {

inline constexpr const char* productVersionText = "Kelvane for Incredimail - Version 12.01.06";

class AboutBox : public QDialog {
    Q_OBJECT
public:
    AboutBox(const QString& registeredOwner, QWidget* parent);

signals:
    void helpRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace kelvane::ui
