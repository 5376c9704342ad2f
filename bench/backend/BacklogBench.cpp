// A large backlog: the time of one 1,000-event batch read (the push's query) at
// position 99,000 against position 0 in a log of 100,000 events; and the peak memory
// of a full catch-up over loopback HTTPS at two backlog sizes (it must not grow with
// the backlog: a pass holds one batch at a time).
#include "bench/QtBenchmarkMain.h"
#include "backend/SelvaranAPIService.h"
#include "host/core/entity/Entities.h"
#include "host/core/entity/EventQuery.h"
#include "host/testing/hfesim/HfeSimulator.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/IEventControlService.h"
#include "host/core/services/ILifecycleService.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "tests/backend/support/SyncTestBed.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QFile>

#include <benchmark/benchmark.h>

using namespace vantor;

namespace {

long peakRssKb()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (auto const& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

void resetPeakRss()
{
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

struct Log {
    testing::SyncTestBed bed;
    std::shared_ptr<db::Reader> reader;
    std::shared_ptr<db::User> worker;
    int firstId = 0;

    Log()
    {
        worker = bed.addWorker("815");
        reader = bed.addDoor(nullptr, "GATE-01", 1);
        auto& es = static_cast<common::EntityService&>(*bed.env->entityService);
        QList<std::tuple<int, int, int, QDateTime>> rows;
        const QDateTime start = QDateTime::currentDateTime();
        for (int i = 0; i < 100000; ++i)
            rows << std::make_tuple(1, worker->getId(), reader->getId(), start.addMSecs(i));
        const int last = es.insertEvents(rows);
        firstId = last - 99999;
    }
    static Log& get()
    {
        static Log log;
        return log;
    }
};

void BM_BatchReadAtPosition(benchmark::State& state)
{
    Log& log = Log::get();
    db::EventQuery query(log.bed.env->entityService);
    const int from = log.firstId + int(state.range(0));
    for (auto _ : state) {
        auto rows = query.getProjectionForEventFromIdWithLimit(common::Integer(from), common::Limit(1000));
        if (rows.size() != 1000)
            state.SkipWithError("short batch");
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_BatchReadAtPosition)->Arg(0)->Arg(99000)->Unit(benchmark::kMillisecond);

// A full catch-up of a backlog: passes of 1,000 until the HFE has every event.
void BM_CatchUpPeakMemory(benchmark::State& state)
{
    for (auto _ : state) {
        testing::SyncTestBed bed;
        auto simulator = bed.startSimulator();
        bed.configureClientCertificate();
        auto worker = bed.addWorker("815");
        auto hfe = bed.addHfe(simulator->baseUrl(), 0, 1 << 30);
        auto reader = bed.addDoor(hfe, "GATE-01", 1);
        auto& es = static_cast<common::EntityService&>(*bed.env->entityService);
        QList<std::tuple<int, int, int, QDateTime>> rows;
        const QDateTime start = QDateTime::currentDateTime();
        for (int i = 0; i < state.range(0); ++i)
            rows << std::make_tuple(1, worker->getId(), reader->getId(), start.addMSecs(i));
        const int last = es.insertEvents(rows);
        rows.clear();
        auto service = bed.makeService(10000);
        bed.env->lifecycleService->initializeServices();
        bed.settle();
        resetPeakRss();
        const long before = peakRssKb();
        int requests = 0;
        while (hfe->getLastReceivedEventId() < last) {
            service->synchronizeDataWithHfes()->runSync(false);
            bed.settle();
            // The simulator's own record of requests is not the service's memory.
            requests += simulator->requestCount();
            simulator->clearRequests();
        }
        state.counters["peak_rss_growth_kb"] = double(peakRssKb() - before);
        state.counters["requests"] = requests;
    }
}
BENCHMARK(BM_CatchUpPeakMemory)->Arg(5000)->Arg(20000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return runQtBenchmarks(argc, argv);
}
