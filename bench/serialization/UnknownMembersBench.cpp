// Reading a record from a text full of members it does not know: 200,000 unknown
// members with null values (and, for comparison, with values of mixed kinds) around
// the one member the record has. Measures the whole read: the text check, RapidJSON's
// parse and the record's member-driven reading, which skips each unknown member.
#include "serialization/Serialization.h"

#include <benchmark/benchmark.h>

using vexo::serialization::SerializableData;

namespace {

struct Known
{
    int hfeId_ = 0;

    template <class Archive>
    void serialize(Archive& archive)
    {
        SerializableData::setupSerialization(archive, {VEXO_FIELD(Archive, hfeId_)});
    }
};

QString textWithUnknownMembers(int count, bool mixed)
{
    static char const* const kValues[] = {"null", "\"text\"", "12.5", "true", "{\"a\": [1, 2]}", "[null]"};
    QString text = "{";
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("\"m%1\": %2, ").arg(i).arg(QLatin1String(mixed ? kValues[i % 6] : "null"));
    return text + "\"hfeId\": 7}";
}

// Arguments: the number of unknown members; 0 for null values, 1 for mixed kinds.
void BM_UnknownMembers(benchmark::State& state)
{
    const QString text = textWithUnknownMembers(int(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        const Known known = vexo::serialization::deserializeDirectly<Known>(text);
        if (known.hfeId_ != 7)
            state.SkipWithError("member not read");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UnknownMembers)->ArgNames({"members", "mixed"})->Args({200000, 0})->Args({200000, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
