/*
 * Exercises the host's core services on a fresh in-memory environment per test: saving chosen
 * parts of a DataSet, equality of relation records, subscriber callbacks after committed saves,
 * signal tags with pending-change locks, recorded card reads, stores from many threads, tasks
 * ended at their commit point, and closing a file-backed entity service. Tests read the database
 * back through the entity service to see what was stored. Callbacks and tasks run through the task
 * service, so tests wait for it to go idle before checking their effects, and TearDown waits again
 * at the end.
 */
#include "host/core/entity/Entities.h"
#include "host/core/services/DataSet.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/EventTypeInfo.h"
#include "host/core/services/HostEnvironment.h"
#include "host/core/services/IEntitySignalService.h"
#include "host/core/services/IEventControlService.h"
#include "host/core/services/ILifecycleService.h"
#include "host/core/services/PendingChangeLock.h"
#include "host/core/services/PendingChangeService.h"
#include "host/core/services/SignalTagLock.h"
#include "host/core/services/TransactionLock.h"
#include "host/core/tasks/AsyncTaskService.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

using namespace vantor;
using common::DataSet;
using common::RelationWithKeys;

namespace {

class HostServicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets a new in-memory database, so no test sees another's rows.
        env = host::HostEnvironment::create(":memory:");
        es = env->entityService;
    }
    // A test whose asynchronous work has not ended within 10,000 ms fails here.
    void TearDown() override { EXPECT_TRUE(env->taskService->waitForIdle(10000)); }

    // Creates and saves an entity so that it has a stored row and an id before the test uses it.
    template <typename E>
    std::shared_ptr<E> stored()
    {
        auto e = es->create<E>();
        e->save();
        return e;
    }

    std::shared_ptr<host::HostEnvironment> env;
    std::shared_ptr<common::EntityService> es;
};

// A callback object as the plug-in's typed callbacks look to the signal service.
struct FakeCallback {
    std::function<void(QList<int>)> function;
    std::atomic<bool> removed{false};
    bool isRemoved() const { return removed; }
};

// Callbacks may run on task threads, so each call is appended under the mutex.
struct Collected {
    std::mutex mutex;
    QList<QList<int>> calls;
    void add(QList<int> ids)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls << ids;
    }
};

} // namespace

TEST_F(HostServicesTest, SaverStoresSelectedChangesAndResolvesNewEnds)
{
    auto door = stored<db::Door>();
    auto unselectedDoor = stored<db::Door>();
    auto oldCategory = stored<db::Selvaran_VisitorReasonCategory>();
    auto config = stored<db::Selvaran_Config>();

    auto hfe = es->create<db::Selvaran_HFE>();
    hfe->setBaseURL("https://hfe");
    // A second instance with the stored config's id but a new value; saving it must copy that
    // value into the instance the service already holds, which the later check on config shows.
    auto copyOfConfig = std::make_shared<db::Selvaran_Config>(); // as read from a change set
    copyOfConfig->setId(config->getId());
    copyOfConfig->setSslKeyLocation("/etc/client.p12");
    auto user = es->create<db::User>();

    auto set = std::make_shared<DataSet>();
    set->addEntities({hfe}, DataSet::createdTag + "Selvaran_HFE");
    set->addEntities({copyOfConfig}, DataSet::updatedTag + "Selvaran_Config");
    set->addEntities({oldCategory}, DataSet::deletedTag + "Selvaran_VisitorReasonCategory");
    set->addEntities({user}); // not selected below: stays unstored
    // The relation names the HFE by the key it has before it is stored; after saving, getDoors
    // shows the saver linked it to the stored row.
    set->addRelations({RelationWithKeys(std::make_shared<db::Selvaran_HFEDoorsRelation>(), hfe->getId(), door->getId())});
    EXPECT_EQ(set->filterCreated<db::Selvaran_HFE>(), QList<std::shared_ptr<db::Selvaran_HFE>>{hfe});

    {
        // This saver is dropped at the end of the block without save(), and nothing may reach the
        // database.
        auto unused = set->getSaver(es);
        unused.entities({db::EntityType::Selvaran_HFE}, 0x1f);
    } // a saver that is not asked to save stores nothing
    EXPECT_TRUE(es->getAll<db::Selvaran_HFE>().isEmpty());

    // Door and the config access-group relation are selected though the set holds none of them, so
    // selecting an absent type must be harmless; User is not selected, so the user stays new.
    set->getSaver(es)
        .entities({db::EntityType::Door}, 0x1f)
        .entities({db::EntityType::Selvaran_HFE}, DataSet::AllowedOperations(0x1f))
        .entities({db::EntityType::Selvaran_Config}, 0x1f)
        .entities({db::EntityType::Selvaran_VisitorReasonCategory}, 0x1f)
        .relations({db::RelationType::Selvaran_HFEDoorsRelation}, 0x1f)
        .relations({db::RelationType::Selvaran_ConfigAccessGroupRelation}, 0x1f)
        .save();

    ASSERT_GT(hfe->getId(), 0);
    EXPECT_EQ(es->getAll<db::Selvaran_HFE>(), QList<std::shared_ptr<db::Selvaran_HFE>>{hfe});
    EXPECT_EQ(hfe->getDoors<false>(), QList<std::shared_ptr<db::Door>>{door});
    EXPECT_EQ(config->getSslKeyLocation(), "/etc/client.p12"); // the one instance took the values
    EXPECT_TRUE(es->getAll<db::Selvaran_VisitorReasonCategory>().isEmpty());
    EXPECT_TRUE(user->isNew());
    // Only the door named in the relation is linked.
    EXPECT_EQ(unselectedDoor->getSelvaran_HFE<false>(), nullptr);

    // Unlinking through a deleted relation.
    auto unlink = std::make_shared<DataSet>();
    // The same keys, now tagged as deleted: saving removes the link made above.
    unlink->addRelations({RelationWithKeys(std::make_shared<db::Selvaran_HFEDoorsRelation>(), hfe->getId(), door->getId())},
                         DataSet::deletedTag + "Selvaran_HFEDoorsRelation");
    unlink->getSaver(es).relations({db::RelationType::Selvaran_HFEDoorsRelation}, 0x1f).save();
    EXPECT_TRUE(hfe->getDoors<false>().isEmpty());
}

