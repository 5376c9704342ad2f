// One host service through the plug-in's injector (a foreign injection: a new
// provider, the registry lookup, a request to the host's main injector) beside the
// host's own getter of the same service. Debug output is filtered out, as in a
// production host.

#include "di/Binder.h"
#include "di/Injector.h"
#include "di/RecursiveLockFactory.h"
#include "di/Scopes.h"
#include "host/core/api/AuthorizatorRegistrar.h"
#include "host/plugin/BackendContext.h"
#include "host/plugin/MainInjector.h"
#include "host/core/services/BackendServices.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/HostEnvironment.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "host/client/users/UsersAPIService.h"
#include "plugin/ServerForeignModuleProvider.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>

using namespace vantor;

namespace {

// One host, built once: a host environment on a SQLite file in dir, its main injector published,
// and a plug-in injector filled by the plug-in's foreign module provider.
struct Host {
    Host()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
        environment = host::HostEnvironment::create(dir.filePath("host.sqlite"));
        auto context = std::make_shared<common::BackendContext>();
        auto registrar = std::make_shared<common::AuthorizatorRegistrar>(environment->entityService);
        auto users = std::make_shared<common::UsersAPIService>(environment->entityService, environment->taskService,
                                                               context);
        // Only these three services are handed to the main injector here.
        common::MainInjector::Services services;
        services.environment = environment;
        services.usersService = users;
        services.authorizatorRegistrar = registrar;
        // Published first, because a foreign lookup through the plug-in injector ends in a request
        // to this main injector.
        common::MainInjector::publish(common::MainInjector::create(services));
        auto table = std::make_shared<ioc::Injector::BindingTable>(
            std::make_shared<ioc::internal::RecursiveLockFactory>());
        ioc::Binder binder(*table);
        server::selvaran_plugin::ForeignModuleProvider()(binder);
        // Singleton scope with no parent injector; the table holds only what ForeignModuleProvider
        // bound.
        pluginInjector = ioc::Injector::create<ioc::SingletonScope>(nullptr, table);
    }
    // Declared first, so it is destroyed last, after the environment that uses the file inside it.
    QTemporaryDir dir;
    std::shared_ptr<host::HostEnvironment> environment;
    std::shared_ptr<ioc::Injector> pluginInjector;
};

// A lazy static shared by both benchmarks. Each calls it before its timed loop, so the set-up is
// never timed.
Host& host()
{
    static Host instance;
    return instance;
}

void BM_ForeignInjection(benchmark::State& state)
{
    auto injector = host().pluginInjector;
    for (auto _ : state) {
        // Timed: one request for IEntityService through the plug-in injector per iteration.
        auto service = injector->get<common::IEntityService>();
        benchmark::DoNotOptimize(service);
    }
}
BENCHMARK(BM_ForeignInjection);

void BM_HostGetter(benchmark::State& state)
{
    auto bundle = host().environment->bundle;
    for (auto _ : state) {
        // Baseline: the host's own getter on the same environment's bundle.
        auto service = bundle->getEntityService();
        benchmark::DoNotOptimize(service);
    }
}
BENCHMARK(BM_HostGetter);

} // namespace

int main(int argc, char** argv)
{
    // The QCoreApplication exists before the first benchmark builds Host.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
