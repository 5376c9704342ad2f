/*
 * Checks how the service sends stored events to HFE simulators. The fixture builds a bed with one
 * HFE, an entry and an exit door and a worker, runs initializeServices and then clears the
 * recorded requests. Tests record or store events and let passes run, then inspect the requests
 * the simulator got and the HFE's stored last received event id. They cover the request body and
 * time text, the log line for each event, and events that are skipped. They also cover failures
 * and resending, a position that cannot be stored, the per-trigger limit, repeated triggers during
 * a pass, a restart after downtime and destruction during a pass. A seam class calls the service's
 * private movement builder and path lookup directly.
 */
#include "backend/SelvaranAPIService.h"
#include "host/core/entity/EventQuery.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/IEventControlService.h"
#include "host/core/services/ILifecycleService.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "host/core/services/EventTypeInfo.h"
#include "tests/host/support/LogCapture.h"
#include "tests/backend/support/SyncTestBed.h"
#include "tests/host/support/Eventually.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "tests/host/support/DiskFull.h"

#include <atomic>
#include <ctime>
#include <condition_variable>
#include <mutex>

namespace db = vantor::db;
namespace backend = vantor::backend;
namespace common = vantor::common;
namespace hfesim = vantor::hfesim;
using vantor::hfesim::HfeSimulator;
using vantor::testing::SyncTestBed;
using vantor::testing::eventually;

namespace vantor {
namespace backend {

// The service's private steps, called directly.
class SelvaranAPIServiceTestSeam
{
public:
    using Row = SelvaranAPIService::Row;
    using DataType = SelvaranAPIService::DataTypeToSend;

    // Passes the row and HFE through unchanged; an empty optional means the row gave no movement
    // for that HFE.
    static std::experimental::optional<SelvaranMovement> processTripodEvent(SelvaranAPIService& service, Row row,
                                                                          std::shared_ptr<db::Selvaran_HFE> hfe)
    {
        return service.processTripodEvent(std::move(row), std::move(hfe));
    }
    // Maps a data type to its request path; the last test shows that an unknown value gives an
    // empty string.
    static QString path(DataType type) { return SelvaranAPIService::getAPICallFromDataType(type); }
};

} // namespace backend
} // namespace vantor

namespace {

using Seam = vantor::backend::SelvaranAPIServiceTestSeam;

// Expects the body to be a JSON array of exactly one record. If it is empty, at(0) is an undefined
// value and the returned object is empty, so the failed count is followed by failing field checks
// rather than a crash.
QJsonObject onlyRecord(QByteArray const& body)
{
    const QJsonArray array = QJsonDocument::fromJson(body).array();
    EXPECT_EQ(array.size(), 1) << body.toStdString();
    return array.at(0).toObject();
}

// Sets TZ while it lives and then restores what was there, also when an assertion ends
// the test early.
class TimeZoneScope
{
public:
    // Saves whether TZ was set and its value before overwriting it; tzset makes the C library
    // re-read TZ, so local-time conversions use the new zone.
    explicit TimeZoneScope(const char* zone) : wasSet_(qEnvironmentVariableIsSet("TZ")), saved_(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    // An unset TZ is restored by unsetting it rather than writing the saved empty value, so the
    // environment is left as it was found.
    ~TimeZoneScope()
    {
        if (wasSet_)
            qputenv("TZ", saved_);
        else
            qunsetenv("TZ");
        tzset();
    }
    // Copies are deleted so that the restore in the destructor runs once per scope.
    TimeZoneScope(TimeZoneScope const&) = delete;
    TimeZoneScope& operator=(TimeZoneScope const&) = delete;

private:
    bool wasSet_;
    QByteArray saved_;
};

class EventPushTest : public ::testing::Test
{
protected:
    // The simulator starts first so the HFE gets its URL. The certificate is configured before
    // initializeServices so the first TLS pass sees it. Clearing requests last leaves only each
    // test's own requests to count.
    void SetUp() override
    {
        simulator = bed.startSimulator();
        bed.configureClientCertificate();
        hfe = bed.addHfe(simulator->baseUrl());
        // The entry door is made with 1 and the exit door with 0; pushed reads carry directionId 1
        // for GATE-01 and 2 for GATE-02.
        entryReader = bed.addDoor(hfe, "GATE-01", 1);
        exitReader = bed.addDoor(hfe, "GATE-02", 0);
        worker = bed.addWorker("815");
        service = bed.makeService(1500);
        bed.env->lifecycleService->initializeServices(); // TLS settings, first pass
        bed.settle();
        simulator->clearRequests(); // the worker's announcement
    }