TEST_F(HostServicesTest, SaverFailureStoresNothing)
{
    auto hfe = es->create<db::Selvaran_HFE>();
    auto set = std::make_shared<DataSet>();
    set->addEntities({hfe});
    // Key 777 names no stored door in this fresh database, so saving throws and the entity in the
    // same save must be rolled back and stay new.
    set->addRelations({RelationWithKeys(std::make_shared<db::Selvaran_HFEDoorsRelation>(), hfe->getId(), 777)});
    EXPECT_THROW(set->getSaver(es)
                     .entities({db::EntityType::Selvaran_HFE})
                     .relations({db::RelationType::Selvaran_HFEDoorsRelation})
                     .save(),
                 std::runtime_error);
    EXPECT_TRUE(es->getAll<db::Selvaran_HFE>().isEmpty());
    EXPECT_TRUE(hfe->isNew());
}

TEST_F(HostServicesTest, RelationRecordsCollapseByEquality)
{
    auto rel = std::make_shared<db::DoorReaderRelation>();
    rel->setDirection(2);
    DataSet::RelationSet set;
    set.insert(RelationWithKeys(rel, 1, 2));
    set.insert(RelationWithKeys(rel->cloneRelation(), 1, 2));
    set.insert(RelationWithKeys(std::make_shared<db::DoorReaderRelation>(), 1, 2));
    RelationWithKeys changed(rel, 1, 3);
    changed.setOldRelation(RelationWithKeys(rel, 1, 2));
    set.insert(changed);
    // rel (direction 2) and its clone with equal keys count once; a fresh relation without that
    // direction and the record with other keys and an old state add one each, giving 3.
    EXPECT_EQ(set.size(), 3);
    auto copy = changed; // owns its own earlier state
    // Copying a record copies its old state too: the old-state pointers differ while the records
    // still compare equal.
    EXPECT_NE(copy.getOldRelation(), changed.getOldRelation());
    EXPECT_EQ(copy, changed);
}

