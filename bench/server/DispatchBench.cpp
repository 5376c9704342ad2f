// The dispatcher's overhead on getConfig, in process: doDispatch (token lookup,
// administrator and privilege checks, task, sanitiser, envelope) beside calling the
// service's getConfig and writing the envelope directly. Both run on a thread other
// than the main one, as the server's request threads do.
#include "bench/server/ServerWorld.h"
#include "host/core/api/AuthorizationHelper.h"
#include "host/core/services/EntityService.h"
#include "serialization/Envelope.h"

#include <benchmark/benchmark.h>

namespace {

using namespace benchserver;

ServerWorld& world()
{
    static ServerWorld* instance = new ServerWorld();
    return *instance;
}

void BM_DirectGetConfig(benchmark::State& state)
{
    auto& w = world();
    size_t bytes = 0;
    for (auto _ : state) {
        vantor::common::UserDataResponse response;
        auto task = w.service->getConfig();
        task->onResultAvailable([&response](vantor::common::UserDataResponse result) { response = result; }, false);
        task->runSync(false);
        const QString text = vexo::serialization::serializeToEnvelope(response, 0, QString());
        bytes += static_cast<size_t>(text.size());
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations());
}

void BM_DispatchGetConfig(benchmark::State& state)
{
    auto& w = world();
    size_t bytes = 0;
    int failures = 0;
    for (auto _ : state) {
        w.dispatcher->doDispatch(w.adminToken, QStringLiteral("getConfig"), QStringLiteral("{}"),
                                 std::experimental::nullopt, std::experimental::nullopt,
                                 [&](vantor::server::HTTPStatusCode status, QString const& text) {
                                     if (status != vantor::server::HTTPStatusCode::OK)
                                         ++failures;
                                     bytes += static_cast<size_t>(text.size());
                                 });
    }
    if (failures)
        state.SkipWithError("getConfig was refused");
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations());
}

// The dispatcher's own steps, one by one.
void BM_StepTokenLookup(benchmark::State& state)
{
    auto& w = world();
    for (auto _ : state)
        benchmark::DoNotOptimize(w.auth->getCallerContext(w.adminToken));
}

void BM_StepAdminLookup(benchmark::State& state)
{
    auto& w = world();
    auto es = w.bed.env->entityService;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            vantor::common::AuthorizationHelper::getAdminAndGroup<false>(es, QStringLiteral("bob"), -1));
}

void BM_StepAuthorize(benchmark::State& state)
{
    auto& w = world();
    const auto context = w.auth->getCallerContext(w.adminToken);
    auto authorizator = w.dispatcher->getAuthorizator();
    for (auto _ : state)
        benchmark::DoNotOptimize(authorizator->getConfig(context));
}

BENCHMARK(BM_DirectGetConfig)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_DispatchGetConfig)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_StepTokenLookup)->MinTime(0.5);
BENCHMARK(BM_StepAdminLookup)->MinTime(0.5);
BENCHMARK(BM_StepAuthorize)->MinTime(0.5);
BENCHMARK(BM_DirectGetConfig)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_DispatchGetConfig)->MinTime(2.0)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv);
}
