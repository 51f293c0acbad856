// Waiting on the user-interface thread for a worker that may itself be waiting to show
// something here: a local event loop keeps delivering the worker's calls until it has ended.
// (A bare processEvents() loop is not enough: called from inside a posted event, it does not
// deliver events posted after that one, so the worker's call would never be shown.)
#pragma once

#include <QEventLoop>
#include <QTimer>
#include <functional>

namespace kelvane::ui {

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
