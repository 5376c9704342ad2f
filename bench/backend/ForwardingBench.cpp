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
#include <QElapsedTimer>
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

// Stores count card reads (outside the timing when a state is given), lets the
// service push them and waits until it is idle; false when not all were delivered.
bool pushThroughService(World& world, int count, benchmark::State* state)
{
    auto& es = *std::static_pointer_cast<common::EntityService>(world.bed.env->entityService);
    if (state)
        state->PauseTiming();
    QList<std::tuple<int, int, int, QDateTime>> rows;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < count; ++i)
        rows << std::make_tuple(1, world.worker->getId(), world.reader->getId(), now.addMSecs(i));
    const int last = es.insertEvents(rows);
    if (state)
        state->ResumeTiming();
    world.bed.env->eventControlService->notifyEvents({last});
    world.bed.settle();
    return world.hfe->getLastReceivedEventId() == last;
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

// count posts through the invoker, one after the other in one task, as a pass makes
// them; returns the number of failed posts.
int postThroughInvoker(World& world, int count)
{
    auto invoker = world.service->getInvoker();
    const QString url = world.simulator->baseUrl() + "/api/CardRead";
    const backend::SelvaranCardRead read = sampleRead();
    int failed = 0;
    world.bed.env->taskService
        ->createTask([&](std::shared_ptr<vexo::common::AsyncTask>) {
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

void BM_PlainQNetworkAccessManager(benchmark::State& state)
{
    World& world = World::get();
    PlainPoster plain(world.simulator->baseUrl());
    int failed = 0;
    for (auto _ : state)
        failed += plain.post(batch);
    state.counters["failed"] = failed;
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_PlainQNetworkAccessManager)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ServicePush(benchmark::State& state)
{
    World& world = World::get();
    for (auto _ : state) {
        if (!pushThroughService(world, batch, &state))
            state.SkipWithError("the batch was not delivered");
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_ServicePush)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The invoker alone: 1000 posts one after the other in one task, as a pass makes them.
void BM_InvokerPosts(benchmark::State& state)
{
    World& world = World::get();
    int failed = 0;
    for (auto _ : state)
        failed += postThroughInvoker(world, batch);
    state.counters["failed"] = failed;
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_InvokerPosts)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// All of them side by side. The benchmarks above run one after the other, seconds
// apart; on a shared machine their ratio moves far more than either path's own cost.
// Here short turns alternate, so every path meets the same load: the plain loop on
// the main thread, the same loop on a pool thread (where the service's posts run),
// the invoker, and the service's push. ratio: the service's rate over the plain loop's
// on the main thread; invoker_ratio and pool_ratio likewise.
void BM_SideBySide(benchmark::State& state)
{
    World& world = World::get();
    constexpr int turn = 100;
    constexpr int turns = 10;
    PlainPoster plain(world.simulator->baseUrl());
    std::unique_ptr<PlainPoster> pooled;
    world.bed.env->taskService
        ->createTask([&](std::shared_ptr<vexo::common::AsyncTask>) {
            pooled.reset(new PlainPoster(world.simulator->baseUrl()));
        })
        ->runSync(false);
    qint64 plainNs = 0, pooledNs = 0, invokerNs = 0, serviceNs = 0;
    int failed = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        for (int i = 0; i < turns; ++i) {
            clock.start();
            failed += plain.post(turn);
            plainNs += clock.nsecsElapsed();

            clock.start();
            world.bed.env->taskService
                ->createTask([&](std::shared_ptr<vexo::common::AsyncTask>) { failed += pooled->post(turn); })
                ->runSync(false);
            pooledNs += clock.nsecsElapsed();

            clock.start();
            failed += postThroughInvoker(world, turn);
            invokerNs += clock.nsecsElapsed();

            state.PauseTiming();
            QList<std::tuple<int, int, int, QDateTime>> rows;
            const QDateTime now = QDateTime::currentDateTime();
            for (int k = 0; k < turn; ++k)
                rows << std::make_tuple(1, world.worker->getId(), world.reader->getId(), now.addMSecs(k));
            const int last =
                std::static_pointer_cast<common::EntityService>(world.bed.env->entityService)->insertEvents(rows);
            state.ResumeTiming();
            clock.start();
            world.bed.env->eventControlService->notifyEvents({last});
            world.bed.settle();
            serviceNs += clock.nsecsElapsed();
            failed += world.hfe->getLastReceivedEventId() != last;
        }
    }
    world.bed.env->taskService
        ->createTask([&](std::shared_ptr<vexo::common::AsyncTask>) { pooled.reset(); })
        ->runSync(false);
    const double posts = double(state.iterations()) * turns * turn;
    state.counters["plain_per_s"] = posts / (plainNs / 1e9);
    state.counters["service_per_s"] = posts / (serviceNs / 1e9);
    state.counters["ratio"] = double(plainNs) / double(serviceNs);
    state.counters["invoker_ratio"] = double(plainNs) / double(invokerNs);
    state.counters["pool_ratio"] = double(plainNs) / double(pooledNs);
    state.counters["failed"] = failed;
    state.SetItemsProcessed(int64_t(posts) * 4);
}
BENCHMARK(BM_SideBySide)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
