// Card reads delivered per second to the HFE simulator (an ordinary HTTPS server) over
// loopback with the client certificate: the service's push (event log -> HFE) beside
// a lean OpenSSL keep-alive client and a plain QNetworkAccessManager loop posting the
// same bodies to the same server.
#include "bench/QtBenchmarkMain.h"
#include "bench/backend/ForwardingWorld.h"
#include "bench/backend/LeanHttpsClient.h"
#include "bench/backend/OrdinaryServer.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "host/net/web/HttpConnectionPool.h"
#include "tests/host/support/TestCertificates.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslKey>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>

using namespace vantor;

namespace {

constexpr int batch = 1000;
// The network manager waits for the server's delayed acknowledgement on every post
// (about 40 ms): it gets fewer posts per turn.
constexpr int plainBatch = 20;

const QByteArray sampleBody = "[\n"
                              "        {\n"
                              "            \"dateTime\": \"2024-03-05T08:15:30.250Z\",\n"
                              "            \"directionId\": 1,\n"
                              "            \"gateSerialNumber\": \"GATE-01\",\n"
                              "            \"pidValue\": \"1\"\n"
                              "        }\n"
                              "    ]";

// The plain loop: one network manager kept alive, one request object, one post at a
// time, each awaited in its own event loop. Lives in the thread that makes it.
class PlainPoster
{
public:
    explicit PlainPoster(QString const& baseUrl)
    {
        auto const& certs = testing::TestCertificates::shared();
        QFile file(certs.clientBundle);
        file.open(QIODevice::ReadOnly);
        QSslKey key;
        QSslCertificate certificate;
        QList<QSslCertificate> chain;
        QSslCertificate::importPkcs12(&file, &key, &certificate, &chain, certs.password.toUtf8());
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPrivateKey(key);
        tls.setLocalCertificate(certificate);
        tls.setCaCertificates(QSslCertificate::fromPath(certs.serverCaCertificate));
        request_ = QNetworkRequest(QUrl(baseUrl + "/api/CardRead"));
        request_.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request_.setSslConfiguration(tls);
    }