    // Reads a fresh copy by id instead of the fixture's hfe object, so the value is the position
    // as the service last stored it.
    int position() { return bed.env->entityService->getById<db::Selvaran_HFE>(hfe->getId())->getLastReceivedEventId(); }
    // Events stored without a notification.
    int store(int count, QDateTime const& time = QDateTime::currentDateTime(), int code = 1)
    {
        QList<std::tuple<int, int, int, QDateTime>> rows;
        for (int i = 0; i < count; ++i)
            rows << std::make_tuple(code, worker->getId(), entryReader->getId(), time.addMSecs(i));
        return bed.env->entityService->insertEvents(rows);
    }
    // Counts the stores of HFE entities (one per pass).
    std::shared_ptr<std::atomic<int>> countHfeStores()
    {
        // The counter is shared with the listener so it outlives this call; every Selvaran_HFE
        // change notification counts as one store.
        auto counter = std::make_shared<std::atomic<int>>(0);
        bed.env->entityService->addChangeListener([counter](db::EntityType type, QList<int> const&) {
            if (type == db::EntityType::Selvaran_HFE)
                ++*counter;
        });
        return counter;
    }

    SyncTestBed bed;
    std::unique_ptr<HfeSimulator> simulator;
    std::shared_ptr<db::Selvaran_HFE> hfe;
    std::shared_ptr<db::Reader> entryReader, exitReader;
    std::shared_ptr<db::User> worker;
    std::shared_ptr<backend::SelvaranAPIService> service;
};

} // namespace

// The expected text is each time formatted in its own offset with a literal Z appended. For
// example, midnight at -8 h gives "2024-03-05T00:00:00.000Z" although that moment is 08:00 UTC.
TEST_F(EventPushTest, TheTimeTextIsTheLocalTimeOfTheEventWithALiteralZ)
{
    const QList<QDateTime> times{
        QDateTime(QDate(2024, 3, 5), QTime(0, 0, 0, 0), Qt::OffsetFromUTC, -8 * 3600),
        QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC),
        QDateTime(QDate(2021, 3, 28), QTime(2, 30, 1, 10), Qt::OffsetFromUTC, 3600),
        QDateTime(QDate(999, 7, 9), QTime(9, 8, 7, 6), Qt::OffsetFromUTC, 0),
        QDateTime(QDate(2038, 1, 19), QTime(3, 14, 8, 100), Qt::OffsetFromUTC, 14 * 3600),
    };
    for (auto const& at : times)
        bed.env->eventControlService->recordCardRead(worker->getId(), entryReader->getId(), at);
    ASSERT_TRUE(simulator->waitForRequests(times.size(), 10000));
    bed.settle();
    const auto requests = simulator->requests();
    ASSERT_EQ(requests.size(), times.size());
    for (int i = 0; i < times.size(); ++i)
        EXPECT_EQ(onlyRecord(requests[i].body)["dateTime"].toString(),
                  times[i].toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzzZ")));
}

TEST_F(EventPushTest, TheEventLineShowsTheIdAndTimeAsQtsDebugStreamDoes)
{
    // A zone with daylight-saving time: local times around both changes of 2024.
    const TimeZoneScope zone("Europe/Budapest");
    const QList<QDateTime> times{
        QDateTime(QDate(2024, 3, 5), QTime(8, 15, 30, 250)),
        QDateTime(QDate(2024, 3, 5), QTime(8, 45, 0, 0)),
        QDateTime(QDate(2024, 3, 31), QTime(1, 59, 59, 999)),
        QDateTime(QDate(2024, 3, 31), QTime(3, 0, 0, 0)),
        QDateTime(QDate(2024, 10, 27), QTime(1, 59, 59, 999)), // (02:00-03:00 is ambiguous that day)
        QDateTime(QDate(2024, 10, 27), QTime(3, 30, 0, 0)),
        QDateTime(QDate(2021, 2, 1), QTime(8, 5, 3, 7), Qt::OffsetFromUTC, 5 * 3600),
        QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC),
    };
    vantor::testing::LogCapture log;
    QList<int> ids;
    for (auto const& at : times)
        ids << bed.env->eventControlService->recordCardRead(worker->getId(), entryReader->getId(), at);
    ASSERT_TRUE(simulator->waitForRequests(times.size(), 10000));
    bed.settle();
    QStringList lines;
    for (auto const& line : log.lines())
        if (line.contains("event received with ID:"))
            lines << line;
    ASSERT_EQ(lines.size(), times.size());
    for (int i = 0; i < times.size(); ++i) {
        // The time as the event log gives it back.
        const QDateTime stored = QDateTime::fromString(times[i].toString(Qt::ISODateWithMs), Qt::ISODateWithMs);
        QString expected;
        // QDebug separates items with spaces and adds a trailing one, removed by trimmed(); the
        // captured line also carries the "info: " level prefix.
        QDebug(&expected) << "[Selvaran] event received with ID:" << QVariant(ids[i]) << "at:" << stored;
        EXPECT_EQ(lines[i], "info: " + expected.trimmed());
    }
}

