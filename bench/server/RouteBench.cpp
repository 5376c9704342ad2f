// Worker posts per second through the worker-data route over loopback HTTPS (real
// service, SQLite file, token lookup), beside a trivial route of the same server that
// answers 200 to the same body, in the same run. One keep-alive client per benchmark.
// Then the time of one post without a token (answered 401) of texts a peer could send:
// objects nested 2,000,000 deep, 5,000,000 empty objects, 7,000,000 numbers, an object
// of 40,000 names that collide under Qt's string hash, and the ordinary post; to the
// route and to the saveConfig remote call.
#include "bench/server/ServerWorld.h"
#include "host/net/server/PluginDispatchHandler.h"
#include "serialization/Envelope.h"
#include "tests/host/core/serialization/support/HostileJson.h"
#include "tests/host/support/TestCertificates.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

namespace {

using namespace benchserver;

// Answers 200 with the code-0 envelope to every post under "/trivial".
class TrivialRoute : public vantor::common::PluginDispatchHandler
{
public:
    bool canRouteRequest(vantor::common::PluginHttpRequest& request) override
    {
        return request.path.startsWith("/trivial");
    }
    void service(vantor::common::PluginHttpRequest&, vantor::common::PluginHttpResponse& response) override
    {
        response.status = 200;
        response.body = vexo::serialization::serializeToEnvelope(0, QString()).toUtf8();
    }
};

ServerWorld& world()
{
    static ServerWorld* instance = [] {
        auto* w = new ServerWorld();
        w->server->addPluginDispatchHandler(std::make_shared<TrivialRoute>());
        return w;
    }();
    return *instance;
}

const std::string workers =
    "[{\"taxId\": \"8111111111\", \"surname\": \"Kovacs\", \"givenName\": \"Anna\", \"workerOnConstructionId\": 1, "
    "\"employerTaxId\": \"12345678\", \"hfeSerialNumber\": \"HFE-1\"},"
    " {\"taxId\": \"8222222222\", \"surname\": \"Nagy\", \"givenName\": \"Bela\", \"workerOnConstructionId\": 2, "
    "\"employerTaxId\": \"12345678\", \"hfeSerialNumber\": \"HFE-1\"}]";

// A client of the world's server that keeps its connection and checks the certificate.
void setUpClient(httplib::SSLClient& client)
{
    client.set_ca_cert_path(vantor::testing::TestCertificates::shared().serverCaCertificate.toStdString().c_str());
    client.enable_server_certificate_verification(true);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
}

void postLoop(benchmark::State& state, const char* path)
{
    auto& w = world();
    httplib::SSLClient client("127.0.0.1", w.server->port());
    setUpClient(client);
    const httplib::Headers headers{{"auth-token", w.hfeToken.toStdString()}};
    for (auto _ : state) {
        auto result = client.Post(path, headers, workers, "application/json");
        if (!result || result->status != 200) {
            state.SkipWithError("post failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_WorkerRoute(benchmark::State& state)
{
    postLoop(state, "/plugin/selvaran/hfe/SelvaranAPIService/WorkerDataProxy");
}

void BM_TrivialRoute(benchmark::State& state)
{
    postLoop(state, "/trivial");
}

enum class Hostile { Nested, EmptyObjects, Numbers, CollidingNames, Ordinary };

std::string hostileText(Hostile which)
{
    using vexo::serialization::testing::HostileJson;
    switch (which) {
    case Hostile::Nested: return HostileJson::nested(2000000, HostileJson::Nesting::Objects).toStdString();
    case Hostile::EmptyObjects: return HostileJson::emptyObjects(5000000).toStdString();
    case Hostile::Numbers: return HostileJson::numbers(7000000).toStdString();
    case Hostile::CollidingNames: return HostileJson::objectOf(HostileJson::collidingNames(40000)).toStdString();
    case Hostile::Ordinary: return workers;
    }
    return {};
}

// One post of the text without a token per iteration, on a kept connection.
void postWithoutToken(benchmark::State& state, const char* path, Hostile which)
{
    const std::string text = hostileText(which);
    auto& w = world();
    httplib::SSLClient client("127.0.0.1", w.server->port());
    setUpClient(client);
    client.set_read_timeout(120, 0);
    client.set_write_timeout(120, 0);
    for (auto _ : state) {
        auto result = client.Post(path, text, "application/json");
        if (!result) {
            state.SkipWithError("post failed");
            break;
        }
        state.counters["status"] = result->status;
    }
    state.counters["body_MiB"] = text.size() / (1024.0 * 1024.0);
}

BENCHMARK(BM_TrivialRoute)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_WorkerRoute)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_TrivialRoute)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_WorkerRoute)->MinTime(2.0)->UseRealTime();
void BM_WorkerRouteNoToken(benchmark::State& state, Hostile which)
{
    postWithoutToken(state, "/plugin/selvaran/hfe/SelvaranAPIService/WorkerDataProxy", which);
}

// The same through the plug-in's remote-call dispatcher.
void BM_SaveConfigNoToken(benchmark::State& state, Hostile which)
{
    postWithoutToken(state, "/api/SelvaranAPIService/saveConfig", which);
}

#define NO_TOKEN_CASES(benchmark_)                                                                                     \
    BENCHMARK_CAPTURE(benchmark_, nested, Hostile::Nested)->UseRealTime()->Unit(benchmark::kMillisecond);              \
    BENCHMARK_CAPTURE(benchmark_, empty_objects, Hostile::EmptyObjects)->UseRealTime()->Unit(benchmark::kMillisecond); \
    BENCHMARK_CAPTURE(benchmark_, numbers, Hostile::Numbers)->UseRealTime()->Unit(benchmark::kMillisecond);            \
    BENCHMARK_CAPTURE(benchmark_, colliding_names, Hostile::CollidingNames)                                            \
        ->UseRealTime()                                                                                                \
        ->Unit(benchmark::kMillisecond);                                                                               \
    BENCHMARK_CAPTURE(benchmark_, ordinary, Hostile::Ordinary)->UseRealTime()->Unit(benchmark::kMillisecond)

NO_TOKEN_CASES(BM_WorkerRouteNoToken);
NO_TOKEN_CASES(BM_SaveConfigNoToken);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv);
}
