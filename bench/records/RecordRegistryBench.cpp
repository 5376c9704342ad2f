// 1,000 AggregatedWorktimeBase records written and read as one JSON array, four
// ways: typed (the archive calls the record's serialize directly), through the
// pointer handlers looked up by type name for every record, through the same
// handlers looked up once, and through the variant handlers found by the
// variant's type name (as the variant codec does). The difference between the
// first two is the cost of reaching a record by its name.
#include "registry/records/AggregatedWorktimeBase.h"

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

using vantor::common::AggregatedWorktimeBase;
using vantor::common::BreaktimeData;
using vexo::serialization::DTOSerializers;
using vexo::serialization::OptionalName;

namespace {

// Sets both how many records each array holds and the multiplier for the items counter, so the
// reported rate is in records per second.
constexpr int kRecords = 1000;
// This is the key under which the pointer handlers and the variant reader are looked up. It must
// match the name the record's handlers are registered under.
const std::string kKey = "vantor::common::AggregatedWorktimeBase";

// Every field depends only on i, so each run writes the same text while the records still differ.
// For example, i = 35 gives the date 2024-03-08 (35 % 28 = 7 days on), arrival at 08:00:00.035, a
// worktime of 485, an overtime of 35 for type 2, a balance of -25 and a performedTime of 9035.
AggregatedWorktimeBase makeRecord(int i)
{
    AggregatedWorktimeBase r;
    r.userName_ = QString("user%1").arg(i);
    r.userId_ = i;
    r.date_ = QDate(2024, 3, 1).addDays(i % 28);
    r.arrival_ = QDateTime(r.date_, QTime(8, 0, 0, i % 1000));
    r.leave_ = QDateTime(r.date_, QTime(16, 30));
    r.firstActivity_ = r.arrival_;
    r.lastActivity_ = r.leave_;
    r.worktime_ = 480 + i % 30;
    r.attendance_ = 510;
    r.breaktime_ = 30;
    r.profileName_ = "Office";
    r.shiftName_ = "Day";
    r.normalTime_ = "08:00";
    r.overtimeByType_ = {{1, 15}, {2, i % 60}};
    r.activityByType_ = {{10, 480}, {11, 30}};
    BreaktimeData lunch;
    lunch.breaktimeId_ = 1;
    lunch.breaktime_ = 30;
    lunch.isPaidBreak_ = true;
    r.breaktimeByType_.insert(1, lunch);
    r.balance_ = i % 120 - 60;
    r.allocatedTime_ = 9600;
    r.performedTime_ = 9000 + i;
    r.meta_.successful_ = true;
    r.meta_.pipelineStep_ = "aggregate";
    return r;
}

// The function-local static is built on the first call only. Later writes reuse the same 1,000
// records instead of rebuilding them.
const std::vector<AggregatedWorktimeBase>& records()
{
    static const std::vector<AggregatedWorktimeBase> all = [] {
        std::vector<AggregatedWorktimeBase> v;
        for (int i = 0; i < kRecords; ++i)
            v.push_back(makeRecord(i));
        return v;
    }();
    return all;
}

// The enumerators are passed as benchmark arguments 0 to 3 through static_cast, so their order
// must match the "path:" legend at the registrations.
enum class Path { Typed, RegistryLookupEach, RegistryLookupOnce, Variant };

// The archive lives in an inner scope because cereal's JSONOutputArchive closes its root object in
// its destructor. os.str() therefore holds complete JSON only after that scope ends, in the form
// {"records": [ ... ]}.
template <typename WriteOne>
std::string writeArray(WriteOne writeOne)
{
    std::ostringstream os;
    {
        cereal::JSONOutputArchive archive(os);
        // Naming the node and making it an array turns each record into an unnamed array element.
        archive.setNextName("records");
        archive.startNode();
        archive.makeArray();
        for (AggregatedWorktimeBase const& r : records())
            writeOne(archive, r);
        archive.finishNode();
    }
    return os.str();
}

std::string write(Path path)
{
    switch (path) {
    case Path::Typed:
        return writeArray([](cereal::JSONOutputArchive& a, AggregatedWorktimeBase const& r) { a(r); });
    case Path::RegistryLookupEach:
        return writeArray([](cereal::JSONOutputArchive& a, AggregatedWorktimeBase const& r) {
            DTOSerializers::serializers.at(kKey)(a, &r, OptionalName());
        });
    case Path::RegistryLookupOnce: {
        // The handler is a reference into the registry that the lambda captures. Its single lookup
        // happens outside the per-record loop.
        auto const& handler = DTOSerializers::serializers.at(kKey);
        return writeArray([&handler](cereal::JSONOutputArchive& a, AggregatedWorktimeBase const& r) {
            handler(a, &r, OptionalName());
        });
    }
    case Path::Variant:
        return writeArray([](cereal::JSONOutputArchive& a, AggregatedWorktimeBase const& r) {
            // Each record is copied into a QVariant, and that copy counts as part of this path's
            // cost.
            const QVariant variant = QVariant::fromValue(r);
            // The metatype name of the variant is the key into the variant writers.
            DTOSerializers::qserializers.at(variant.typeName())(a, variant, OptionalName());
        });
    }
    // This line is reached only for a value outside the four enumerators, and then it yields an
    // empty text.
    return {};
}

// The loop reads as many records as out already holds, overwriting them in place. The caller sizes
// out to kRecords.
void read(Path path, std::string const& text, std::vector<AggregatedWorktimeBase>& out)
{
    std::istringstream is(text);
    cereal::JSONInputArchive archive(is);
    archive.setNextName("records");
    archive.startNode();
    // This lookup runs once per read whatever the path, so only the lookup-each path repeats it
    // per record.
    auto const& handler = DTOSerializers::deserializers.at(kKey);
    for (AggregatedWorktimeBase& r : out) {
        switch (path) {
        case Path::Typed:
            archive(r);
            break;
        case Path::RegistryLookupEach:
            DTOSerializers::deserializers.at(kKey)(archive, &r, OptionalName());
            break;
        case Path::RegistryLookupOnce:
            handler(archive, &r, OptionalName());
            break;
        case Path::Variant: {
            QVariant variant;
            // An empty variant has no type name to look up, so this path uses kKey and then copies
            // the record out of the filled variant.
            DTOSerializers::qdeserializers.at(kKey)(archive, variant, OptionalName());
            r = variant.value<AggregatedWorktimeBase>();
            break;
        }
        }
    }
    archive.finishNode();
}

void BM_Write(benchmark::State& state)
{
    const Path path = static_cast<Path>(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = write(path);
        // Only the last text's size is kept; every iteration writes the same text.
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_Read(benchmark::State& state)
{
    const Path path = static_cast<Path>(state.range(0));
    // All four read paths parse one text, written once by the typed path before the timed loop.
    const std::string text = write(Path::Typed);
    std::vector<AggregatedWorktimeBase> out(kRecords);
    for (auto _ : state) {
        read(path, text, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// Registers one run per path, shown as "path:0" to "path:3" and timed in milliseconds.
void paths(benchmark::internal::Benchmark* b)
{
    b->ArgName("path");
    for (Path p : {Path::Typed, Path::RegistryLookupEach, Path::RegistryLookupOnce, Path::Variant})
        b->Arg(static_cast<int>(p));
    b->Unit(benchmark::kMillisecond);
}

} // namespace

// path: 0 typed, 1 registry (lookup per record), 2 registry (lookup once), 3 variant handlers
BENCHMARK(BM_Write)->Apply(paths);
BENCHMARK(BM_Read)->Apply(paths);

// Supplies main, which parses the benchmark flags and runs both registrations.
BENCHMARK_MAIN();
