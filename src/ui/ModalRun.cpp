/*
 * Shows the dialog and spins a local event loop until the finished signal quits it, then returns
 * the code that signal carried.
 */
#include "ui/ModalRun.h"

#include <QDialog>
#include <QEventLoop>
#include <QPointer>

namespace kelvane::ui {

int runModal(QDialog& step) {
    QEventLoop loop;
    int result = QDialog::Rejected;
    const QMetaObject::Connection finished =
        QObject::connect(&step, &QDialog::finished, &loop, [&](int code) {
            result = code;
            loop.quit();
        });
    step.setWindowModality(Qt::ApplicationModal);
    step.setResult(QDialog::Rejected);
    step.show();
    // The dialog may be deleted while the loop runs; the guard is then null.
    const QPointer<QDialog> guard(&step);
    loop.exec(QEventLoop::DialogExec);
    if (guard) {
        QObject::disconnect(finished);
    }
    return result;
}

} // namespace kelvane::ui
