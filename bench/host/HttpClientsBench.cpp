// The host stand-in's HTTP client and cpp-httplib's client on the same work: kept-alive
// TLS POSTs of a card-read body with the client certificate, one at a time, in a thread
// of their own (as a pass or a remote call posts), beside a lean OpenSSL keep-alive
// client; to the HFE simulator and to an ordinary HTTPS server (nginx, when installed).
// Turns alternate so that every client meets the same load. (cpp-httplib's client is no
// longer used by the host; it stays here as a yardstick.)
#include "bench/backend/LeanHttpsClient.h"
#include "bench/backend/OrdinaryServer.h"
#include "host/testing/hfesim/HfeSimulator.h"
#include "host/net/web/HttpConnectionPool.h"
#include "tests/host/support/TestCertificates.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QSslCertificate>
#include <QSslKey>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <thread>

using vantor::hfesim::HfeSimulator;
using vantor::testing::TestCertificates;

namespace {

// The card-read JSON that all three clients post, byte for byte the same.
const QByteArray sampleBody = "[\n"
                              "        {\n"
                              "            \"dateTime\": \"2024-03-05T08:15:30.250Z\",\n"
                              "            \"directionId\": 1,\n"
                              "            \"gateSerialNumber\": \"GATE-01\",\n"
                              "            \"pidValue\": \"1\"\n"
                              "        }\n"
                              "    ]";

// Servers shared by both benchmark arguments: the HFE simulator, started with the server
// certificate, key and CA, and the nginx instance that the OrdinaryServer member tries to start.
struct World {
    World()
    {
        auto const& certs = TestCertificates::shared();
        HfeSimulator::Options options;
        options.certificatePath = certs.serverCertificate;
        options.keyPath = certs.serverKey;
        options.caPath = certs.caCertificate;
        simulator = std::make_unique<HfeSimulator>(options);
        simulator->start();
    }
    // arg 0: the simulator; 1: nginx
    quint16 port(int server) const { return server == 0 ? simulator->port() : ordinary.port(); }
    // Built on first use and kept for the rest of the process, so both arguments post to the same
    // servers.
    static World& get()
    {
        static World world;
        return world;
    }
    std::unique_ptr<HfeSimulator> simulator;
    OrdinaryServer ordinary;
};

// Returns the number of failed posts. A failed post closes the lean client's connection, and the
// next post reconnects.
int leanPosts(LeanHttpsClient& lean, int count)
{
    int failed = 0;
    for (int i = 0; i < count; ++i)
        failed += !lean.post("/api/CardRead", sampleBody);
    return failed;
}

// Builds the one request the connection pool repeats. The client key and certificate come from the
// PKCS#12 bundle opened with the test password, and the trusted CA comes from serverCaCertificate.
vexo::common::HttpRequest poolRequest(quint16 port)
{
    auto const& certs = TestCertificates::shared();
    QFile file(certs.clientBundle);
    file.open(QIODevice::ReadOnly);
    QSslKey key;
    QSslCertificate certificate;
    QList<QSslCertificate> chain;
    QSslCertificate::importPkcs12(&file, &key, &certificate, &chain, certs.password.toUtf8());
    vexo::common::HttpRequest request;
    request.tls = QSslConfiguration::defaultConfiguration();
    request.tls.setPrivateKey(key);
    request.tls.setLocalCertificate(certificate);
    request.tls.setCaCertificates(QSslCertificate::fromPath(certs.serverCaCertificate));
    request.url = QUrl(QStringLiteral("https://127.0.0.1:%1/api/CardRead").arg(port));
    request.headers = {{"Content-Type", "application/json"}};
    request.body = sampleBody;
    request.timeoutMs = 10000;
    // A fresh id from the pool, taken once here and shared by every post of the run.
    request.settingsId = vexo::common::HttpConnectionPool::newSettingsId();
    return request;
}

// Unlike the lean client, which accepts any 2xx answer, this counts only status 200 as success.
int poolPosts(vexo::common::HttpRequest const& request, int count)
{
    int failed = 0;
    for (int i = 0; i < count; ++i)
        failed += vexo::common::HttpConnectionPool::shared().exchange(request).status != 200;
    return failed;
}

// Uses the same client certificate, key and CA as the lean client, with keep-alive and
// TCP_NODELAY, so the three clients do comparable work.
std::unique_ptr<httplib::SSLClient> httplibClient(quint16 port)
{
    auto const& certs = TestCertificates::shared();
    auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", port,
                                                       certs.clientCertificate.toStdString(),
                                                       certs.clientKey.toStdString());
    client->set_ca_cert_path(certs.serverCaCertificate.toStdString());
    client->enable_server_certificate_verification(true);
    client->set_keep_alive(true);
    client->set_tcp_nodelay(true);
    return client;
}

