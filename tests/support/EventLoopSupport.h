// Serving the GUI thread's events in tests that wait for work posted from another thread or for a
// queued call.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

namespace qvtest {

// Serves events until Done holds; false after a generous safety limit, so that a fault shows as a
// failure rather than a hang of the whole test program.
template <typename F>
bool ServeUntil(F Done, int LimitMs = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!Done()) {
        if (clock.elapsed() > LimitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace qvtest
