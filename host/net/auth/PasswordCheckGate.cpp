#include "host/net/auth/PasswordCheckGate.h"

#include <algorithm>
#include <thread>

namespace vantor {
namespace common {

PasswordCheckGate::PasswordCheckGate(int size) : size_(std::max(1, size)) {}

int PasswordCheckGate::defaultSize()
{
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency() / 2));
}

void PasswordCheckGate::run(std::function<void()> const& check)
{
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ++waiting_;
        free_.wait(lock, [this] { return running_ < size_; });
        --waiting_;
        ++running_;
    }
    try {
        check();
    } catch (...) {
        leave();
        throw;
    }
    leave();
}

void PasswordCheckGate::leave()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --running_;
    }
    free_.notify_one();
}

int PasswordCheckGate::waiting() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_;
}

} // namespace common
} // namespace vantor
