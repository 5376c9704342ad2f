// Cost of a request through the container beside the same graph wired by hand.
// Run: build/bench/di/di_bench  (compare each container row with its baseline row).

#include "di/Binder.h"
#include "di/Injector.h"
#include "di/NullLockFactory.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct IRepository { virtual ~IRepository() = default; };
struct IClock { virtual ~IClock() = default; };
struct ILogger { virtual ~ILogger() = default; };
struct ISettings { virtual ~ISettings() = default; };
struct IService { virtual ~IService() = default; };

struct Repository : IRepository {};
struct Clock : IClock {};
struct Logger : ILogger {};
struct Settings : ISettings {};

// The service of the graph: four constructor dependencies.
struct Service : IService {
    Service(std::shared_ptr<IRepository> r, std::shared_ptr<IClock> c, std::shared_ptr<ILogger> l,
            std::shared_ptr<ISettings> s)
        : repository(std::move(r)), clock(std::move(c)), logger(std::move(l)), settings(std::move(s))
    {
    }
    std::shared_ptr<IRepository> repository;
    std::shared_ptr<IClock> clock;
    std::shared_ptr<ILogger> logger;
    std::shared_ptr<ISettings> settings;
};

template <class ServiceScope>
std::shared_ptr<ioc::Injector> makeInjector()
{
    auto table = std::make_shared<ioc::Injector::BindingTable>(
        std::make_shared<ioc::internal::NullLockFactory>());
    ioc::Binder binder(*table);
    binder.bind<IService>().template in<ServiceScope>().template to<Service(IRepository&, IClock&, ILogger&, ISettings&)>();
    binder.bind<IRepository>().to<Repository()>();
    binder.bind<IClock>().to<Clock()>();
    binder.bind<ILogger>().to<Logger()>();
    binder.bind<ISettings>().to<Settings()>();
    return ioc::Injector::create<ioc::SingletonScope>(nullptr, table);
}

std::shared_ptr<IService> wireByHand()
{
    return std::make_shared<Service>(std::make_shared<Repository>(), std::make_shared<Clock>(),
                                     std::make_shared<Logger>(), std::make_shared<Settings>());
}

// A request for the cached singleton still walks the whole graph for cycles.
void BM_Container_CachedSingleton(benchmark::State& state)
{
    auto injector = makeInjector<ioc::SingletonScope>();
    injector->get<IService>();
    for (auto _ : state)
        benchmark::DoNotOptimize(injector->get<IService>());
}
BENCHMARK(BM_Container_CachedSingleton);

// Baseline of the cached singleton: handing out a copy of a pointer already held.
void BM_HandWired_HeldSingleton(benchmark::State& state)
{
    auto held = wireByHand();
    for (auto _ : state) {
        std::shared_ptr<IService> copy = held;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_HandWired_HeldSingleton);

// A request without scope builds the service and its four dependencies.
void BM_Container_NoScope(benchmark::State& state)
{
    auto injector = makeInjector<ioc::NoScope>();
    for (auto _ : state)
        benchmark::DoNotOptimize(injector->get<IService>());
}
BENCHMARK(BM_Container_NoScope);

// Baseline of both: the same graph built with a std::make_shared chain.
void BM_HandWired_MakeSharedChain(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(wireByHand());
}
BENCHMARK(BM_HandWired_MakeSharedChain);

} // namespace

BENCHMARK_MAIN();
