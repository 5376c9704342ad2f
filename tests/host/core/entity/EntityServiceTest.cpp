/*
 * Tests the entity service against a SQLite file in a temporary folder. Each test builds a
 * HostEnvironment over that file, creates and saves entities through the service, and checks
 * shared instances, predicate queries, relations, event batches and transaction scopes. The
 * fixture's `user()` saves at once, so every entity it returns already has a stored id. One test
 * drops every pointer and opens the file again, so its values must come back from a new
 * environment. The failure tests use DiskFull so that commits fail, then read the file directly to
 * see what was stored.
 */
#include "host/core/entity/Entities.h"
#include "host/core/entity/EventQuery.h"
#include "host/core/entity/UserQuery.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/HostEnvironment.h"
#include "host/core/services/TransactionLock.h"
#include "tests/host/support/DiskFull.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vantor;
using common::EntityQueryMethod;
using common::Predicate;
using common::PredicateOperator;
using common::SubjectPredicate;

namespace {

// Gives each test its own database file, plus the environment over it and that environment's
// entity service.
class EntityServiceTest : public ::testing::Test
{
protected:
    // The assert stops the test if the folder could not be made. The service comes from the
    // environment, and the fixture holds both for the whole test.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        env = host::HostEnvironment::create(folder.filePath("host.sqlite"));
        es = env->entityService;
    }

    // Creates, fills and saves a User in one step, so the returned instance already has its
    // positive id. Tax numbers give the predicate cases a value to select by, and guest is false
    // unless given.
    std::shared_ptr<db::User> user(QString const& first, QString const& tax, bool guest = false)
    {
        auto u = es->create<db::User>();
        u->setFirstName(first);
        u->setTaxNumber(tax);
        u->setIsGuest(guest);
        u->save();
        return u;
    }

    // Each fixture has its own folder, so no test ever sees another test's database file.
    QTemporaryDir folder;
    std::shared_ptr<host::HostEnvironment> env;
    std::shared_ptr<common::EntityService> es;
};

} // namespace

// An unsaved entity has a negative id until save. After saving, getById, the cache method and
// getAll all hand back the same shared pointer, and an unknown id (id + 100) gives nullptr.
TEST_F(EntityServiceTest, OneInstancePerEntityAndValuesSurviveReopening)
{
    auto created = es->create<db::User>();
    EXPECT_LT(created->getId(), 0);
    created->setFirstName("Anna");
    created->setIsActive(true);
    created->setExternalId("0815");
    created->save();
    ASSERT_GT(created->getId(), 0);

    EXPECT_EQ(es->getById<db::User>(created->getId()), created);
    EXPECT_EQ(es->getById(db::EntityType::User, created->getId(), EntityQueryMethod::Cache), created);
    EXPECT_EQ(es->getAll<db::User>().value(0), created);
    EXPECT_EQ(es->getById<db::User>(created->getId() + 100), nullptr);

    // The id is kept, then the entity, service and environment are all released before the file is
    // opened again. The reloaded user therefore comes from a fresh environment, not from an
    // instance still held.
    const int id = created->getId();
    created.reset();
    es.reset();
    env.reset();
    env = host::HostEnvironment::create(folder.filePath("host.sqlite"));
    auto reloaded = env->entityService->getById<db::User>(id);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->getFirstName(), "Anna");
    EXPECT_TRUE(reloaded->getIsActive());
    EXPECT_EQ(reloaded->getExternalId(), "0815");
}