TEST_F(HostServicesTest, SubscribersAreCalledBackAfterCommittedSaves)
{
    auto callback = std::make_shared<FakeCallback>();
    Collected all, guests;
    callback->function = [&](QList<int> ids) { all.add(ids); };
    // Predicate(true) lets every user through, as the expected calls show; the second subscription
    // takes only guests. The committed transaction yields one call with both new ids, though
    // worker was saved twice, while the rolled-back transaction, the silent tag and the door yield
    // none.
    env->entitySignalService->subscribePersistedOrUpdated(callback, db::EntityType::User, common::Predicate(true))
        ->runSync(false);
    env->entitySignalService
        ->subscribePersistedOrUpdated([&](QList<int> const& ids) { guests.add(ids); }, [] { return true; },
                                      db::EntityType::User, common::Predicate(5, db::User::IsGuest, true))
        ->runSync(false);

    std::shared_ptr<db::User> worker, visitor;
    {
        common::TransactionLock lock(es);
        worker = es->create<db::User>();
        worker->save();
        visitor = es->create<db::User>();
        visitor->setIsGuest(true);
        visitor->save();
        worker->setFirstName("again");
        worker->save();
        lock.allowCommit();
    }
    {
        // The lock ends without allowCommit, so its save is rolled back.
        common::TransactionLock lock(es); // rolled back: no call
        es->create<db::User>()->save();
    }
    {
        common::SignalTagLock tag(es, QStringLiteral("admin"), true); // silent
        es->create<db::User>()->save();
    }
    stored<db::Door>(); // another type
    // Callbacks arrive through the task service, so the checks wait for it to go idle first.
    ASSERT_TRUE(env->taskService->waitForIdle(10000));
    EXPECT_EQ(all.calls, (QList<QList<int>>{{worker->getId(), visitor->getId()}}));
    EXPECT_EQ(guests.calls, (QList<QList<int>>{{visitor->getId()}}));

    // Once isRemoved reports true the service must stop calling it: the later save leaves the
    // count of calls at one.
    callback->removed = true; // the subscriber let go
    stored<db::User>();
    ASSERT_TRUE(env->taskService->waitForIdle(10000));
    EXPECT_EQ(all.calls.size(), 1);
}

TEST_F(HostServicesTest, SignalTagAttributesChangesAndLocksNest)
{
    struct Context {
        QString token;
        QString userName;
    } context{"secret-token", "operator"};
    {
        // The tag attributes the saves to the context's userName in change_log and never to its
        // token; the pending-change lock counts one hold while alive and one release after, with
        // the transaction tied to it.
        common::SignalTagLock tag(es, context, false);
        common::PendingChangeLock pending(env->pendingChangeService);
        EXPECT_EQ(env->pendingChangeService->holdCount(), 1);
        common::TransactionLock lock(es.get(), &pending);
        stored<db::User>();
        lock.allowCommit();
    }
    EXPECT_EQ(env->pendingChangeService->holdCount(), 0);
    EXPECT_EQ(env->pendingChangeService->releaseCount(), 1);
    auto rows = es->selectRows("SELECT changed_by, operation FROM change_log");
    // Exactly one row, an insert by the tag's user name, shows that the tag's context reached the
    // change log.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].toString(), "operator");
    EXPECT_EQ(rows[0][1].toString(), "insert");
    // No logged author holds any part of the token's text.
    EXPECT_TRUE(es->selectRows("SELECT 1 FROM change_log WHERE changed_by LIKE '%secret%'").isEmpty());
}

TEST_F(HostServicesTest, CardReadsAreRecordedAndAnnounced)
{
    auto door = stored<db::Door>();
    auto reader = stored<db::Reader>();
    // Linking the reader to the door lets a read at the reader be resolved to that door.
    es->link(db::RelationType::DoorReaderRelation, door->getId(), reader->getId(), nullptr);
    QList<QList<int>> pushed;
    bool initialized = false;
    QObject::connect(env->eventControlService->meta(), &common::details::IEventControlServiceMeta::eventsReceived,
                     [&](QList<int> p, QList<int> polled, bool) {
                         pushed << p;
                         EXPECT_TRUE(polled.isEmpty());
                     });
    QObject::connect(env->lifecycleService->meta(), &common::details::ILifecycleServiceMeta::initializeServices,
                     [&] { initialized = true; });
    // initializeServices on the lifecycle service must emit the meta object's initializeServices
    // signal.
    env->lifecycleService->initializeServices();
    EXPECT_TRUE(initialized);

    const QDateTime at(QDate(2024, 3, 5), QTime(8, 15, 30, 250));
    const int id = env->eventControlService->recordCardRead(42, reader->getId(), at);
    // pushed is checked as soon as recordCardRead returns, so the event ids are announced before
    // the call returns; the stored event keeps the linked door and the time to the millisecond.
    EXPECT_EQ(pushed, (QList<QList<int>>{{id}}));
    auto event = es->getById<db::Event>(id);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->getCode(), common::EventTypeInfo::AccessGranted);
    EXPECT_TRUE(common::EventTypeInfo::getValidCodes().contains(event->getCode()));
    EXPECT_EQ(event->getDoorId(), door->getId());
    EXPECT_EQ(event->getTime(), at);
    EXPECT_EQ(env->eventControlService->getServiceType(), std::type_index(typeid(common::IEventControlService)));
}

