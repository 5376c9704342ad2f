#include "DiTestSupport.h"

#include "di/RecursiveLockFactory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <thread>

namespace {

using namespace ditest;
using ioc::Binder;
using ioc::Injector;
using ioc::SingletonScope;

// A constructor that waits (briefly) for a second thread to come in as well,
// and records how many were inside at once.
struct Rendezvous : IA {
    static inline std::mutex mutex;
    static inline std::condition_variable changed;
    static inline int inside = 0;
    static inline int mostInside = 0;
    static inline int built = 0;
    static inline std::chrono::milliseconds patience{300};

    static void reset()
    {
        std::lock_guard<std::mutex> guard(mutex);
        inside = mostInside = built = 0;
    }

    Rendezvous()
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++built;
        mostInside = std::max(mostInside, ++inside);
        changed.notify_all();
        changed.wait_for(lock, patience, [] { return built >= 2; });
        --inside;
    }
};

// Two threads make their first request for the singleton at the same moment.
std::vector<std::shared_ptr<IA>> raceForTheSingleton(const std::shared_ptr<Injector>& injector)
{
    std::vector<std::shared_ptr<IA>> results(2);
    std::mutex startMutex;
    std::condition_variable start;
    bool go = false;
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&, i] {
            {
                std::unique_lock<std::mutex> lock(startMutex);
                start.wait(lock, [&] { return go; });
            }
            results[i] = injector->get<IA>();
        });
    }
    {
        std::lock_guard<std::mutex> guard(startMutex);
        go = true;
    }
    start.notify_all();
    for (auto& t : threads)
        t.join();
    return results;
}

std::shared_ptr<Injector> singletonInjector(std::shared_ptr<ioc::internal::LockFactory> factory)
{
    auto table = makeTable(std::move(factory));
    {
        Binder binder(*table);
        binder.bind<IA>().in<SingletonScope>().to<Rendezvous()>();
    }
    return Injector::create<SingletonScope>(nullptr, table);
}

TEST(RequestLocking, WithTheRecursiveLockTwoFirstRequestsGetOneInstance)
{
    Rendezvous::reset();
    // The second thread cannot come in, so the first waits out its patience.
    Rendezvous::patience = std::chrono::milliseconds(300);
    auto injector = singletonInjector(std::make_shared<ioc::internal::RecursiveLockFactory>());
    auto results = raceForTheSingleton(injector);
    ASSERT_TRUE(results[0]);
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(Rendezvous::built, 1);
    EXPECT_EQ(Rendezvous::mostInside, 1);
}

// Two first requests under the null lock, in a fixed order: the first builds and
// waits inside its constructor until the second has come in (and found no cached
// instance); the second, once inside, waits until the first request has returned, so
// the two never touch the scope cache at the same time.
struct OrderedBuild : IA {
    static inline std::mutex mutex;
    static inline std::condition_variable changed;
    static inline int arrived = 0;
    static inline int inside = 0;
    static inline int mostInside = 0;
    static inline bool firstReturned = false;

    OrderedBuild()
    {
        std::unique_lock<std::mutex> lock(mutex);
        const int order = ++arrived;
        mostInside = std::max(mostInside, ++inside);
        changed.notify_all();
        if (order == 1)
            changed.wait(lock, [] { return arrived >= 2; });
        else
            changed.wait(lock, [] { return firstReturned; });
        --inside;
    }
};

TEST(RequestLocking, WithTheNullLockBothFirstRequestsBuildAndTheFirstCachedStays)
{
    auto table = makeTable(std::make_shared<ioc::internal::NullLockFactory>());
    {
        Binder binder(*table);
        binder.bind<IA>().in<SingletonScope>().to<OrderedBuild()>();
    }
    auto injector = Injector::create<SingletonScope>(nullptr, table);

    std::shared_ptr<IA> first, second;
    std::thread firstRequest([&] {
        first = injector->get<IA>();
        std::lock_guard<std::mutex> guard(OrderedBuild::mutex);
        OrderedBuild::firstReturned = true;
        OrderedBuild::changed.notify_all();
    });
    std::thread secondRequest([&] {
        {
            std::unique_lock<std::mutex> lock(OrderedBuild::mutex);
            OrderedBuild::changed.wait(lock, [] { return OrderedBuild::arrived >= 1; });
        }
        second = injector->get<IA>();
    });
    firstRequest.join();
    secondRequest.join();

    // No lock kept the second request out: both built, both were inside at once.
    EXPECT_EQ(OrderedBuild::arrived, 2);
    EXPECT_EQ(OrderedBuild::mostInside, 2);
    // Each caller kept its own instance; the cache kept the first.
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(injector->get<IA>(), first);
}

struct MainHolder {
    static inline std::shared_ptr<Injector> main;
};
struct FromMain : ioc::Provider<IB> {
    std::shared_ptr<IB> get() override { return MainHolder::main->get<IB>(); }
};
struct BImpl : IB {};
struct A_B : IA {
    explicit A_B(std::shared_ptr<IB> b) : b(std::move(b)) {}
    std::shared_ptr<IB> b;
};

TEST(RequestLocking, TheRecursiveLockLetsAProviderAskAnotherInjectorOnTheSameThread)
{
    auto factory = std::make_shared<ioc::internal::RecursiveLockFactory>();
    auto mainTable = makeTable(factory);
    auto pluginTable = makeTable(factory);
    {
        Binder binder(*mainTable);
        binder.bind<IB>().in<SingletonScope>().to<BImpl()>();
    }
    {
        Binder binder(*pluginTable);
        binder.bind<IA>().in<SingletonScope>().to<A_B(IB&)>();
        binder.bind<IB>().toProvider<FromMain()>();
    }
    MainHolder::main = Injector::create<SingletonScope>(nullptr, mainTable);
    auto plugin = Injector::create<SingletonScope>(nullptr, pluginTable);

    std::shared_ptr<IA> fromOtherThread;
    std::thread other([&] { fromOtherThread = plugin->get<IA>(); });
    auto a = std::dynamic_pointer_cast<A_B>(plugin->get<IA>());
    other.join();
    ASSERT_TRUE(a);
    EXPECT_EQ(a, fromOtherThread);
    EXPECT_EQ(a->b, MainHolder::main->get<IB>());
    MainHolder::main.reset();
}

} // namespace