// A, B and C are saved in that order, so their ids ascend and every case expects id order. For
// example, the list {c, a, 9999} still gives {a, c}, and the unknown id 9999 adds nothing.
TEST_F(EntityServiceTest, PredicatesSelectInIdOrder)
{
    auto a = user("A", "111");
    auto b = user("B", "222", true);
    auto c = user("C", "111");
    // The name feeds SCOPED_TRACE, so a failing case is named in the output.
    struct Case {
        const char* name;
        Predicate predicate;
        QList<std::shared_ptr<db::User>> expected;
    } cases[] = {
        {"equal", Predicate(PredicateOperator::Equal, db::User::TaxNumber, "111"), {a, c}},
        {"equal bool", Predicate(5, db::User::IsGuest, true), {b}},
        {"greater", Predicate(7, db::User::Id, a->getId()), {b, c}},
        {"in list", Predicate(15, db::User::Id, QVariantList{c->getId(), a->getId(), 9999}), {a, c}},
        {"empty list", Predicate(15, db::User::Id, QVariantList{}), {}},
        {"all", Predicate(common::ConstantPredicate::All), {a, b, c}},
        {"none", Predicate(false), {}},
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(es->getMany<db::User>(SubjectPredicate<db::User>(test.predicate)), test.expected);
    }
    // A and C both have tax number "111", and getOne returns a, the one with the lower id.
    EXPECT_EQ(es->getOne<db::User>(Predicate(5, db::User::TaxNumber, "111")), a);
    EXPECT_EQ(es->getOne<db::User>(Predicate(5, db::User::TaxNumber, "nobody")), nullptr);
    // A field of another type, an unknown operator, a list operator without a list.
    EXPECT_THROW(es->getMany(db::EntityType::User, Predicate(5, db::Door::Kind, 3)), std::invalid_argument);
    EXPECT_THROW(es->getMany(db::EntityType::User, Predicate(99, db::User::Id, 1)), std::invalid_argument);
    EXPECT_THROW(es->getMany(db::EntityType::User, Predicate(15, db::User::Id, "1,2")), std::invalid_argument);
    // Values are bound, never spliced into SQL.
    EXPECT_TRUE(es->getMany<db::User>(Predicate(5, db::User::TaxNumber, "x' OR '1'='1")).isEmpty());
}

// After linking, each accessor returns the instance already held, so EXPECT_EQ compares the
// pointers themselves.
TEST_F(EntityServiceTest, RelationsHandOutTheSameInstances)
{
    auto hfe1 = es->create<db::Selvaran_HFE>();
    auto hfe2 = es->create<db::Selvaran_HFE>();
    hfe1->save();
    hfe2->save();
    auto door = es->create<db::Door>();
    door->setKind(db::Door::TurnstileKind);
    door->setExternalId("GATE-01");
    door->save();
    auto reader = es->create<db::Reader>();
    reader->save();
    // The relation's data is passed by address to link(). Its direction of 1 is read back through
    // getDoor<true>.
    db::DoorReaderRelation direction;
    direction.setDirection(1);
    es->link(db::RelationType::DoorReaderRelation, door->getId(), reader->getId(), &direction);
    hfe1->addDoor(door);
    hfe1->save();

    // getDoor<true> yields a pair of the door and its relation data, while getDoor<false> yields
    // the door alone.
    auto withRelation = reader->getDoor<true>();
    EXPECT_EQ(withRelation.first, door);
    ASSERT_TRUE(withRelation.second);
    EXPECT_EQ(withRelation.second->getDirection(), 1);
    EXPECT_EQ(reader->getDoor<false>(), door);
    EXPECT_EQ(door->getSelvaran_HFE<false>(), hfe1);
    EXPECT_EQ(hfe1->getDoors<false>(), QList<std::shared_ptr<db::Door>>{door});
    // Ends of relations compare by entity type, whatever a door's own kind field holds.
    db::Entity const& doorEnd = *door;
    EXPECT_EQ(doorEnd.getRelationEndKind(), static_cast<int>(db::EntityType::Door));
    EXPECT_EQ(door->getKind(), db::Door::TurnstileKind);

    // A door has one HFE: linking it to another HFE moves it.
    hfe2->addDoor(door);
    // The save after addDoor moves the door, so hfe2 becomes its HFE and hfe1 is left with no
    // doors.
    hfe2->save();
    EXPECT_EQ(door->getSelvaran_HFE<false>(), hfe2);
    EXPECT_TRUE(hfe1->getDoors<false>().isEmpty());

    // Links to entities that do not exist are refused.
    EXPECT_THROW(es->link(db::RelationType::Selvaran_HFEDoorsRelation, hfe1->getId(), 4242, nullptr), std::runtime_error);
}