TEST_F(HostServicesTest, EntitiesAreStoredFromManyThreadsAtOnce)
{
    std::atomic<int> failures{0};
    // Eight tasks each store twenty users, each in its own transaction, and query them back by tax
    // number; the "t-i" tax numbers keep every value distinct, and 8 × 20 = 160 rows are expected.
    for (int t = 0; t < 8; ++t) {
        env->taskService->createTask([&, t](std::shared_ptr<vexo::common::AsyncTask>) {
            try {
                for (int i = 0; i < 20; ++i) {
                    common::TransactionLock lock(es);
                    auto u = es->create<db::User>();
                    u->setTaxNumber(QString("%1-%2").arg(t).arg(i));
                    u->save();
                    lock.allowCommit();
                    es->getMany<db::User>(common::Predicate(5, db::User::TaxNumber, u->getTaxNumber()));
                }
            } catch (...) {
                // Any exception in a task is counted so that the check below fails.
                ++failures;
            }
        })->runUnmanaged();
    }
    ASSERT_TRUE(env->taskService->waitForIdle(20000));
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(es->getAll<db::User>().size(), 160);
}

// A task ended at its commit point: before the commit its changes are rolled back and
// it ends as asked; after the commit it ends as its function does, with its changes.
TEST_F(HostServicesTest, ATaskEndedBeforeItsCommitStoresNothingAndAfterItFinishes)
{
    using State = vexo::common::AsyncTask::State;
    using Task = std::shared_ptr<vexo::common::AsyncTask>;
    // Each case ends the task one way and names the state it should then be in.
    struct Case {
        const char* name;
        std::function<void(Task const&)> end;
        State endedState;
    } const endings[] = {
        {"cancel", [](Task const& task) { task->cancel(); }, State::Canceled},
        {"terminate", [](Task const& task) { task->terminate(); }, State::Terminated},
        {"time-out", [](Task const& task) { task->timeout(); }, State::TimedOut},
    };
    for (auto const& ending : endings) {
        for (bool afterCommit : {false, true}) {
            SCOPED_TRACE(std::string(ending.name) + (afterCommit ? " after the commit" : " before the commit"));
            const int before = es->getAll<db::User>().size();
            // A weak pointer, so the observer does not keep the task alive; it is set after
            // createTask returns and before the run.
            std::weak_ptr<vexo::common::AsyncTask> running;
            // The ending runs from the observer call whose flag equals afterCommit: the false call
            // for the before-commit case, the true call for the after-commit one.
            common::TransactionLock::setCommitObserver([&](bool committed) {
                if (committed == afterCommit)
                    ending.end(running.lock());
            });
            auto task = env->taskService->createTask([&](Task) {
                common::TransactionLock lock(es);
                es->create<db::User>()->save();
                lock.allowCommit();
            });
            running = task;
            task->runSync(false);
            ASSERT_TRUE(env->taskService->waitForIdle(10000)); // an ended task's function may still run
            // The observer belongs to TransactionLock as a whole, so it is cleared before the next
            // case and the next test.
            common::TransactionLock::setCommitObserver(nullptr);
            // Ended after its commit the task finishes and keeps its user; ended before, it takes
            // the chosen state and adds no user.
            EXPECT_EQ(task->state(), afterCommit ? State::Finished : ending.endedState);
            EXPECT_EQ(es->getAll<db::User>().size(), before + (afterCommit ? 1 : 0));
        }
    }
}

TEST(EntityServiceCloseTest, ClosingWritesTheLogBackSoTheFileAloneHoldsEverything)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("host.sqlite");
    // A file-backed service keeps recent writes in a write-ahead log; close must fold them back
    // into the main file. After that the service refuses work, a second close still returns true,
    // and a copy of the main file alone holds all 20 doors.
    auto entities = common::EntityService::open(path);
    for (int i = 0; i < 20; ++i) {
        auto door = entities->create<db::Door>();
        door->postCreate();
        door->setName(QStringLiteral("Door %1").arg(i));
        door->save();
    }
    ASSERT_GT(QFileInfo(path + "-wal").size(), 0) << "the rows are still in the write-ahead log";

    QString error;
    ASSERT_TRUE(entities->close(&error)) << error.toStdString();
    EXPECT_TRUE(entities->isClosed());
    EXPECT_TRUE(!QFile::exists(path + "-wal") || QFileInfo(path + "-wal").size() == 0);
    EXPECT_THROW(entities->getAll<db::Door>(), std::runtime_error) << "a closed service refuses work";
    EXPECT_TRUE(entities->close()) << "closing twice is harmless";

    // The file copied alone opens with its rows.
    const QString copy = dir.filePath("copy.sqlite");
    ASSERT_TRUE(QFile::copy(path, copy));
    auto reopened = common::EntityService::open(copy);
    EXPECT_EQ(reopened->getAll<db::Door>().size(), 20);
}