    // Posts count bodies; returns the number of failed posts.
    int post(int count)
    {
        int failed = 0;
        for (int i = 0; i < count; ++i) {
            QNetworkReply* reply = manager_.post(request_, sampleBody);
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            if (!reply->isFinished())
                loop.exec();
            failed += reply->error() != QNetworkReply::NoError;
            delete reply;
        }
        return failed;
    }

private:
    QNetworkAccessManager manager_;
    QNetworkRequest request_;
};

std::unique_ptr<LeanHttpsClient> makeLeanClient(ForwardingWorld& world)
{
    auto const& certs = testing::TestCertificates::shared();
    return std::make_unique<LeanHttpsClient>(world.simulator->port(), certs.clientCertificate, certs.clientKey,
                                             certs.serverCaCertificate);
}

int leanPosts(LeanHttpsClient& lean, int count)
{
    int failed = 0;
    for (int i = 0; i < count; ++i)
        failed += !lean.post("/api/CardRead", sampleBody);
    return failed;
}

// The same posts from a thread of the task service's pool, where a pass posts: on a
// virtual machine a thread that sleeps for every answer can cost more where it runs
// than what it does.
int leanPostsInPool(ForwardingWorld& world, LeanHttpsClient& lean, int count)
{
    int failed = 0;
    world.bed.env->taskService
        ->createTask([&](std::shared_ptr<vexo::common::AsyncTask>) { failed = leanPosts(lean, count); })
        ->runSync(false);
    return failed;
}

backend::SelvaranCardRead sampleRead()
{
    backend::SelvaranCardRead read;
    read.dateTime_ = "2024-03-05T08:15:30.250Z";
    read.directionId_ = 1;
    read.gateSerialNumber_ = "GATE-01";
    read.pidValue_ = "1";
    return read;
}

// count posts through the invoker, one after the other in one task holding its
// connection, as a pass makes them; returns the number of failed posts.
int postThroughInvoker(ForwardingWorld& world, int count, QString baseUrl = QString())
{
    auto invoker = world.service->getInvoker();
    const QString url = (baseUrl.isEmpty() ? world.simulator->baseUrl() : baseUrl) + "/api/CardRead";
    const backend::SelvaranCardRead read = sampleRead();
    int failed = 0;
    world.bed.env->taskService
        ->createTask([&](std::shared_ptr<vexo::common::AsyncTask>) {
            const vexo::common::HttpConnectionPool::Hold connection;
            for (int i = 0; i < count; ++i) {
                bool ok = false;
                invoker->postDataList(url, QList<backend::SelvaranCardRead>{read})
                    ->onResultAvailable([&ok](bool result) { ok = result; }, true)
                    ->runSync(false);
                failed += !ok;
            }
        })
        ->runSync(false);
    return failed;
}

void BM_LeanClient(benchmark::State& state)
{
    auto lean = makeLeanClient(ForwardingWorld::get());
    int failed = 0;
    for (auto _ : state)
        failed += leanPosts(*lean, batch);
    state.counters["failed"] = failed;
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_LeanClient)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PlainQNetworkAccessManager(benchmark::State& state)
{
    PlainPoster plain(ForwardingWorld::get().simulator->baseUrl());
    int failed = 0;
    for (auto _ : state)
        failed += plain.post(plainBatch);
    state.counters["failed"] = failed;
    state.SetItemsProcessed(state.iterations() * plainBatch);
}
BENCHMARK(BM_PlainQNetworkAccessManager)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A 1,000-read pass: stores the reads, lets the service push them, waits until it is idle.
void BM_ServicePass(benchmark::State& state)
{
    ForwardingWorld& world = ForwardingWorld::get();
    qint64 ns = 0;
    for (auto _ : state) {
        if (!world.push(batch, &state, &ns))
            state.SkipWithError("the batch was not delivered");
    }
    state.counters["us_per_read"] = ns / 1e3 / (double(state.iterations()) * batch);
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_ServicePass)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Passes of one read each: what a pass costs beside its posts.
void BM_OneReadPasses(benchmark::State& state)
{
    ForwardingWorld& world = ForwardingWorld::get();
    qint64 ns = 0;
    for (auto _ : state) {
        if (!world.push(1, &state, &ns))
            state.SkipWithError("the read was not delivered");
    }
    state.counters["us_per_pass"] = ns / 1e3 / double(state.iterations());
}
BENCHMARK(BM_OneReadPasses)->Unit(benchmark::kMillisecond)->Iterations(100)->UseRealTime();

// The invoker alone: 1000 posts one after the other in one task, as a pass makes them.
void BM_InvokerPosts(benchmark::State& state)
{
    ForwardingWorld& world = ForwardingWorld::get();
    int failed = 0;
    for (auto _ : state)
        failed += postThroughInvoker(world, batch);
    state.counters["failed"] = failed;
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_InvokerPosts)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The layers under the invoker, in a pool thread as a pass: the connection pool alone,
// and the web-service base's request task.
void BM_ConnectionPoolExchanges(benchmark::State& state)
{
    ForwardingWorld& world = ForwardingWorld::get();
    auto web = world.service->getInvoker();
    const auto settings = web->snapshot();
    vexo::common::HttpRequest request;
    request.url = QUrl(world.simulator->baseUrl() + "/api/CardRead");
    request.headers = {{"Content-Type", "application/json"}};
    request.body = sampleBody;
    request.tls = settings.tls;
    request.ignorableSslErrors = settings.ignorable;
    request.settingsId = settings.generation;
    int failed = 0;
    for (auto _ : state) {
        world.bed.env->taskService
            ->createTask([&](std::shared_ptr<vexo::common::AsyncTask>) {
                for (int i = 0; i < batch; ++i)
                    failed += vexo::common::HttpConnectionPool::shared().exchange(request).status != 200;
            })
            ->runSync(false);
    }
    state.counters["failed"] = failed;
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_ConnectionPoolExchanges)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_WebServiceBasePosts(benchmark::State& state)
{
    ForwardingWorld& world = ForwardingWorld::get();
    auto web = world.service->getInvoker();
    const QString url = world.simulator->baseUrl() + "/api/CardRead";
    int failed = 0;
    for (auto _ : state) {
        world.bed.env->taskService
            ->createTask([&](std::shared_ptr<vexo::common::AsyncTask>) {
                for (int i = 0; i < batch; ++i)
                    failed += web->vexo::common::WebServiceBase::doPost(url, sampleBody, {}, false, false, 10000)
                                  ->runSync(true)
                                  ->state() != vexo::common::AsyncTask::State::Finished;
            })
            ->runSync(false);
    }
    state.counters["failed"] = failed;
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_WebServiceBasePosts)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

struct SideBySideResult {
    double leanPerS = 0, leanPoolPerS = 0, plainPerS = 0, invokerPerS = 0, servicePerS = 0;
};
std::map<int, SideBySideResult> sideBySide; // by reads per pass

// All of them side by side. The benchmarks above run one after the other, seconds
// apart; on a shared machine their ratio moves far more than either path's own cost.
// Here turns alternate, so every path meets the same load: the lean client, the
// network-manager loop, the invoker and the service's push, each turn as many posts as
// the service's pass has reads (the argument: 100, or 1000, a full pass as a backlog
// or a busy door gives it; a pass also looks its doors up and stores its position, so
// short passes cost more per read). ratio_to_lean: the service's rate over the lean
// client's; invoker_to_lean and plain_to_lean likewise.
void BM_SideBySide(benchmark::State& state)
{
    ForwardingWorld& world = ForwardingWorld::get();
    const int turn = int(state.range(0));
    constexpr int plainTurn = 2;
    const int turns = std::max(3, 3000 / turn);
    auto lean = makeLeanClient(world);
    PlainPoster plain(world.simulator->baseUrl());
    qint64 leanNs = 0, leanPoolNs = 0, plainNs = 0, invokerNs = 0, serviceNs = 0;
    int failed = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        for (int i = 0; i < turns; ++i) {
            clock.start();
            failed += leanPosts(*lean, turn);
            leanNs += clock.nsecsElapsed();

            clock.start();
            failed += leanPostsInPool(world, *lean, turn);
            leanPoolNs += clock.nsecsElapsed();

            clock.start();
            failed += plain.post(plainTurn);
            plainNs += clock.nsecsElapsed();

            clock.start();
            failed += postThroughInvoker(world, turn);
            invokerNs += clock.nsecsElapsed();

            failed += !world.push(turn, &state, &serviceNs);
        }
    }
    const double posts = double(state.iterations()) * turns * turn;
    const double plainPosts = double(state.iterations()) * turns * plainTurn;
    SideBySideResult& result = sideBySide[turn];
    result.leanPerS = posts / (leanNs / 1e9);
    result.leanPoolPerS = posts / (leanPoolNs / 1e9);
    result.plainPerS = plainPosts / (plainNs / 1e9);
    result.invokerPerS = posts / (invokerNs / 1e9);
    result.servicePerS = posts / (serviceNs / 1e9);
    state.counters["lean_per_s"] = result.leanPerS;
    state.counters["plain_per_s"] = result.plainPerS;
    state.counters["service_per_s"] = result.servicePerS;
    state.counters["ratio_to_lean"] = result.servicePerS / result.leanPerS;
    state.counters["ratio_to_lean_in_pool"] = result.servicePerS / result.leanPoolPerS;
    state.counters["invoker_to_lean"] = result.invokerPerS / result.leanPerS;
    state.counters["plain_to_lean"] = result.plainPerS / result.leanPerS;
    state.counters["failed"] = failed;
    state.SetItemsProcessed(int64_t(posts * 4 + plainPosts));
}
BENCHMARK(BM_SideBySide)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