// The 2500 events get ids 1 to 2500, with times one second apart from t0, so the row with id 1001
// has time t0 + 1000 s.
TEST_F(EntityServiceTest, EventBatchesFollowIdsWithALimit)
{
    QList<std::tuple<int, int, int, QDateTime>> events;
    const QDateTime t0(QDate(2021, 2, 1), QTime(8, 5, 3, 7));
    // Every third event (i % 3 == 0) gets 10 as its first field and the rest get 1. The other
    // fields, 7 and 3, are read back at 162 and 164.
    for (int i = 0; i < 2500; ++i)
        events << std::make_tuple(i % 3 == 0 ? 10 : 1, 7, 3, t0.addSecs(i));
    es->insertEvents(events);

    db::EventQuery query(es);
    // In a fresh database the ids start at 1, so maxId equals the 2500 events inserted.
    EXPECT_EQ(query.maxId(), 2500);
    // Starting at id 1001 with a limit of 1000 gives exactly ids 1001 to 2000, checked one by one.
    auto rows = query.getProjectionForEventFromIdWithLimit(common::Integer(1001), common::Limit(1000));
    ASSERT_EQ(rows.size(), 1000);
    for (int i = 0; i < rows.size(); ++i)
        ASSERT_EQ(std::get<0>(rows[i]).toInt(), 1001 + i);
    EXPECT_EQ(std::get<3>(rows[0]).toInt(), 7);
    EXPECT_EQ(std::get<4>(rows[0]).toDateTime(), t0.addSecs(1000));
    EXPECT_EQ(std::get<5>(rows[0]).toInt(), 3);
    EXPECT_FALSE(std::get<6>(rows[0]).isValid()); // no door recorded
    // From id 2401 only ids 2401 to 2500 remain, which is 100 rows. Id 2501 is past the last
    // event, and a limit of 0 gives nothing.
    EXPECT_EQ(query.getProjectionForEventFromIdWithLimit(2401, 1000).size(), 100);
    EXPECT_TRUE(query.getProjectionForEventFromIdWithLimit(2501, 1000).isEmpty());
    EXPECT_TRUE(query.getProjectionForEventFromIdWithLimit(1, 0).isEmpty());

    db::UserQuery users(es);
    // On an empty User table maxId is 0.
    EXPECT_EQ(users.maxId(), 0);
    user("A", "1");
    EXPECT_EQ(users.maxId(), es->getAll<db::User>().last()->getId());
}

// A lock that leaves its scope without allowCommit rolls back. Kept's in-memory name is restored,
// and added is new again even though it had a positive id inside the scope.
TEST_F(EntityServiceTest, TransactionRollsBackUnlessCommitAllowed)
{
    auto kept = user("Kept", "1");
    std::shared_ptr<db::User> added;
    {
        common::TransactionLock lock(es);
        kept->setFirstName("Changed");
        kept->save();
        added = user("Added", "2");
        EXPECT_GT(added->getId(), 0);
    }
    EXPECT_EQ(kept->getFirstName(), "Kept");
    EXPECT_TRUE(added->isNew());
    EXPECT_EQ(es->getAll<db::User>(), QList<std::shared_ptr<db::User>>{kept});

    {
        // The outer lock is built from a raw pointer and the inner one from the shared pointer.
        // The inner scope ends without allowCommit, so only "Inner" is undone, and the outer
        // commit stores "Outer".
        common::TransactionLock outer(es.get());
        {
            common::TransactionLock inner(es);
            user("Inner", "3");
        } // inner rolled back
        user("Outer", "4");
        outer.allowCommit();
    }
    QStringList names;
    for (auto const& u : es->getAll<db::User>())
        names << u->getFirstName();
    EXPECT_EQ(names, (QStringList{"Kept", "Outer"}));
}

