#pragma once

#include <atomic>

namespace vantor {
namespace common {

// The host's pending changes (device uploads that follow database changes). While held,
// pending changes are collected; the last release hands them on at once.
class IPendingChangeService
{
public:
    virtual ~IPendingChangeService();
    virtual void hold() = 0;
    virtual void release() = 0;
    virtual int holdCount() const = 0;
};

class PendingChangeService : public IPendingChangeService
{
public:
    void hold() override;
    void release() override;
    int holdCount() const override { return holds_.load(); }
    // How many times the last hold was released (the collected changes handed on).
    int releaseCount() const { return releases_.load(); }

private:
    std::atomic<int> holds_{0};
    std::atomic<int> releases_{0};
};

} // namespace common
} // namespace vantor
