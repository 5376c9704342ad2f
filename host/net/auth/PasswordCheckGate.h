#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

namespace vantor {
namespace common {

// Lets a bounded number of password checks run at once; the others wait their turn.
// A password check is deliberately slow (PBKDF2), so without a bound the peers that post
// log-ins would take as many cores as the server has request threads.
class PasswordCheckGate
{
public:
    // size: how many checks run at once (at least 1).
    explicit PasswordCheckGate(int size);

    // Half the cores, at least 1.
    static int defaultSize();

    // Runs the check once fewer than size() run, and lets the next one in after it
    // (also when it throws).
    void run(std::function<void()> const& check);
    // How many checks wait for their turn now.
    int waiting() const;

private:
    void leave();

    const int size_;
    mutable std::mutex mutex_;
    std::condition_variable free_;
    int running_ = 0;
    int waiting_ = 0;
};

} // namespace common
} // namespace vantor