TEST_F(EventPushTest, CardReadsArriveWithTheirPathBodyAndClientCertificate)
{
    // At +5 h the pushed text is the 08:05:03.007 clock time of that offset, not the UTC time.
    const QDateTime at(QDate(2021, 2, 1), QTime(8, 5, 3, 7), Qt::OffsetFromUTC, 5 * 3600);
    const int first = bed.env->eventControlService->recordCardRead(worker->getId(), entryReader->getId(), at);
    const int second = bed.env->eventControlService->recordCardRead(worker->getId(), exitReader->getId(), at.addSecs(60));
    ASSERT_TRUE(simulator->waitForRequests(2, 10000));
    bed.settle();

    auto requests = simulator->requests();
    ASSERT_EQ(requests.size(), 2);
    // The exact bytes of the first body: an indented one-record array whose pidValue is the worker
    // id as a string.
    const QByteArray expected = "[\n"
                                "        {\n"
                                "            \"dateTime\": \"2021-02-01T08:05:03.007Z\",\n"
                                "            \"directionId\": 1,\n"
                                "            \"gateSerialNumber\": \"GATE-01\",\n"
                                "            \"pidValue\": \"" +
                                QByteArray::number(worker->getId()) +
                                "\"\n"
                                "        }\n"
                                "    ]";
    EXPECT_EQ(requests[0].path, "/api/CardRead");
    EXPECT_EQ(requests[0].body, expected);
    EXPECT_EQ(requests[0].clientCertificateSubject, "Selvaran Test Client");
    const QJsonObject exit = onlyRecord(requests[1].body);
    EXPECT_EQ(exit["dateTime"].toString(), "2021-02-01T08:06:03.007Z");
    EXPECT_EQ(exit["directionId"].toInt(), 2); // any direction but 1 is an exit
    EXPECT_EQ(exit["gateSerialNumber"].toString(), "GATE-02");
    EXPECT_GT(second, first);
    // After both reads the position is the id of the later one.
    EXPECT_EQ(position(), second);
}

