// A pass after a pause: the service forwards a few card reads, waits a minute (longer
// than the task pool keeps an idle thread), and forwards more. new_connections: the
// connections the HFE simulator accepted for the second pass (none while it keeps the
// first one open). The pause defaults to 60 s; SELVARAN_PAUSE_S changes it.
#include "bench/QtBenchmarkMain.h"
#include "bench/backend/ForwardingWorld.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr int reads = 100;

void BM_PassAfterPause(benchmark::State& state)
{
    ForwardingWorld& world = ForwardingWorld::get();
    const char* configured = std::getenv("SELVARAN_PAUSE_S");
    const int pauseS = configured ? std::atoi(configured) : 60;
    int newConnections = 0;
    qint64 ns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!world.push(reads))
            state.SkipWithError("the first pass was not delivered");
        const int before = world.simulator->connectionCount();
        for (int s = 0; s < pauseS * 10; ++s) {
            QCoreApplication::processEvents();
            QThread::msleep(100);
        }
        state.ResumeTiming();
        if (!world.push(reads, &state, &ns))
            state.SkipWithError("the second pass was not delivered");
        newConnections += world.simulator->connectionCount() - before;
    }
    state.counters["pause_s"] = pauseS;
    state.counters["new_connections"] = newConnections;
    state.counters["us_per_read"] = ns / 1e3 / (double(state.iterations()) * reads);
}
BENCHMARK(BM_PassAfterPause)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return runQtBenchmarks(argc, argv);
}
