#include "ui/Prompter.h"

#include <QMessageBox>

namespace kelvane::ui {

namespace {

int showBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption, const QString& text,
            QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, caption, text, buttons, owner);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec();
}

} // namespace

void QtPrompter::information(const QString& caption, const QString& text) {
    showBox(nullptr, QMessageBox::Information, caption, text, QMessageBox::Ok);
}

void QtPrompter::error(QWidget* owner, const QString& caption, const QString& text) {
    showBox(owner, QMessageBox::Critical, caption, text, QMessageBox::Ok);
}

bool QtPrompter::askYesNo(const QString& caption, const QString& text) {
    return showBox(nullptr, QMessageBox::Question, caption, text,
                   QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

} // namespace kelvane::ui