struct OrdinaryResult {
    double leanUs = 0, leanPoolUs = 0, invokerUs = 0, serviceUs = 0;
};
std::map<int, OrdinaryResult> ordinary; // by reads per pass

// Per read against the ordinary server, beside the lean client on the same server, in
// alternating turns: the world's HFE is pointed at nginx for the run.
void BM_OrdinaryServer(benchmark::State& state)
{
    ForwardingWorld& world = ForwardingWorld::get();
    OrdinaryServer server;
    if (!server.running()) {
        state.SkipWithError("nginx is not installed (apt-get install nginx-light)");
        return;
    }
    const int turn = int(state.range(0));
    const int turns = std::max(3, 3000 / turn);
    const QString simulatorUrl = world.hfe->getBaseURL();
    world.hfe->setBaseURL(server.baseUrl());
    world.hfe->save();
    auto const& certs = testing::TestCertificates::shared();
    LeanHttpsClient lean(server.port(), certs.clientCertificate, certs.clientKey, certs.serverCaCertificate);
    qint64 leanNs = 0, leanPoolNs = 0, invokerNs = 0, serviceNs = 0;
    int failed = leanPosts(lean, 10);
    failed += !world.push(10);
    QElapsedTimer clock;
    for (auto _ : state) {
        for (int i = 0; i < turns; ++i) {
            clock.start();
            failed += leanPosts(lean, turn);
            leanNs += clock.nsecsElapsed();
            clock.start();
            failed += leanPostsInPool(world, lean, turn);
            leanPoolNs += clock.nsecsElapsed();
            clock.start();
            failed += postThroughInvoker(world, turn, server.baseUrl());
            invokerNs += clock.nsecsElapsed();
            failed += !world.push(turn, &state, &serviceNs);
        }
    }
    world.hfe->setBaseURL(simulatorUrl);
    world.hfe->save();
    const double posts = double(state.iterations()) * turns * turn;
    OrdinaryResult& result = ordinary[turn];
    result.leanUs = leanNs / 1e3 / posts;
    result.leanPoolUs = leanPoolNs / 1e3 / posts;
    result.serviceUs = serviceNs / 1e3 / posts;
    result.invokerUs = invokerNs / 1e3 / posts;
    state.counters["lean_us_per_post"] = result.leanUs;
    state.counters["lean_in_pool_us_per_post"] = result.leanPoolUs;
    state.counters["invoker_us_per_post"] = result.invokerUs;
    state.counters["service_us_per_read"] = result.serviceUs;
    state.counters["times_lean"] = result.serviceUs / result.leanUs;
    state.counters["failed"] = failed;
}
BENCHMARK(BM_OrdinaryServer)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return runQtBenchmarks(argc, argv, [] {
        for (auto const& [reads, r] : sideBySide)
            std::printf("side by side, passes of %d reads: lean client %.0f posts/s (in a pool thread %.0f), Qt network "
                        "manager %.0f posts/s, invoker %.0f posts/s, service %.0f card reads/s; ratio to lean: %.2f (to "
                        "lean in a pool thread: %.2f)\n",
                        reads, r.leanPerS, r.leanPoolPerS, r.plainPerS, r.invokerPerS, r.servicePerS,
                        r.servicePerS / r.leanPerS, r.servicePerS / r.leanPoolPerS);
        for (auto const& [reads, r] : ordinary)
            std::printf("ordinary HTTPS server (nginx), passes of %d reads: lean client %.1f us per post (in a pool thread "
                        "%.1f), invoker %.1f us per post, service %.1f us per read (%.2f times the lean client, %.2f times "
                        "the lean client in a pool thread)\n",
                        reads, r.leanUs, r.leanPoolUs, r.invokerUs, r.serviceUs, r.serviceUs / r.leanUs,
                        r.serviceUs / r.leanPoolUs);
    });
}
