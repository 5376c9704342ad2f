#pragma once

#include "host/core/tasks/AsyncTask.h"

#include <exception>
#include <functional>
#include <memory>

namespace vantor {
namespace testing {

// True when the task failed with an exception of type E (then handed to check).
template <typename E>
bool failedWith(std::shared_ptr<vexo::common::AsyncTask> const& task, std::function<void(E const&)> check = nullptr)
{
    if (task->state() != vexo::common::AsyncTask::State::Failed)
        return false;
    try {
        std::rethrow_exception(task->getStoredException());
    } catch (E const& e) {
        if (check)
            check(e);
        return true;
    } catch (...) {
    }
    return false;
}

} // namespace testing
} // namespace vantor
