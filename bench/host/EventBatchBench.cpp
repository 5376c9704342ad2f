// One 1,000-event batch read at a position near the start and near the end of a
// 100,000-event log: the two times should be about the same (the id index).
#include "host/core/entity/EventQuery.h"
#include "host/core/services/EntityService.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

std::shared_ptr<vantor::common::EntityService> eventLog()
{
    static QTemporaryDir folder;
    static std::shared_ptr<vantor::common::EntityService> service = [] {
        auto s = vantor::common::EntityService::open(folder.filePath("bench.sqlite"));
        QList<std::tuple<int, int, int, QDateTime>> events;
        const QDateTime t0 = QDateTime::currentDateTime();
        for (int i = 0; i < 100000; ++i)
            events << std::make_tuple(1, 1 + i % 500, 1 + i % 20, t0.addSecs(i));
        s->insertEvents(events);
        return s;
    }();
    return service;
}

void BatchAt(benchmark::State& state)
{
    vantor::db::EventQuery query(eventLog());
    const int from = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto rows = query.getProjectionForEventFromIdWithLimit(from, 1000);
        benchmark::DoNotOptimize(rows);
    }
}

} // namespace

BENCHMARK(BatchAt)->Arg(1)->Arg(99000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