TEST_F(EventPushTest, EventsNotToBeSentMoveThePositionWithoutARequest)
{
    auto otherSimulator = bed.startSimulator();
    // The other HFE is given the current largest event id, and at the end it must have sent only
    // the GATE-09 read.
    auto other = bed.addHfe(otherSimulator->baseUrl(), db::EventQuery(bed.env->entityService).maxId(), 0);
    auto otherReader = bed.addDoor(other, "GATE-09", 1);
    auto loneReader = bed.addDoor(nullptr, "GATE-00", 1);
    auto& events = *bed.env->eventControlService;

    struct Case {
        const char* name;
        int code, userId, readerId;
    };
    // Each case is a reason not to send to the fixture's HFE. All are recorded first and then
    // covered by one notification for the last id.
    const QList<Case> cases{
        {"not a card read", common::EventTypeInfo::AccessDenied, worker->getId(), entryReader->getId()},
        {"no reader", 1, worker->getId(), 0},
        {"unknown reader", 1, worker->getId(), 999999},
        {"door of no HFE", 1, worker->getId(), loneReader->getId()},
        {"unknown user", 1, 999999, entryReader->getId()},
        {"door of another HFE", 1, worker->getId(), otherReader->getId()},
    };
    int last = 0;
    for (auto const& c : cases)
        last = events.recordEvent(c.code, c.userId, c.readerId);
    events.notifyEvents({last});
    bed.settle();
    EXPECT_EQ(simulator->requestCount(), 0);
    // The pass still moves the position past every skipped event, up to the last one.
    EXPECT_EQ(position(), last);
    // The other HFE's own pass sent the read at its door.
    ASSERT_EQ(otherSimulator->requestCount(), 1);
    EXPECT_EQ(onlyRecord(otherSimulator->requests()[0].body)["gateSerialNumber"].toString(), "GATE-09");
}

TEST_F(EventPushTest, AFailureStopsThePassAndTheNextPassResendsFromThere)
{
    // The first of three consecutive ids: if store(3) returns 12, first is 10.
    const int first = store(3) - 2;
    // The second request fails.
    simulator->setObserver([this](hfesim::RecordedRequest const&) {
        if (simulator->requestCount() == 1)
            simulator->setMode(HfeSimulator::Mode::Error);
    });
    bed.env->eventControlService->notifyEvents({first + 2});
    bed.settle();
    ASSERT_EQ(simulator->requestCount(), 2);
    // The position holds the one delivered event, so the pass stopped at the failure without
    // sending the third.
    EXPECT_EQ(position(), first);

    simulator->setObserver(nullptr);
    simulator->setMode(HfeSimulator::Mode::Ok);
    service->synchronizeDataWithHfes()->runSync(false);
    bed.settle();
    auto requests = simulator->requests();
    ASSERT_EQ(requests.size(), 4);
    // The next pass starts after the stored position, so its first request repeats the failed one;
    // then the third event follows.
    EXPECT_EQ(requests[2].body, requests[1].body); // the failed read goes first
    EXPECT_NE(requests[3].body, requests[2].body);
    EXPECT_EQ(position(), first + 2);
}

TEST_F(EventPushTest, APositionThatCannotBeStoredFailsThePassAndTheEventsAreSentAgain)
{
    using vantor::testing::DiskFull;
    const QString path = bed.folder.filePath("host.sqlite");
    const int before = position();
    auto stored = [&] {
        return DiskFull::scalar(path, QStringLiteral("SELECT LastReceivedEventId FROM Selvaran_HFE WHERE id = %1")
                                          .arg(hfe->getId()))
            .toInt();
    };
    // The three stored events are sent by the first pass, but the position cannot be written while
    // the disk is full.
    const int last = store(3);
    {
        DiskFull full(path);
        auto pass = service->synchronizeDataWithHfes();
        pass->runSync(false);
        // The pass must end in Failed rather than Finished when the position write fails.
        EXPECT_EQ(pass->state(), vexo::common::AsyncTask::State::Failed);
        EXPECT_EQ(simulator->requestCount(), 3); // sent, but the position could not follow
        EXPECT_EQ(position(), before);
    }
    EXPECT_EQ(DiskFull::integrity(path), "ok");
    // The SQLite file itself still holds the old position, not only the service's view of it.
    EXPECT_EQ(stored(), before);

    auto pass = service->synchronizeDataWithHfes();
    pass->runSync(false);
    bed.settle();
    EXPECT_EQ(pass->state(), vexo::common::AsyncTask::State::Finished);
    auto requests = simulator->requests();
    ASSERT_EQ(requests.size(), 6);
    // The second pass starts again from the stored position, so it resends all three events and
    // makes six requests in all.
    EXPECT_EQ(requests[3].body, requests[0].body); // from the stored position again
    EXPECT_EQ(position(), last);
    EXPECT_EQ(stored(), last);
}

