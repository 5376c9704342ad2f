// The task runtime's cost per post of the plug-in's invoker, without the post itself:
// a function task run synchronously with a result handler, holding a request task run
// with an end handler, holding an inner task, as a pass makes them for each read.
#include "bench/QtBenchmarkMain.h"
#include "host/core/tasks/AsyncFunction.h"
#include "host/core/tasks/AsyncTaskService.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

using vexo::common::AsyncFunction;
using vexo::common::AsyncTask;
using vexo::common::AsyncTaskService;

namespace {

constexpr int batch = 1000;

bool nestedPost(std::shared_ptr<AsyncTaskService> const& service)
{
    bool accepted = false;
    service
        ->createFunction<bool>(std::function<void(std::shared_ptr<AsyncFunction<bool>>)>(
            [service](std::shared_ptr<AsyncFunction<bool>> function) {
                bool ok = false;
                auto request = service->createTask([service](std::shared_ptr<AsyncTask>) {
                    service->createTask([](std::shared_ptr<AsyncTask>) {})->runSync(true);
                });
                request->onEnded([&ok](std::shared_ptr<AsyncTask>, bool success) { ok = success; }, true, nullptr)
                    ->runSync(true);
                function->setResult(ok);
            }))
        ->onResultAvailable([&accepted](bool ok) { accepted = ok; }, true)
        ->runSync(false);
    return accepted;
}

// batch posts one after the other in a pool task, as a pass makes them.
void BM_NestedTaskPosts(benchmark::State& state)
{
    auto service = AsyncTaskService::create();
    int failed = 0;
    for (auto _ : state) {
        service
            ->createTask([&](std::shared_ptr<AsyncTask>) {
                for (int i = 0; i < batch; ++i)
                    failed += !nestedPost(service);
            })
            ->runSync(false);
    }
    state.counters["failed"] = failed;
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_NestedTaskPosts)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return runQtBenchmarks(argc, argv);
}
