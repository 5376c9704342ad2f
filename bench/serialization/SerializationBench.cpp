// The field-list framework beside plain cereal serialize functions, on the same data
// in the same binary: a list of 1,000 small records and one large record, written and
// read. The Overhead benchmark times both paths itself and reports the ratios
// (framework time / plain time) as counters.
#include "serialization/Serialization.h"

#include <benchmark/benchmark.h>

#include <chrono>

using vexo::serialization::SerializableData;

namespace {

// A small record, like the card reads sent to the HFEs.
struct SmallFields
{
    // Both Small records inherit these members, so they differ only in how serialize lists them.
    QString dateTime_;
    int directionId_ = 0;
    QString gateSerialNumber_;
    QString pidValue_;
};

// Lists the members through VEXO_FIELD into setupSerialization.
struct SmallFramework : SmallFields
{
    template <class Archive>
    void serialize(Archive& archive)
    {
        SerializableData::setupSerialization(
            archive, {VEXO_FIELD(Archive, dateTime_), VEXO_FIELD(Archive, directionId_),
                      VEXO_FIELD(Archive, gateSerialNumber_), VEXO_FIELD(Archive, pidValue_)});
    }
};

// Gives each member's name by hand as a cereal name-value pair in the same order, so cereal writes
// them directly.
struct SmallPlain : SmallFields
{
    template <class Archive>
    void serialize(Archive& archive)
    {
        archive(cereal::make_nvp("dateTime", dateTime_), cereal::make_nvp("directionId", directionId_),
                cereal::make_nvp("gateSerialNumber", gateSerialNumber_), cereal::make_nvp("pidValue", pidValue_));
    }
};

// A large record: many scalar members and a few containers.
struct LargeFields
{
    // Many members keep their defaults, so the text also carries zeros, empty strings and false
    // values.
    int i0_ = 0, i1_ = 0, i2_ = 0, i3_ = 0, i4_ = 0, i5_ = 0, i6_ = 0, i7_ = 0, i8_ = 0, i9_ = 0;
    QString s0_, s1_, s2_, s3_, s4_, s5_, s6_, s7_, s8_, s9_;
    bool b0_ = false, b1_ = false, b2_ = false, b3_ = false, b4_ = false;
    QDateTime when_;
    QDate day_;
    QByteArray blob_;
    QList<int> numbers_;
    QStringList names_;
    QMap<int, int> counts_;
    QMap<QString, QByteArray> files_;
};

// Takes a macro M and applies it to each of the 32 members, separated by commas. Both large
// records expand this same list, so a member added here is written by both paths in the same
// order.
#define LARGE_MEMBERS(M)                                                                                   \
    M(i0_), M(i1_), M(i2_), M(i3_), M(i4_), M(i5_), M(i6_), M(i7_), M(i8_), M(i9_), M(s0_), M(s1_), M(s2_), \
        M(s3_), M(s4_), M(s5_), M(s6_), M(s7_), M(s8_), M(s9_), M(b0_), M(b1_), M(b2_), M(b3_), M(b4_),     \
        M(when_), M(day_), M(blob_), M(numbers_), M(names_), M(counts_), M(files_)

struct LargeFramework : LargeFields
{
    template <class Archive>
    void serialize(Archive& archive)
    {
// Defined and undefined inside serialize so that Archive, the template parameter, is in scope when
// the macro expands and the macro does not leak.
#define FRAMEWORK_FIELD(field) VEXO_FIELD(Archive, field)
        SerializableData::setupSerialization(archive, {LARGE_MEMBERS(FRAMEWORK_FIELD)});
#undef FRAMEWORK_FIELD
    }
};

struct LargePlain : LargeFields
{
    template <class Archive>
    void serialize(Archive& archive)
    {
// Takes the name from VEXO_MEMBER_NAME so the plain path gets its names from the same macro rather
// than from hand-written literals.
#define PLAIN_FIELD(field) cereal::make_nvp(VEXO_MEMBER_NAME(field), field)
        archive(LARGE_MEMBERS(PLAIN_FIELD));
#undef PLAIN_FIELD
    }
};

// For example, i = 61 gives "...07:08:01.000Z" (61 % 60 = 1, padded to two digits), directionId 2,
// "GATE-1" and pidValue "100061".
template <class Small>
QList<Small> smallList()
{
    QList<Small> list;
    for (int i = 0; i < 1000; ++i) {
        Small s;
        s.dateTime_ = QStringLiteral("2024-03-05T07:08:%1.000Z").arg(i % 60, 2, 10, QLatin1Char('0'));
        s.directionId_ = 1 + i % 2;
        s.gateSerialNumber_ = QStringLiteral("GATE-%1").arg(i % 4);
        s.pidValue_ = QString::number(100000 + i);
        list.append(s);
    }
    return list;
}

// Sets only a few scalars. The containers get 200 ints, 200 strings, 200 map entries and 20 byte
// arrays of 64 bytes.
template <class Large>
Large largeRecord()
{
    Large l;
    l.i0_ = 1, l.i1_ = -2, l.i5_ = 123456, l.i9_ = 9;
    // s3 holds characters past ASCII, so the text also exercises UTF-8 strings, and s9 is a run of
    // 200 'x'.
    l.s0_ = "alpha", l.s3_ = QString::fromUtf8("árvíztűrő tükörfúrógép"), l.s9_ = QString(200, 'x');
    l.b2_ = true;
    l.when_ = QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 10));
    l.day_ = QDate(2024, 3, 5);
    l.blob_ = QByteArray(512, '\x5a');
    for (int i = 0; i < 200; ++i) {
        l.numbers_.append(i * 7);
        l.names_.append(QStringLiteral("name %1").arg(i));
        l.counts_.insert(i, i * i);
    }
    for (int i = 0; i < 20; ++i)
        l.files_.insert(QStringLiteral("file%1").arg(i), QByteArray(64, char('a' + i)));
    return l;
}

