#pragma once

#include <exception>
#include <mutex>
#include <tuple>

namespace vantor {
namespace backend {

// The coalescing rule of the push and of the user synchronisation. A call that finds
// the work running only marks it requested again and returns; the running call, at
// every exit of its work, runs `atExit`, clears both marks and repeats once when asked.
// A failure ends the loop: a repetition asked for meanwhile is started anew
// (`restart`) and the failure goes on to this caller. `marks` gives the running and
// requested-again flags; it is called only while `mutex` is held.
template <typename Marks, typename Work, typename AtExit, typename Restart, typename Closed>
void runCoalesced(std::recursive_mutex& mutex, Marks marks, Work work, AtExit atExit, Restart restart,
                  Closed closed)
{
    for (;;) {
        {
            std::lock_guard<std::recursive_mutex> lock(mutex);
            auto flags = marks();
            if (std::get<0>(flags)) {
                std::get<1>(flags) = true;
                return;
            }
            std::get<0>(flags) = true;
        }
        std::exception_ptr failure;
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        try {
            atExit();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
        bool again = false;
        {
            std::lock_guard<std::recursive_mutex> lock(mutex);
            auto flags = marks();
            again = std::get<1>(flags);
            std::get<0>(flags) = false;
            std::get<1>(flags) = false;
        }
        if (failure) {
            if (again && !closed())
                restart(); // the repetition runs on; the failure goes to this caller
            std::rethrow_exception(failure);
        }
        if (!again || closed())
            return;
    }
}

} // namespace backend
} // namespace vantor
