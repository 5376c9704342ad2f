#pragma once

#include "host/core/tasks/AsyncTask.h"

#include <QDebug>
#include <QLoggingCategory>

#include <functional>
#include <memory>
#include <stdexcept>

namespace vexo {
namespace common {

// A task that carries a typed result. The task function delivers the value with
// setResult() while it runs; handlers registered with onResultAvailable() receive a
// copy when the task finished.
template <typename T>
class AsyncFunction : public AsyncTask
{
public:
    using Ptr = std::shared_ptr<AsyncFunction<T>>;

    AsyncFunction(std::shared_ptr<AsyncTaskService> service, TaskFunction function)
        : AsyncTask(std::move(service), std::move(function)), result(), hasResult(false)
    {
    }

    void initialize() override
    {
        if (!startHandlerRegistered_) {
            startHandlerRegistered_ = true;
            // A function that runs again never reports the value of an earlier run.
            onStarted([this](std::shared_ptr<AsyncTask>) { hasResult = false; }, false, nullptr);
        }
        AsyncTask::initialize();
    }

    void setResult(T value)
    {
        const State current = state();
        if (current == State::Running) {
            result = std::move(value);
            hasResult = true;
            if (QLoggingCategory::defaultCategory()->isDebugEnabled()) // nothing formatted when filtered out
                qDebug() << "Task's (" << reinterpret_cast<quintptr>(this) << ") result set.";
            return;
        }
        if (current == State::Canceled || current == State::Terminated || current == State::TimedOut)
            return;
        throw std::runtime_error("Result can only be set while task is running.");
    }

    Ptr onResultAvailable(std::function<void(T)> handler, bool onGuiThread = false)
    {
        auto task = onFinished(
            [handler = std::move(handler)](std::shared_ptr<AsyncTask> finished) {
                auto function = finished->asFunction<T>();
                if (!function->hasResult)
                    throw std::runtime_error("Task finished without providing a result.");
                T copy = function->result;
                handler(copy);
            },
            onGuiThread, nullptr);
        return task->template asFunction<T>();
    }

    T getResult() const { return result; }
    bool resultAvailable() const { return hasResult; }

    T result;
    bool hasResult;

private:
    bool startHandlerRegistered_ = false;
};

} // namespace common
} // namespace vexo