int httplibPosts(httplib::SSLClient& client, int count)
{
    int failed = 0;
    // Converted once outside the loop, so the copy is not part of each timed post.
    const std::string body(sampleBody.constData(), size_t(sampleBody.size()));
    for (int i = 0; i < count; ++i) {
        auto result = client.Post("/api/CardRead", body, "application/json");
        failed += !result || result->status != 200;
    }
    return failed;
}

// Posts per second per server (0 the simulator, 1 nginx), filled by the benchmark and printed by
// main. Zeros mean that server was skipped.
struct Figures {
    double lean = 0, pool = 0, httplib = 0;
} figures[2];

void BM_ClientsSideBySide(benchmark::State& state)
{
    World& world = World::get();
    const int server = int(state.range(0));
    // When OrdinaryServer could not start nginx, argument 1 is skipped and its figures stay zero.
    if (server == 1 && !world.ordinary.running()) {
        state.SkipWithError("nginx is not installed (apt-get install nginx-light)");
        return;
    }
    const quint16 port = world.port(server);
    // Each client posts 15 turns of 200, which is 3000 timed posts per iteration, after 20 untimed
    // warm-up posts each.
    constexpr int turn = 200;
    constexpr int turns = 15;
    qint64 leanNs = 0, poolNs = 0, httplibNs = 0;
    int failed = 0;
    for (auto _ : state) {
        // All three clients are made, used and destroyed in this thread. The lambda writes the
        // outer counters by reference, and join orders those writes before they are read.
        std::thread worker([&] {
            auto const& certs = TestCertificates::shared();
            LeanHttpsClient lean(port, certs.clientCertificate, certs.clientKey, certs.serverCaCertificate);
            const auto request = poolRequest(port);
            auto client = httplibClient(port);
            failed += leanPosts(lean, 20) + poolPosts(request, 20) + httplibPosts(*client, 20); // warm-up
            QElapsedTimer clock;
            // The clients take turns within each round, so a change of load during the run falls
            // on all of them alike.
            for (int i = 0; i < turns; ++i) {
                clock.start();
                failed += leanPosts(lean, turn);
                leanNs += clock.nsecsElapsed();
                clock.start();
                failed += poolPosts(request, turn);
                poolNs += clock.nsecsElapsed();
                clock.start();
                failed += httplibPosts(*client, turn);
                httplibNs += clock.nsecsElapsed();
            }
        });
        worker.join();
    }
    // For example, 3000 posts in 1.5e9 ns gives 3000 / 1.5 = 2000 posts per second.
    const double posts = double(state.iterations()) * turns * turn;
    Figures& f = figures[server];
    f.lean = posts / (leanNs / 1e9);
    f.pool = posts / (poolNs / 1e9);
    f.httplib = posts / (httplibNs / 1e9);
    state.counters["lean_per_s"] = f.lean;
    state.counters["qt_pool_per_s"] = f.pool;
    state.counters["httplib_per_s"] = f.httplib;
    state.counters["failed"] = failed;
}
BENCHMARK(BM_ClientsSideBySide)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Set before any benchmark runs, so debug output from the clients and servers stays out of the
    // timing and the report.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    const char* names[] = {"HFE simulator", "nginx"};
    for (int server = 0; server < 2; ++server) {
        Figures const& f = figures[server];
        // Only a server whose benchmark ran has a nonzero lean figure; the two ratios divide the
        // other clients' rates by it.
        if (f.lean > 0)
            std::printf("kept-alive TLS POSTs with a client certificate to the %s: lean %.0f/s, host connection pool "
                        "%.0f/s (%.2f of lean), cpp-httplib %.0f/s (%.2f of lean)\n",
                        names[server], f.lean, f.pool, f.pool / f.lean, f.httplib, f.httplib / f.lean);
    }
    return 0;
}