TEST_F(EntityServiceTest, ACommitThatFailsFailsTheScopeAndStoresNothing)
{
    const QString path = folder.filePath("host.sqlite");
    auto kept = user("Kept", "1");
    // Counts rows by reading the file directly, not through the service.
    auto count = [&] { return vantor::testing::DiskFull::scalar(path, "SELECT COUNT(*) FROM User").toInt(); };
    // Runs one scope: it changes kept, adds a user and allows the commit. With throwFirst, it
    // throws after allowCommit, to see which exception leaves the scope.
    auto change = [&](bool throwFirst) {
        common::TransactionLock lock(es);
        kept->setFirstName("Changed");
        kept->save();
        user("Added", "2");
        lock.allowCommit();
        if (throwFirst)
            throw std::invalid_argument("first");
    };
    {
        // Commits fail while `full` lives, and it is destroyed at the closing brace, before the
        // later change that stores.
        vantor::testing::DiskFull full(path);
        // The statements go through; the end of the scope cannot commit and says so,
        // with the database's error (not the failed rollback that follows it).
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Run twice, so the second scope starts right after a failed one and must fail the
            // same way.
            try {
                change(false);
                ADD_FAILURE() << "a commit that failed passed for stored";
            } catch (std::runtime_error const& e) {
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains("I/O error")) << e.what();
            }
        }
        // The failed scope restored the in-memory name and dropped "Added" from the service.
        EXPECT_EQ(kept->getFirstName(), "Kept");
        EXPECT_EQ(es->getAll<db::User>(), QList<std::shared_ptr<db::User>>{kept});
        // An exception already leaving the scope is the one that goes on.
        EXPECT_THROW(change(true), std::invalid_argument);
        // Reads go on while nothing can be stored.
        EXPECT_EQ(es->getById<db::User>(kept->getId()), kept);
    }
    // Once room is back, the file checks as intact and still holds only "Kept".
    EXPECT_EQ(vantor::testing::DiskFull::integrity(path), "ok");
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(vantor::testing::DiskFull::scalar(path, "SELECT FirstName FROM User").toString(), "Kept");

    // With room again the same change is stored.
    EXPECT_NO_THROW(change(false));
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(kept->getFirstName(), "Changed");

    // commit() ends the transaction at once and reports its failure there.
    vantor::testing::DiskFull full(path);
    // The lock is declared after `full`, so it is destroyed first and its scope ends while commits
    // still fail.
    common::TransactionLock lock(es);
    kept->setFirstName("Again");
    kept->save();
    lock.allowCommit();
    // commit() throws at once, and the name goes back to "Changed", the last value that was
    // stored.
    EXPECT_THROW(lock.commit(), std::runtime_error);
    EXPECT_EQ(kept->getFirstName(), "Changed");
}

// The group and visitor reason are set on an unsaved user, and one save stores both links, seen
// from both ends.
TEST_F(EntityServiceTest, AccessGroupAndVisitorReasonLinksStoredWithTheUser)
{
    auto group = es->create<db::AccessGroup>();
    group->save();
    auto reason = es->create<db::Selvaran_VisitorReasonCategory>();
    reason->setCode(4);
    reason->save();
    auto visitor = es->create<db::User>();
    visitor->setIsGuest(true);
    visitor->setAccessGroup(group, db::AccessGroupUserRelation());
    visitor->setSelvaranVisitorReason(reason);
    visitor->save();
    EXPECT_EQ(visitor->getAccessGroup<false>(), group);
    EXPECT_EQ(visitor->getSelvaranVisitorReason<false>()->getCode(), 4);
    EXPECT_EQ(group->getUsers<false>(), QList<std::shared_ptr<db::User>>{visitor});
}

