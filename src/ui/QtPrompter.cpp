/*
 * Builds each kind of message box through one helper, which runs it on the interface thread and
 * hands the pressed button back to the calling thread.
 */
#include "ui/InterfaceThread.h"
#include "ui/MessageBoxWidth.h"
#include "ui/Prompter.h"

#include <QApplication>
#include <QMessageBox>

namespace kelvane::ui {

namespace {

// A box is always shown by the user-interface thread; a worker that asks waits for the answer.
int showBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption, const QString& text,
            QMessageBox::StandardButtons buttons) {
    // Written by the lambda through a reference, which works because this frame waits until the
    // box is closed.
    int answer = QMessageBox::NoButton;
    const auto show = [&] {
        QMessageBox box(icon, caption, text, buttons, owner);
        box.setWindowModality(Qt::ApplicationModal);
        keepLinesWhole(box);
        answer = box.exec();
    };
    runOnInterfaceThread(qApp, show);
    return answer;
}

} // namespace

void QtPrompter::information(const QString& caption, const QString& text) {
    showBox(nullptr, QMessageBox::Information, caption, text, QMessageBox::Ok);
}

void QtPrompter::error(QWidget* owner, const QString& caption, const QString& text) {
    showBox(owner, QMessageBox::Critical, caption, text, QMessageBox::Ok);
}

// Only the Yes button gives true. Closing the box with Esc counts as No.
bool QtPrompter::askYesNo(const QString& caption, const QString& text) {
    return showBox(nullptr, QMessageBox::Question, caption, text,
                   QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

} // namespace kelvane::ui
