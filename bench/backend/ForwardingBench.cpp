// Card reads delivered per second to the HFE simulator over loopback HTTPS with the
// client certificate: the service's push (event log -> HFE) beside a plain
// QNetworkAccessManager loop that posts the same bodies to the same server.
#include "backend/SelvaranAPIService.h"
#include "host/entity/Entities.h"
#include "host/hfesim/HfeSimulator.h"
#include "host/services/EntityService.h"
#include "host/services/IEventControlService.h"
#include "host/services/ILifecycleService.h"
#include "host/tasks/AsyncTaskService.h"
#include "tests/backend/support/SyncTestBed.h"
#include "tests/host/support/TestCertificates.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslKey>

#include <benchmark/benchmark.h>

using namespace vantor;

namespace {

constexpr int batch = 1000;

struct World {
    testing::SyncTestBed bed;
    std::unique_ptr<hfesim::HfeSimulator> simulator;
    std::shared_ptr<db::Selvaran_HFE> hfe;
    std::shared_ptr<db::Reader> reader;
    std::shared_ptr<db::User> worker;
    std::shared_ptr<backend::SelvaranAPIService> service;

    World()
    {
        simulator = bed.startSimulator();
        bed.configureClientCertificate();
        worker = bed.addWorker("815");
        hfe = bed.addHfe(simulator->baseUrl(), 0, 1 << 30);
        reader = bed.addDoor(hfe, "GATE-01", 1);
        service = bed.makeService(10000);
        bed.env->lifecycleService->initializeServices();
        bed.settle();
    }
    static World& get()
    {
        static World world;
        return world;
    }
};

const QByteArray sampleBody = "[\n"
                              "        {\n"
                              "            \"dateTime\": \"2024-03-05T08:15:30.250Z\",\n"
                              "            \"directionId\": 1,\n"
                              "            \"gateSerialNumber\": \"GATE-01\",\n"
                              "            \"pidValue\": \"1\"\n"
                              "        }\n"
                              "    ]";

void BM_PlainQNetworkAccessManager(benchmark::State& state)
{
    World& world = World::get();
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
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(world.simulator->baseUrl() + "/api/CardRead"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setSslConfiguration(tls);
    int failed = 0;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) {
            QNetworkReply* reply = manager.post(request, sampleBody);
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            if (!reply->isFinished())
                loop.exec();
            failed += reply->error() != QNetworkReply::NoError;
            delete reply;
        }
    }
    state.counters["failed"] = failed;
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_PlainQNetworkAccessManager)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ServicePush(benchmark::State& state)
{
    World& world = World::get();
    auto& es = *std::static_pointer_cast<common::EntityService>(world.bed.env->entityService);
    for (auto _ : state) {
        state.PauseTiming();
        QList<std::tuple<int, int, int, QDateTime>> rows;
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < batch; ++i)
            rows << std::make_tuple(1, world.worker->getId(), world.reader->getId(), now.addMSecs(i));
        const int last = es.insertEvents(rows);
        state.ResumeTiming();
        world.bed.env->eventControlService->notifyEvents({last});
        world.bed.settle();
        if (world.hfe->getLastReceivedEventId() != last)
            state.SkipWithError("the batch was not delivered");
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_ServicePush)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The invoker alone: 1000 posts one after the other in one task, as a pass makes them.
void BM_InvokerPosts(benchmark::State& state)
{
    World& world = World::get();
    auto invoker = world.service->getInvoker();
    const QString url = world.simulator->baseUrl() + "/api/CardRead";
    backend::SelvaranCardRead read;
    read.dateTime_ = "2024-03-05T08:15:30.250Z";
    read.directionId_ = 1;
    read.gateSerialNumber_ = "GATE-01";
    read.pidValue_ = "1";
    int failed = 0;
    for (auto _ : state) {
        world.bed.env->taskService
            ->createTask([&](std::shared_ptr<vexo::common::AsyncTask>) {
                for (int i = 0; i < batch; ++i) {
                    bool ok = false;
                    invoker->postDataList(url, QList<backend::SelvaranCardRead>{read})
                        ->onResultAvailable([&ok](bool result) { ok = result; }, true)
                        ->runSync(false);
                    failed += !ok;
                }
            })
            ->runSync(false);
    }
    state.counters["failed"] = failed;
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_InvokerPosts)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