TEST_F(EventPushTest, OneTriggerSendsAtMostAThousandEvents)
{
    // With 1500 new events one trigger sends 1000 and stops. If last is 2000, first is 501 and the
    // position ends at 1500.
    const int last = store(1500);
    const int first = last - 1499;
    bed.env->eventControlService->notifyEvents({last});
    bed.settle();
    EXPECT_EQ(simulator->requestCount(), 1000);
    EXPECT_EQ(position(), first + 999);
}

TEST_F(EventPushTest, ARequestDuringAPassMakesItRepeatOnce)
{
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    // Every request blocks in the observer until release is set, so the first pass waits inside
    // its first post.
    simulator->setObserver([&](hfesim::RecordedRequest const&) {
        std::unique_lock<std::mutex> lock(mutex);
        released.wait(lock, [&] { return release; });
    });
    auto stores = countHfeStores();
    auto& tasks = *bed.env->taskService;
    const int first = store(1);
    bed.env->eventControlService->notifyEvents({first});
    ASSERT_TRUE(simulator->waitForRequests(1, 10000)); // the pass waits in its first post
    // The baseline is taken while the pass is blocked, so the wait below can tell when the three
    // new tasks have ended.
    const int held = tasks.activeTaskCount();          // the pass and its post
    const quint64 made = tasks.createdTaskCount();
    const int last = store(2);
    for (int i = 0; i < 3; ++i)
        bed.env->eventControlService->notifyEvents({last});
    // The three tasks found the pass running, asked it to repeat and ended.
    ASSERT_TRUE(eventually([&] { return tasks.createdTaskCount() >= made + 3 && tasks.activeTaskCount() <= held; }));
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    released.notify_all();
    bed.settle();
    simulator->setObserver(nullptr);
    EXPECT_EQ(simulator->requestCount(), 3); // the repetition sent the two later reads
    // Three requests during a blocked pass produce one repetition, not three, so the HFE is stored
    // twice.
    EXPECT_EQ(stores->load(), 2);           // the pass and one repetition
    EXPECT_EQ(position(), last);
}

TEST_F(EventPushTest, ABacklogLeftWhileTheHfeWasDownArrivesInOrderAfterARestart)
{
    // The port is kept so the restarted simulator answers at the URL already stored in the HFE.
    const quint16 port = simulator->port();
    simulator->stop();
    QList<int> ids;
    for (int i = 0; i < 4; ++i)
        ids << bed.env->eventControlService->recordCardRead(worker->getId(), entryReader->getId());
    bed.settle();
    // Nothing was delivered, so the position stays just below the first of the four consecutive
    // ids.
    EXPECT_EQ(position(), ids.first() - 1);

    // The host restarts: a new service object on the same database.
    service.reset();
    simulator = bed.startSimulator(true, HfeSimulator::Mode::Ok, port);
    service = bed.makeService(1500);
    bed.env->lifecycleService->initializeServices();
    bed.settle();
    EXPECT_EQ(simulator->requestCount(), 4);
    EXPECT_EQ(position(), ids.last());
    QList<QString> times;
    for (auto const& request : simulator->requests())
        times << onlyRecord(request.body)["dateTime"].toString();
    QList<QString> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    // The times share one format and offset, so string order matches time order, and the backlog
    // is checked to arrive oldest first.
    EXPECT_EQ(times, sorted);
}

