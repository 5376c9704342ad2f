// JsonDocumentReader::read (the repeated-name check, then Qt's reader) beside Qt's own
// QJsonDocument::fromJson on texts a peer could send: objects nested 2,000,000 deep
// (11.4 MiB), an array of 5,000,000 empty objects, an array of 7,000,000 numbers, one
// object of 40,000 names that all hash alike under Qt's string hash, one object of 16 MiB
// of long names that differ only in a character past ASCII at their end, and an ordinary
// worker post (100 workers). Each reports its time per read and, as counters, the text's
// size and the growth of the process's peak memory (VmHWM, reset before the read) during
// one read; check is the repeated-name check alone. Goal: read takes no more than twice
// Qt's own time on each text (the check no more than Qt's read). A read that allocates
// much pays for first touching its pages, which on a virtual machine can cost more than
// the parse: compare figures of one run, or use --benchmark_repetitions.
#include "host/core/serialization/JsonDocumentReader.h"
#include "tests/host/core/serialization/support/HostileJson.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <functional>
#include <string>

using vexo::serialization::JsonDocumentReader;
using vexo::serialization::testing::HostileJson;

namespace {

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
long statusKiB(QByteArray const& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray const& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').front().toLong();
    return -1;
}

// How far the process's peak memory rose above what it held before `run`, in MiB.
double peakGrowthMiB(std::function<void()> const& run)
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return -1;
    clear.close();
    const long before = statusKiB("VmRSS");
    run();
    return (statusKiB("VmHWM") - before) / 1024.0;
}

QByteArray workerPost()
{
    QByteArray text = "[";
    for (int i = 0; i < 100; ++i) {
        if (i)
            text += ", ";
        text += QStringLiteral("{\"taxId\": \"81%1\", \"surname\": \"Kovacs\", \"givenName\": \"Anna\", "
                               "\"workerOnConstructionId\": %2, \"employerTaxId\": \"12345678\", "
                               "\"hfeSerialNumber\": \"HFE-1\"}")
                    .arg(10000000 + i)
                    .arg(i + 1)
                    .toUtf8();
    }
    return text + "]";
}

// One object of 4,096 names of 4 KiB: one shared ASCII prefix, then one character past
// ASCII, a different one in each name (U+0100 onwards, two and three bytes of UTF-8).
QByteArray longNamesPastAscii()
{
    const QString prefix(4094, QLatin1Char('a'));
    QStringList names;
    for (int i = 0; i < 4096; ++i)
        names << prefix + QChar(0x100 + i);
    return HostileJson::objectOf(names);
}

// The repeated-name check alone: what read adds to Qt's own reading.
void checkLoop(benchmark::State& state, QByteArray const& text)
{
    state.counters["peak_MiB"] = peakGrowthMiB([&] { benchmark::DoNotOptimize(JsonDocumentReader::repeatedName(text)); });
    state.counters["text_MiB"] = text.size() / (1024.0 * 1024.0);
    for (auto _ : state)
        benchmark::DoNotOptimize(JsonDocumentReader::repeatedName(text));
}

void readLoop(benchmark::State& state, QByteArray const& text, bool ours)
{
    const auto readOnce = [&text, ours] {
        QJsonParseError error;
        const QJsonDocument document =
            ours ? JsonDocumentReader::read(text, &error) : QJsonDocument::fromJson(text, &error);
        benchmark::DoNotOptimize(document);
        return error.error;
    };
    QJsonParseError::ParseError error = QJsonParseError::NoError;
    state.counters["peak_MiB"] = peakGrowthMiB([&] { error = readOnce(); });
    state.SetLabel(error == QJsonParseError::NoError ? "read" : "refused, error " + std::to_string(error));
    state.counters["text_MiB"] = text.size() / (1024.0 * 1024.0);
    for (auto _ : state)
        readOnce();
}

} // namespace

int main(int argc, char** argv)
{
    struct Text
    {
        const char* name;
        QByteArray text;
    };
    static const Text texts[] = {
        {"nested", HostileJson::nested(2000000, HostileJson::Nesting::Objects)},
        {"empty-objects", HostileJson::emptyObjects(5000000)},
        {"numbers", HostileJson::numbers(7000000)},
        {"colliding-names", HostileJson::objectOf(HostileJson::collidingNames(40000))},
        {"long-names-past-ascii", longNamesPastAscii()},
        {"worker-post", workerPost()},
    };
    for (Text const& t : texts) {
        QByteArray const& text = t.text;
        benchmark::RegisterBenchmark((std::string("read/") + t.name).c_str(),
                                     [&text](benchmark::State& state) { readLoop(state, text, true); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("fromJson/") + t.name).c_str(),
                                     [&text](benchmark::State& state) { readLoop(state, text, false); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("check/") + t.name).c_str(),
                                     [&text](benchmark::State& state) { checkLoop(state, text); })
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
