// Worker posts per second through the worker-data route over loopback HTTPS (real
// service, SQLite file, token lookup), beside a trivial route of the same server that
// answers 200 to the same body, in the same run. One keep-alive client per benchmark.
#include "bench/server/ServerWorld.h"
#include "host/net/server/PluginDispatchHandler.h"
#include "serialization/Envelope.h"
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

void postLoop(benchmark::State& state, const char* path)
{
    auto& w = world();
    httplib::SSLClient client("127.0.0.1", w.server->port());
    client.set_ca_cert_path(vantor::testing::TestCertificates::shared().serverCaCertificate.toStdString().c_str());
    client.enable_server_certificate_verification(true);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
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

BENCHMARK(BM_TrivialRoute)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_WorkerRoute)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_TrivialRoute)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_WorkerRoute)->MinTime(2.0)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv);
}
