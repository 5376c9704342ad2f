#pragma once

#include <QCoreApplication>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

// The main of a benchmark program: an application object for the host's threads and
// sockets, debug output off as a deployed host runs (lines are filtered out before they
// are formatted), the benchmarks, then `report` (the figures gathered while they ran).
template <typename Report>
int runQtBenchmarks(int argc, char** argv, Report report)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    report();
    return 0;
}

inline int runQtBenchmarks(int argc, char** argv)
{
    return runQtBenchmarks(argc, argv, [] {});
}
