// Remote getConfig round trips per second through the remote proxy (task, pending-call
// registration, envelope call with its timing tree, decoding) beside raw kept-alive
// POSTs of the same body with the same token to the same endpoint, in alternating
// turns of the same run; and the cost of one four-section timing tree.
//
// Debug output is filtered out by the logging rules ("default.debug=false"), as a
// deployed host runs.
#include "bench/QtBenchmarkMain.h"
#include "tests/remote/endtoend/RemoteTestBed.h"

#include "host/net/remote/ServerControlService.h"
#include "host/net/server/HostServer.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "remote/BenchSection.h"
#include "remote/RemoteSelvaranAPIService.h"
#include "tests/host/support/TestCertificates.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <thread>

#include "serialization/Envelope.h"
#include <memory>

using namespace vantor;
using vexo::common::AsyncTask;

namespace {

struct World {
    World() : bed(new testing::RemoteTestBed())
    {
        auto hfe = bed->addHfe(QStringLiteral("https://127.0.0.1:9"));
        bed->addDoor(hfe, QStringLiteral("GATE-01"));
        bed->addDoor(hfe, QStringLiteral("GATE-02"));
        client = bed->clientFor(QStringLiteral("admin"));
        const QUrl url(bed->hostServer->baseUrl());
        raw.reset(new httplib::SSLClient(url.host().toStdString(), url.port()));
        raw->set_ca_cert_path(testing::TestCertificates::shared().serverCaCertificate.toStdString());
        raw->enable_server_certificate_verification(true);
        raw->set_keep_alive(true);
        raw->set_tcp_nodelay(true);
        headers = {{"auth-token", client.server->getAuthToken().toStdString()}};
    }

    static World& get()
    {
        static World world;
        return world;
    }

    // n getConfig calls through the proxy, each awaited; returns the failures.
    int proxyCalls(int n)
    {
        int failed = 0;
        for (int i = 0; i < n; ++i) {
            auto task = client.proxy->getConfig();
            task->runSync();
            failed += task->state() != AsyncTask::State::Finished;
        }
        return failed;
    }

    // n POSTs of the proxy's body ("{\n}") with the same token, each with its request id.
    int rawPosts(int n)
    {
        int failed = 0;
        for (int i = 0; i < n; ++i) {
            auto sent = headers;
            sent.emplace("request-id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString());
            auto result = raw->Post("/api/SelvaranAPIService/getConfig", sent, "{\n}", "application/json");
            failed += !result || result->status != 200 || result->body.find("\"code\": 0") == std::string::npos;
        }
        return failed;
    }

    std::unique_ptr<testing::RemoteTestBed> bed;
    testing::RemoteTestBed::Client client;
    std::unique_ptr<httplib::SSLClient> raw;
    httplib::Headers headers;
};

struct {
    double proxyPerS = 0;
    double workerPerS = 0;
    double rawPerS = 0;
} figures;

// Alternating turns of the three paths, so that each meets the same load: raw POSTs,
// proxy calls awaited on the main thread (as a dialog or the console client does: the
// body runs on a pool thread and the end is handed back to the main thread), and proxy
// calls made from a thread of their own (runSync then runs the body inline).
void BM_SideBySide(benchmark::State& state)
{
    World& world = World::get();
    constexpr int turn = 50;
    constexpr int turns = 10;
    world.proxyCalls(5); // warm-up: connections and sessions
    world.rawPosts(5);
    qint64 proxyNs = 0, workerNs = 0, rawNs = 0;
    int failed = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        for (int i = 0; i < turns; ++i) {
            clock.start();
            failed += world.rawPosts(turn);
            rawNs += clock.nsecsElapsed();
            clock.start();
            failed += world.proxyCalls(turn);
            proxyNs += clock.nsecsElapsed();
            clock.start();
            std::thread worker([&] { failed += world.proxyCalls(turn); });
            worker.join();
            workerNs += clock.nsecsElapsed();
        }
    }
    const double calls = double(state.iterations()) * turns * turn;
    figures.proxyPerS = calls / (proxyNs / 1e9);
    figures.workerPerS = calls / (workerNs / 1e9);
    figures.rawPerS = calls / (rawNs / 1e9);
    state.counters["raw_per_s"] = figures.rawPerS;
    state.counters["proxy_per_s"] = figures.proxyPerS;
    state.counters["proxy_worker_per_s"] = figures.workerPerS;
    state.counters["ratio"] = figures.proxyPerS / figures.rawPerS;
    state.counters["ratio_worker"] = figures.workerPerS / figures.rawPerS;
    state.counters["failed"] = failed;
}
BENCHMARK(BM_SideBySide)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();


// Decoding the getConfig reply (the proxy's own work that raw POSTs skip).
void BM_DecodeOnly(benchmark::State& state)
{
    World& world = World::get();
    auto result = world.raw->Post("/api/SelvaranAPIService/getConfig", world.headers, "{\n}", "application/json");
    const QString body = QString::fromStdString(result->body);
    for (auto _ : state) {
        auto envelope = vexo::serialization::deserializeFromEnvelope<common::UserDataResponse>(body);
        benchmark::DoNotOptimize(envelope.code);
    }
    state.counters["bytes"] = body.size();
}
BENCHMARK(BM_DecodeOnly);

// The sections of one remote call, made and stopped in the call's order, under parent.
void oneCallsTree(std::shared_ptr<vexo::common::BenchSection> const& parent)
{
    using vexo::common::BenchSection;
    auto root = std::make_shared<BenchSection>(QStringLiteral("remoteEnvelopeCall"), parent);
    auto transfer = std::make_shared<BenchSection>(QStringLiteral("HTTP envelope request response"), root);
    auto reading = std::make_shared<BenchSection>(QStringLiteral("deserialize"), root);
    transfer.reset();
    auto check = std::make_shared<BenchSection>(QStringLiteral("check error"), root);
    reading.reset();
    check.reset();
    root.reset();
}

// One remote call's tree: the root and its three children, stopped in the call's
// order; the root's stop does not print (debug lines filtered out).
void BM_TimingTree(benchmark::State& state)
{
    for (auto _ : state)
        oneCallsTree(nullptr);
}
BENCHMARK(BM_TimingTree);

// The same four sections under a parent that outlives the loop: they merge into the
// parent's results instead of stopping a root.
void BM_TimingTreeSectionsOnly(benchmark::State& state)
{
    auto outer = std::make_shared<vexo::common::BenchSection>(QStringLiteral("outer"));
    for (auto _ : state)
        oneCallsTree(outer);
}
BENCHMARK(BM_TimingTreeSectionsOnly);

} // namespace

int main(int argc, char** argv)
{
    return runQtBenchmarks(argc, argv, [] {
        if (figures.rawPerS > 0)
            std::printf("side by side: raw kept-alive POSTs %.0f/s; remote proxy getConfig awaited on the main thread "
                        "%.0f calls/s (ratio %.2f), from a thread of its own %.0f calls/s (ratio %.2f)\n",
                        figures.rawPerS, figures.proxyPerS, figures.proxyPerS / figures.rawPerS, figures.workerPerS,
                        figures.workerPerS / figures.rawPerS);
    });
}