template <class T>
void writeValue(benchmark::State& state, T const& value)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(vexo::serialization::serialize(value, "data"));
}

// The text is written once before the loop, so only deserialize is timed.
template <class T>
void readValue(benchmark::State& state, T const& value)
{
    const QString text = vexo::serialization::serialize(value, "data");
    for (auto _ : state)
        benchmark::DoNotOptimize(vexo::serialization::deserialize<T>(text, "data"));
    // The UTF-8 size is taken once after the loop and multiplied by the iteration count to give
    // bytes per second.
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}

// Each benchmark builds its data before its timed loop, so building is not measured.
void BM_WriteSmallList_Framework(benchmark::State& state) { writeValue(state, smallList<SmallFramework>()); }
void BM_WriteSmallList_Plain(benchmark::State& state) { writeValue(state, smallList<SmallPlain>()); }
void BM_ReadSmallList_Framework(benchmark::State& state) { readValue(state, smallList<SmallFramework>()); }
void BM_ReadSmallList_Plain(benchmark::State& state) { readValue(state, smallList<SmallPlain>()); }
void BM_WriteLarge_Framework(benchmark::State& state) { writeValue(state, largeRecord<LargeFramework>()); }
void BM_WriteLarge_Plain(benchmark::State& state) { writeValue(state, largeRecord<LargePlain>()); }
void BM_ReadLarge_Framework(benchmark::State& state) { readValue(state, largeRecord<LargeFramework>()); }
void BM_ReadLarge_Plain(benchmark::State& state) { readValue(state, largeRecord<LargePlain>()); }

BENCHMARK(BM_WriteSmallList_Framework)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSmallList_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSmallList_Framework)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSmallList_Plain)->Unit(benchmark::kMillisecond);
// The single large record is fast enough to report in microseconds, while the 1,000-record list
// reports in milliseconds.
BENCHMARK(BM_WriteLarge_Framework)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteLarge_Plain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadLarge_Framework)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadLarge_Plain)->Unit(benchmark::kMicrosecond);

// Framework time over plain time for the whole work (the list and the large record,
// written and read), measured in one loop so the ratio comes from one run.
template <class Small, class Large>
double roundTripSeconds(int repetitions)
{
    // The data is built before start, so only the repeated writes and reads fall inside the
    // measured span.
    const QList<Small> list = smallList<Small>();
    const Large large = largeRecord<Large>();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repetitions; ++i) {
        const QString listText = vexo::serialization::serialize(list, "data");
        benchmark::DoNotOptimize(vexo::serialization::deserialize<QList<Small>>(listText, "data"));
        const QString largeText = vexo::serialization::serialize(large, "data");
        benchmark::DoNotOptimize(vexo::serialization::deserialize<Large>(largeText, "data"));
    }
    // Returns wall-clock seconds from steady_clock, which system clock adjustments cannot move.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times sum over all iterations before dividing. For example, a framework_over_plain of 1.30 means
// the framework took 30% longer for the same work.
void BM_Overhead(benchmark::State& state)
{
    double framework = 0;
    double plain = 0;
    for (auto _ : state) {
        // Each iteration runs five round trips of each path, framework then plain, so both meet
        // the same load within one run.
        framework += roundTripSeconds<SmallFramework, LargeFramework>(5);
        plain += roundTripSeconds<SmallPlain, LargePlain>(5);
    }
    state.counters["framework_over_plain"] = framework / plain;
}

// A fixed count of 10 keeps the number of paired measurements the same from run to run.
BENCHMARK(BM_Overhead)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
