#pragma once

#include <QCoreApplication>
#include <QThread>

namespace vexo {
namespace common {

// The calling thread is the application's main thread (false without an application).
inline bool isMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace common
} // namespace vexo
