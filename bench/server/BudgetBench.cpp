// The body budget's line at its longest: one admit() over the waiting connections (on
// the server's loop, nobody is served meanwhile). "mixed": half the line of an address
// over its share, the other half of addresses that may read (admitted in the pass as far
// as the room takes a piece of each);
// "stuck": nobody may read (the pass admits none; the way past the budget is held).
#include "host/net/server/BodyBudget.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using vantor::server::BodyBudget;

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t budgetBytes = 256 * KiB * KiB;

// Waiting connections of the readers' addresses are ids from 1'000'000 on.
void waitReaders(BodyBudget& budget, std::int64_t readers)
{
    for (std::int64_t i = 0; i < readers; ++i) {
        const auto id = static_cast<std::uint64_t>(1000000 + i);
        const std::string address = "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250);
        budget.hold(id, address, KiB, false);
        budget.wait(id, address, 16 * KiB);
    }
}

// Address A fills the large bodies' three quarters; range(0) of its connections wait
// with large bodies, and range(1) connections of other addresses with small ones, which
// may read.
void BM_AdmitOverTheLine(benchmark::State& state)
{
    const std::int64_t overShare = state.range(0);
    const std::int64_t readers = state.range(1);
    BodyBudget budget(budgetBytes);
    budget.hold(1, "a", budgetBytes / 4 * 3 + KiB, true);
    budget.hold(2, "a", budgetBytes / 4, true);
    for (std::int64_t i = 0; i < overShare; ++i) {
        const auto id = static_cast<std::uint64_t>(10 + i);
        budget.hold(id, "a", KiB, true);
        budget.wait(id, "a");
    }
    // Someone has the way past the budget, so that a pass admits only those with room.
    budget.hold(3, "b", 64 * KiB, true);
    budget.wait(3, "b");
    budget.admit(BodyBudget::Clock::now());
    std::size_t admitted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        waitReaders(budget, readers);
        // Room is made (as when a request is answered): the next admit() looks at the line.
        budget.hold(2, "a", budgetBytes / 4, true);
        budget.release(2);
        state.ResumeTiming();
        admitted += budget.admit(BodyBudget::Clock::now()).size();
        state.PauseTiming();
        for (std::int64_t i = 0; i < readers; ++i)
            budget.release(static_cast<std::uint64_t>(1000000 + i));
        budget.hold(2, "a", budgetBytes / 4, true);
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(admitted);
    state.counters["waiting"] = static_cast<double>(overShare + readers);
}

} // namespace

BENCHMARK(BM_AdmitOverTheLine)
    ->Args({10000, 0})
    ->Args({5000, 5000})
    ->Args({10000, 10000})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