// However an event's time text reads, the query gives what Qt's ISO parser gives.
TEST_F(EntityServiceTest, EventTimesReadAsQtsIsoParserReadsThem)
{
    // Sixteen texts mix well-formed times, offsets, out-of-range fields, other separators and no
    // time at all. The check needs no knowledge of which ones parse.
    const QStringList texts = {"2021-02-01T08:05:03.007", "1999-12-31T23:59:59.999", "2024-02-29T00:00:00.000",
                               "2021-03-28T02:30:00.000", "2021-10-31T02:30:00.000",
                               "2021-02-01T08:05:03.007Z", "2021-02-01T08:05:03.007+02:00", "2021-02-01T08:05:03",
                               "2021-02-30T08:05:03.007", "2021-02-01T24:00:00.000", "2021-02-01T08:61:03.007",
                               "2021-02-01 08:05:03.007", "2021-02-01T08:05:03,007", "+021-02-01T08:05:03.007",
                               "0000-01-01T00:00:00.000", "not a time at all here!"};
    QList<std::tuple<int, int, int, QDateTime>> events;
    for (int i = 0; i < texts.size(); ++i)
        events << std::make_tuple(1, 7, 3, QDateTime::currentDateTime());
    // insertEvents returns the last id, so with 16 texts the first is last − 15.
    const int last = es->insertEvents(events);
    const int first = last - texts.size() + 1;
    // Writes the raw text into Time with a bound UPDATE, so the stored value is exactly the text
    // and not what insertEvents would write.
    for (int i = 0; i < texts.size(); ++i)
        es->selectRows(QStringLiteral("UPDATE \"Event\" SET \"Time\" = ? WHERE id = ?"), {texts[i], first + i});

    // A limit of 100 covers all 16 rows.
    const auto rows = db::EventQuery(es).getProjectionForEventFromIdWithLimit(common::Integer(first), common::Limit(100));
    ASSERT_EQ(rows.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        const QDateTime expected = QDateTime::fromString(texts[i], Qt::ISODateWithMs);
        const QDateTime read = std::get<4>(rows[i]).toDateTime();
        SCOPED_TRACE(texts[i].toStdString());
        EXPECT_EQ(read.isValid(), expected.isValid());
        EXPECT_EQ(read, expected);
        // QDateTime equality compares instants, so the time spec, offset and ISO text are checked
        // separately.
        EXPECT_EQ(read.timeSpec(), expected.timeSpec());
        EXPECT_EQ(read.offsetFromUtc(), expected.offsetFromUtc());
        EXPECT_EQ(read.toString(Qt::ISODateWithMs), expected.toString(Qt::ISODateWithMs));
    }
}

// After some failures the database ends a transaction itself (a full disk, an I/O
// error). What the scope writes afterwards must not be stored on its own, a nested
// scope cannot begin (its savepoint would open a transaction of its own), and the
// scope's end reports the failure; nothing of the scope is stored.
TEST_F(EntityServiceTest, NothingIsStoredOnceTheDatabaseEndedTheTransaction)
{
    // Only "Kept" is stored before the scope.
    auto kept = user("Kept", "1");
    std::shared_ptr<db::User> before;
    try {
        common::TransactionLock lock(es);
        before = user("Before", "2");
        ASSERT_TRUE(es->transactionActive());
        // A ROLLBACK run through selectRows ends the transaction while the lock still believes it
        // is open.
        es->selectRows(QStringLiteral("ROLLBACK")); // as the database does after such a failure
        EXPECT_FALSE(es->transactionActive());
        // From then on a write throws, and so does starting a nested scope.
        EXPECT_THROW(user("After", "3"), std::runtime_error);
        EXPECT_THROW(common::TransactionLock nested(es), std::runtime_error);
        // Reads go on.
        EXPECT_EQ(es->getById<db::User>(kept->getId()), kept);
        lock.allowCommit();
    } catch (std::runtime_error const& e) {
        // The lock's end throws with this message. `before` is reset here, so the check below
        // shows that the catch ran.
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("no transaction is active")) << e.what();
        before.reset();
    }
    EXPECT_FALSE(before) << "the end of the scope reported no failure";
    // Depth is back to 0, so the next lock begins a transaction of its own.
    EXPECT_EQ(es->transactionDepth(), 0);
    EXPECT_EQ(vantor::testing::DiskFull::scalar(folder.filePath("host.sqlite"), "SELECT COUNT(*) FROM User").toInt(), 1);
    EXPECT_EQ(es->getAll<db::User>(), QList<std::shared_ptr<db::User>>{kept});

    // The service goes on: the next scope stores.
    {
        common::TransactionLock lock(es);
        user("Later", "4");
        lock.allowCommit();
    }
    EXPECT_EQ(es->getAll<db::User>().size(), 2);
}
