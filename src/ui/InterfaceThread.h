// Work that a worker thread hands to the user-interface thread, and the interface thread
// waiting for a worker that may itself be waiting to show something.
#pragma once

#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <functional>

namespace kelvane::ui {

// Runs `show` on the thread of `owner`; a caller on another thread waits until it has run.
template <typename Show> void runOnInterfaceThread(QObject* owner, Show show) {
    if (QThread::currentThread() == owner->thread()) {
        show();
    } else {
        QMetaObject::invokeMethod(owner, show, Qt::BlockingQueuedConnection);
    }
}

// Waits while `running` says yes, delivering the worker's calls meanwhile through a local event
// loop. (A bare processEvents() loop is not enough: called from inside a posted event, it does
// not deliver events posted after that one, so the worker's call would never be shown.)
inline void waitForWorker(const std::function<bool()>& running) {
    if (!running()) {
        return;
    }
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!running()) {
            loop.quit();
        }
    });
    poll.start();
    loop.exec();
}

} // namespace kelvane::ui
