#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace vantor {
namespace testing {

// Processes events until the condition holds; false when it still does not after 10 s.
inline bool eventually(std::function<bool()> const& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace testing
} // namespace vantor