TEST_F(EventPushTest, DestroyingTheServiceWaitsForItsPass)
{
    simulator->setMode(HfeSimulator::Mode::Hang);
    const int first = store(5) - 4;
    bed.env->eventControlService->notifyEvents({first + 4});
    ASSERT_TRUE(simulator->waitForRequests(1, 10000));
    // Per the assertions, the reset returns after the single hanging post without a second request
    // and without moving the position.
    service.reset(); // returns once the hanging post timed out and the pass stopped
    bed.settle();
    EXPECT_EQ(simulator->requestCount(), 1);
    // No request was answered, so the position stays just below the first stored event.
    EXPECT_EQ(position(), first - 1);
}

// The movement builder: the door's serial number and the event's local time, the entry
// direction for the codes 503 and 432; without looking at the user, and with nothing
// for a row that is no movement at one of this HFE's doors.
TEST_F(EventPushTest, TurnstileMovementsAreBuiltFromTheirEventRows)
{
    auto other = bed.addHfe(QStringLiteral("https://127.0.0.1:9"));
    auto otherReader = bed.addDoor(other, "GATE-09", 1);
    auto loneReader = bed.addDoor(nullptr, "GATE-00", 1);
    const QDateTime at(QDate(2021, 2, 1), QTime(8, 5, 3, 7));
    // Builds a nine-column row with the code, user, time and reader set. The default user id
    // belongs to no user, which the movement builder must ignore.
    auto row = [](int code, int readerId, QVariant const& time, QVariant const& userId = 999999) {
        return Seam::Row(QVariant(41), QVariant(code), QVariant(), userId, time, QVariant(readerId), QVariant(),
                         QVariant(), QVariant());
    };

    struct Case {
        const char* name;
        Seam::Row row;
        int direction; // 0: no movement
        const char* gate;
    };
    const QList<Case> cases{
        {"entry code 503", row(503, entryReader->getId(), at), 1, "GATE-01"},
        {"entry code 432", row(432, exitReader->getId(), at), 1, "GATE-02"},
        {"exit code 504", row(504, entryReader->getId(), at), 2, "GATE-01"},
        {"exit code 433", row(433, entryReader->getId(), at), 2, "GATE-01"},
        {"any other code is an exit", row(1, entryReader->getId(), at), 2, "GATE-01"},
        {"no user column", row(503, entryReader->getId(), at, QVariant()), 1, "GATE-01"},
        {"no reader", row(503, 0, at), 0, ""},
        {"unknown reader", row(503, 999999, at), 0, ""},
        {"door of no HFE", row(503, loneReader->getId(), at), 0, ""},
        {"door of another HFE", row(503, otherReader->getId(), at), 0, ""},
        {"no time", row(503, entryReader->getId(), QVariant()), 0, ""},
        {"invalid time", row(503, entryReader->getId(), QDateTime(QDate(2021, 2, 30), QTime(8, 0))), 0, ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        const auto movement = Seam::processTripodEvent(*service, c.row, hfe);
        // A movement must exist exactly when the case expects a direction.
        ASSERT_EQ(bool(movement), c.direction != 0);
        if (!movement)
            continue;
        EXPECT_EQ(movement->directionId_, c.direction);
        EXPECT_EQ(movement->gateSerialNumber_, QString::fromLatin1(c.gate));
        // Every case with a movement uses `at`, which has no zone, so the text is its clock time
        // with a literal Z.
        EXPECT_EQ(movement->dateTime_, QStringLiteral("2021-02-01T08:05:03.007Z"));
    }
    // Without an HFE no row gives a movement.
    EXPECT_FALSE(Seam::processTripodEvent(*service, row(503, entryReader->getId(), at), nullptr));
    // The other HFE gets the movements at its own door.
    EXPECT_TRUE(Seam::processTripodEvent(*service, row(503, otherReader->getId(), at), other));

    using Type = Seam::DataType;
    EXPECT_EQ(Seam::path(Type::CardRead), "/api/CardRead");
    EXPECT_EQ(Seam::path(Type::Movement), "/api/Movement");
    EXPECT_EQ(Seam::path(Type::Visitor), "/api/Visitor");
    EXPECT_EQ(Seam::path(Type::WorkerPid), "/api/WorkerPid");
    // A value outside the listed types maps to an empty path.
    EXPECT_EQ(Seam::path(static_cast<Type>(4)), "");
}
