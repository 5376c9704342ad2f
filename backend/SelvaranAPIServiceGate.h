#pragma once

#include "backend/SelvaranAPIService.h"
#include "host/core/tasks/MainThread.h"

#include <QCoreApplication>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace vantor {
namespace backend {

// Counts the running work of the service; once closed, new work does nothing and the
// destructor waits until the running work has left.
struct SelvaranAPIService::Gate {
    std::mutex mutex;
    std::condition_variable left;
    int active = 0;
    bool closed = false;

    bool enter()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (closed)
            return false;
        ++active;
        return true;
    }
    void leave()
    {
        std::lock_guard<std::mutex> lock(mutex);
        --active;
        left.notify_all();
    }
    bool isClosed()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return closed;
    }
    void closeAndWait()
    {
        const bool onMainThread = vexo::common::isMainThread();
        std::unique_lock<std::mutex> lock(mutex);
        closed = true;
        while (active > 0) {
            left.wait_for(lock, std::chrono::milliseconds(5));
            if (onMainThread && active > 0) {
                // Work waiting for the main thread (handlers of tasks started there) goes on.
                lock.unlock();
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                lock.lock();
            }
        }
    }

    struct Entered {
        std::shared_ptr<Gate> gate;
        ~Entered() { gate->leave(); }
    };
};

} // namespace backend
} // namespace vantor
