// From QPluginLoader::load() to the plug-in's services ready, in a host on a SQLite
// file: the load (the library's start-up with its 216 type registrations), the
// plug-in object, the backend registration (modules, authorizator factory, replaced
// methods, dispatchers), the loaded-by-backend hook, the service made and started.
//
// A library loads once per process, so every run forks a child that does it all and
// reports its times. The registrations' share is measured in the same child after the
// load: all 216 keys assigned again in their four maps, as the start-up does.

#include "di/Injector.h"
#include "host/core/api/AuthorizatorRegistrar.h"
#include "host/net/auth/AuthenticationService.h"
#include "host/plugin/BackendContext.h"
#include "host/plugin/IBackendPlugin.h"
#include "host/plugin/MainInjector.h"
#include "host/plugin/PluginLoader.h"
#include "host/plugin/ServicePluginBase.h"
#include "host/core/serialization/DTOSerializers.h"
#include "host/core/serialization/EnumSerializers.h"
#include "host/core/services/CompanyAccessService.h"
#include "host/core/services/EntityCacheService.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/HostEnvironment.h"
#include "host/core/services/ILifecycleService.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "host/client/users/UsersAPIService.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace vantor;
using Clock = std::chrono::steady_clock;

namespace {

// Sent from child to parent as raw bytes through a pipe. This works because every field is a plain
// value and both processes share the same layout after fork.
struct Times {
    double loadToReady = 0;   // seconds
    double load = 0;          // QPluginLoader::load() and instance()
    double registrations = 0; // the 216 registrations again
    int keys = 0;
    // Stays false when the plug-in does not yield both interfaces; the parent treats that as a
    // failed run.
    bool ok = false;
};

// Reassigns every key of Registry's four maps and returns how many keys there were.
template <typename Registry>
int reassign()
{
    // Each key's four handlers, assigned under a fresh key string, as a registration does.
    std::vector<std::string> keys;
    // The keys are copied out first so the map is not iterated while it is being written.
    for (auto const& entry : Registry::serializers)
        keys.push_back(entry.first);
    for (auto const& key : keys) {
        auto write = Registry::serializers[key];
        auto read = Registry::deserializers[key];
        auto qwrite = Registry::qserializers[key];
        auto qread = Registry::qdeserializers[key];
        // An equal key, so each assignment lands on the existing entry and the key count stays the
        // same.
        const std::string fresh(key.c_str());
        Registry::serializers[fresh] = std::move(write);
        Registry::deserializers[fresh] = std::move(read);
        Registry::qserializers[fresh] = std::move(qwrite);
        Registry::qdeserializers[fresh] = std::move(qread);
    }
    return int(keys.size());
}

// Runs in the forked child. It creates its own QCoreApplication, a host environment on a temporary
// SQLite file, and a main injector published with the users, authorizator, authentication, company
// access and entity cache services. Then it runs the timed load and start-up.
Times runInChild()
{
    int argc = 1;
    char name[] = "bench_plugin_load";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    QTemporaryDir dir;
    auto env = host::HostEnvironment::create(dir.filePath("host.sqlite"));
    auto context = std::make_shared<common::BackendContext>();
    auto registrar = std::make_shared<common::AuthorizatorRegistrar>(env->entityService);
    auto users = std::make_shared<common::UsersAPIService>(env->entityService, env->taskService, context);
    common::MainInjector::Services services;
    services.environment = env;
    services.usersService = users;
    services.authorizatorRegistrar = registrar;
    services.authenticationService = std::make_shared<common::AuthenticationService>(env->entityService);
    services.companyAccessService = std::make_shared<backend::CompanyAccessService>(env->entityService);
    services.entityCacheService = std::make_shared<common::EntityCacheService>(env->entityService);
    common::MainInjector::publish(common::MainInjector::create(services));

    Times times;
    // start to afterLoad is the load time. start to ready is loadToReady, which includes the
    // registration, the hook, the singletons and the service start-up.
    const auto start = Clock::now();
    QString error;
    const auto loaded = common::PluginLoader::load(QStringLiteral(PLUGIN_PATH), &error);
    const auto afterLoad = Clock::now();
    auto* plugin = qobject_cast<common::ServicePluginBase*>(loaded.instance);
    auto* backendPlugin = qobject_cast<backend::IBackendPlugin*>(loaded.instance);
    // Both casts must succeed; otherwise ok stays false and the parent skips the run.
    if (!plugin || !backendPlugin)
        return times;
    // The pair's first member is the injector that instantiateSingletons then uses.
    auto injector = plugin->registerBackendServices(context, registrar).first;
    backendPlugin->onLoadedByBackend();
    common::ServicePluginBase::instantiateSingletons(injector);
    env->lifecycleService->initializeServices();
    const auto ready = Clock::now();

    // Timed apart from loadToReady, after the services are ready.
    const auto before = Clock::now();
    times.keys = reassign<vexo::serialization::EnumSerializers>() + reassign<vexo::serialization::DTOSerializers>();
    const auto after = Clock::now();

    times.loadToReady = std::chrono::duration<double>(ready - start).count();
    times.load = std::chrono::duration<double>(afterLoad - start).count();
    times.registrations = std::chrono::duration<double>(after - before).count();
    times.ok = true;
    // The services are stopped and the task service is given up to 10 s to go idle before the
    // child hands back its times.
    env->lifecycleService->deinitializeServices();
    env->taskService->waitForIdle(10000);
    return times;
}

void BM_LoadToServicesReady(benchmark::State& state)
{
    double load = 0, registrations = 0, total = 0;
    int keys = 0;
    for (auto _ : state) {
        int channel[2];
        if (pipe(channel) != 0) {
            state.SkipWithError("pipe failed");
            return;
        }
        // Each iteration loads the library in a new process.
        const pid_t child = fork();
        if (child == 0) {
            // The child keeps only the write end.
            close(channel[0]);
            const Times times = runInChild();
            (void)!write(channel[1], &times, sizeof times);
            close(channel[1]);
            // _exit ends the child without running the exit handlers and static destructors of the
            // copied parent process.
            _exit(0);
        }
        // Closing the parent's write end lets read return 0 if the child dies before writing,
        // which read_ turns into a failed run.
        close(channel[1]);
        Times times;
        const bool read_ = read(channel[0], &times, sizeof times) == sizeof times;
        close(channel[0]);
        // Reaps the child once its times are read.
        waitpid(child, nullptr, 0);
        if (!read_ || !times.ok) {
            state.SkipWithError("the child could not load the plug-in");
            return;
        }
        // With UseManualTime, the reported iteration time is the child's loadToReady, not the
        // whole fork and pipe round trip.
        state.SetIterationTime(times.loadToReady);
        total += times.loadToReady;
        load += times.load;
        registrations += times.registrations;
        // Only the last child's key count is kept.
        keys = times.keys;
    }
    // Averages over the runs. For example, a load total of 0.5 s over 20 runs gives 0.5 / 20 * 1e3
    // = 25 ms.
    const double runs = double(state.iterations());
    state.counters["load_ms"] = load / runs * 1e3;
    state.counters["registrations_ms"] = registrations / runs * 1e3;
    // A ratio of summed seconds: 0.2 s of registrations against 2 s of loadToReady gives 0.1.
    state.counters["registration_share"] = registrations / total;
    state.counters["keys"] = keys;
}
BENCHMARK(BM_LoadToServicesReady)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
