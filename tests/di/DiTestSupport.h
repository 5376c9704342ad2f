#pragma once

#include "di/Binder.h"
#include "di/Injector.h"
#include "di/NullLockFactory.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace ditest {

using Table = ioc::Injector::BindingTable;

inline std::shared_ptr<Table> makeTable(std::shared_ptr<ioc::internal::LockFactory> factory =
                                            std::make_shared<ioc::internal::NullLockFactory>())
{
    return std::make_shared<Table>(std::move(factory));
}

// A root injector that keeps singletons, over a fresh table filled by `modules`.
template <class Modules>
std::shared_ptr<ioc::Injector> makeRoot(Modules modules, std::shared_ptr<Table>* tableOut = nullptr)
{
    auto table = makeTable();
    ioc::Binder binder(*table);
    modules(binder);
    if (tableOut)
        *tableOut = table;
    return ioc::Injector::create<ioc::SingletonScope>(nullptr, table);
}

// Scope tag of injectors that keep nothing of their own.
struct RequestScope {};

// Shared log of events, in order.
struct EventLog {
    std::mutex mutex;
    std::vector<std::string> events;
    void add(std::string event)
    {
        std::lock_guard<std::mutex> guard(mutex);
        events.push_back(std::move(event));
    }
};

// Counts the locks it hands out and logs their creation and destruction.
class CountingLockFactory : public ioc::internal::LockFactory {
public:
    CountingLockFactory(std::string label, EventLog* log = nullptr) : label_(std::move(label)), log_(log) {}

    std::unique_ptr<ioc::internal::Lock> createLock() override
    {
        ++created;
        ++alive;
        if (log_)
            log_->add("lock " + label_);
        return std::make_unique<CountingLock>(*this);
    }

    std::atomic<int> created{0};
    std::atomic<int> alive{0};

private:
    class CountingLock : public ioc::internal::Lock {
    public:
        explicit CountingLock(CountingLockFactory& owner) : owner_(owner) {}
        ~CountingLock() override
        {
            --owner_.alive;
            if (owner_.log_)
                owner_.log_->add("unlock " + owner_.label_);
        }

    private:
        CountingLockFactory& owner_;
    };

    std::string label_;
    EventLog* log_;
};

// Small interfaces and implementations used across the tests. Each
// implementation counts its constructions and live instances.
template <class Self>
struct Counted {
    static inline std::atomic<int> constructed{0};
    static inline std::atomic<int> alive{0};
    Counted() { ++constructed; ++alive; }
    Counted(const Counted&) = delete;
    ~Counted() { --alive; }
    static void reset() { constructed = 0; }
};

struct IA { virtual ~IA() = default; };
struct IB { virtual ~IB() = default; };
struct IC { virtual ~IC() = default; };
struct IE { virtual ~IE() = default; };

struct ProxyTag {};

} // namespace ditest
