// The client's entity manager on a configuration read from the real service (SQLite),
// edited the way the configuration dialog edits it, exported and saved back.
#include "backend/SelvaranAPIService.h"
#include "host/client/framework/EntityManager.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/HostEnvironment.h"
#include "tests/backend/support/SyncTestBed.h"

#include <gtest/gtest.h>

namespace db = vantor::db;
namespace common = vantor::common;
using vantor::client::EntityManager;
using vantor::testing::SyncTestBed;

namespace {

using Door = db::Door;
using Hfe = db::Selvaran_HFE;
using Category = db::Selvaran_VisitorReasonCategory;
using Config = db::Selvaran_Config;
// Shorthands for the match-all predicate and the query method used by most lookups below.
const auto kAll = common::ConstantPredicate::All;
const auto kQuery = common::EntityQueryMethod::Database;

// Seeds one HFE with GATE-01, two doors with no HFE, two categories, two access groups and one
// configuration, then builds the service and loads its configuration into a fresh pair of
// managers.
class EntityManagerExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The base URL is what storedDoorsOf uses to find this HFE again.
        hfe = bed.addHfe("https://hfe-a.example");
        hfe->setSerialNumber("A-1");
        hfe->save();
        bed.addDoor(hfe, "GATE-01");
        bed.addDoor(nullptr, "GATE-02");
        bed.addDoor(nullptr, "GATE-03");
        for (auto name : {"Courier", "Inspector"}) {
            auto category = bed.env->entityService->create<Category>();
            category->setName(name);
            category->setCode(1);
            category->save();
        }
        for (auto name : {"Workers", "Visitors"}) {
            auto group = bed.env->entityService->create<db::AccessGroup>();
            group->setName(name);
            group->save();
        }
        auto config = bed.env->entityService->create<Config>();
        config->setSslKeyLocation("/etc/selvaran/client.pfx");
        config->save();
        // The service is built after seeding, so it reads the seeded state.
        service = bed.makeService();
        load();
    }

    // What the configuration dialog does on loading: the manager takes the data set,
    // the snapshot copies the manager and is what the export compares against.
    void load()
    {
        // Each load makes new managers, so any earlier edits and the links to them are dropped.
        manager = std::make_shared<EntityManager>();
        snapshot = std::make_shared<EntityManager>();
        manager->setOtherManager(snapshot.get());
        auto task = service->getConfig();
        task->onResultAvailable(
            [this](common::UserDataResponse response) {
                manager->loadData(response.dataSet);
                snapshot->copyData(manager, false);
            },
            true);
        // Runs on this thread; the result callback has filled the manager and the snapshot before
        // the state is checked.
        task->runSync(false);
        ASSERT_EQ(task->state(), vexo::common::AsyncTask::State::Finished);
    }

    // Starts from the manager's persist data set, adds entity changes for four types, then
    // relation changes for the two link types, in the same order in every test.
    std::shared_ptr<common::DataSet> exportChanges()
    {
        auto dataSet = manager->getDataSetForPersist();
        manager->exportEntityChanges<Door>(dataSet);
        manager->exportEntityChanges<Hfe>(dataSet);
        manager->exportEntityChanges<Config>(dataSet);
        manager->exportEntityChanges<Category>(dataSet);
        manager->exportRelationChanges<db::Selvaran_HFEDoorsRelation>(dataSet);
        manager->exportRelationChanges<db::Selvaran_ConfigAccessGroupRelation>(dataSet);
        return dataSet;
    }

    // Saves the exported data set through the service, with "ignoreSsl" set to false, and requires
    // the task to finish.
    void save(std::shared_ptr<common::DataSet> const& dataSet)
    {
        common::UserDataResponse response;
        response.dataSet = dataSet;
        response.userData.insert("ignoreSsl", false);
        auto task = service->saveConfig(response);
        task->runSync(false);
        ASSERT_EQ(task->state(), vexo::common::AsyncTask::State::Finished);
    }

    // Looks the door up by its external id in the manager, not in the running service.
    std::shared_ptr<Door> door(QString const& serial)
    {
        return manager->getOne<Door>(common::SubjectPredicate<Door>(common::PredicateOperator::Equal, Door::ExternalId, serial), kQuery);
    }

    // Reads from the running service, not the manager. It returns an empty list when no HFE has
    // that URL and is sorted so that comparisons ignore order.
    QStringList storedDoorsOf(QString const& url)
    {
        auto stored = bed.env->entityService->getOne<Hfe>(
            common::SubjectPredicate<Hfe>(common::PredicateOperator::Equal, Hfe::BaseURL, url));
        QStringList serials;
        if (stored)
            for (auto const& d : stored->getDoors<false>())
                serials << d->getExternalId();
        serials.sort();
        return serials;
    }

    SyncTestBed bed;
    std::shared_ptr<Hfe> hfe;
    std::shared_ptr<vantor::backend::SelvaranAPIService> service;
    std::shared_ptr<EntityManager> manager;
    std::shared_ptr<EntityManager> snapshot;
};

TEST_F(EntityManagerExportTest, DialogEditsAreExportedInOrderSavedAndFoundInTheDatabase)
{
    // A new HFE with two free doors.
    auto added = manager->create<Hfe>();
    added->setBaseURL("https://hfe-b.example");
    added->setSerialNumber("B-1");
    // The doors come from the manager, so linking them changes only the manager's copies.
    added->addDoor(door("GATE-02"));
    added->addDoor(door("GATE-03"));
    // A changed door serial, a deleted category, a default access group.
    door("GATE-01")->setExternalId("GATE-01X");
    auto courier = manager->getOne<Category>(
        common::SubjectPredicate<Category>(common::PredicateOperator::Equal, Category::Name, QString("Courier")), kQuery);
    courier->markDeleted();
    auto config = manager->getOne<Config>(common::SubjectPredicate<Config>(kAll), kQuery);
    auto visitors = manager->getOne<db::AccessGroup>(
        common::SubjectPredicate<db::AccessGroup>(common::PredicateOperator::Equal, db::AccessGroup::Name, QString("Visitors")),
        kQuery);
    config->setOrReplaceAccessGroup(visitors);

    // Editing the manager's clones leaves the running service's entities alone.
    EXPECT_EQ(bed.env->entityService->getAll<Category>().size(), 2);
    // HFE A still holds only GATE-01 in the service until the save.
    EXPECT_EQ(storedDoorsOf("https://hfe-a.example"), QStringList{"GATE-01"});
    EXPECT_EQ(manager->getAll<Category>(kQuery).size(), 1); // queries skip deleted entities

    auto dataSet = exportChanges();
    // One entity each: the new HFE, the renamed door and the deleted category. GATE-02 and GATE-03
    // are unchanged as entities and appear only in the links.
    EXPECT_EQ(dataSet->getEntities(db::EntityType::Selvaran_HFE).size(), 1);
    EXPECT_EQ(dataSet->getEntities(db::EntityType::Door).size(), 1);
    EXPECT_EQ(dataSet->getEntities(db::EntityType::Selvaran_VisitorReasonCategory).size(), 1);
    const auto doorLinks = dataSet->getRelations(db::RelationType::Selvaran_HFEDoorsRelation);
    ASSERT_EQ(doorLinks.size(), 2);
    // Both new links start at the new HFE's id in the manager, and neither is a deletion.
    for (auto const& link : doorLinks) {
        EXPECT_EQ(link.fId, added->getId());
        EXPECT_FALSE(link.rel->isDeleted());
    }
    EXPECT_EQ(dataSet->getRelations(db::RelationType::Selvaran_ConfigAccessGroupRelation).size(), 1);
    save(dataSet);

    // After the save, the service holds the new HFE with both doors, the renamed door on HFE A,
    // only "Inspector" among the categories, and "Visitors" on the configuration.
    EXPECT_EQ(storedDoorsOf("https://hfe-b.example"), (QStringList{"GATE-02", "GATE-03"}));
    EXPECT_EQ(storedDoorsOf("https://hfe-a.example"), QStringList{"GATE-01X"});
    auto categories = bed.env->entityService->getAll<Category>();
    ASSERT_EQ(categories.size(), 1);
    EXPECT_EQ(categories.first()->getName(), "Inspector");
    auto storedConfig = bed.env->entityService->getAll<Config>();
    ASSERT_EQ(storedConfig.size(), 1);
    ASSERT_TRUE(storedConfig.first()->getAccessGroup<false>());
    EXPECT_EQ(storedConfig.first()->getAccessGroup<false>()->getName(), "Visitors");

    // Reloaded, the saved state has nothing left to export.
    load();
    // The saved state is now the loaded state, so a second export finds nothing.
    auto again = exportChanges();
    EXPECT_TRUE(again->isEmpty());
}

// In process the service saves the dialog's own instances; one it took over stays with
// it when the dialog's managers let go of their entities (loading other data, or gone; a
// task's data set may still hold it): the service finds it and can save it again.
TEST_F(EntityManagerExportTest, AnEntityTheServiceTookOverStaysWithItAfterTheManagersAreGone)
{
    // After the save, the configuration object belongs to the running service. It stays so when
    // the manager loads another data set and after both managers are released, and the service can
    // read and save it again.
    auto config = manager->getOne<Config>(common::SubjectPredicate<Config>(kAll), kQuery);
    config->setSslKeyLocation("/etc/selvaran/other.pfx");
    save(exportChanges());
    ASSERT_EQ(config->getEntityService(), bed.env->entityService);
    manager->loadData(manager->getDataSetForPersist());
    EXPECT_EQ(config->getEntityService(), bed.env->entityService);
    manager.reset();
    snapshot.reset();

    auto stored = bed.env->entityService->getOne<Config>(common::SubjectPredicate<Config>(kAll));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->getSslKeyLocation(), "/etc/selvaran/other.pfx");
    stored->setSslKeyLocation("/etc/selvaran/third.pfx");
    EXPECT_NO_THROW(stored->save());
    EXPECT_EQ(bed.env->entityService->getOne<Config>(common::SubjectPredicate<Config>(kAll), kQuery)->getSslKeyLocation(),
              "/etc/selvaran/third.pfx");
}

// The first assignment is saved and reloaded, so groups[0] becomes the loaded state that the next
// change is compared against.
TEST_F(EntityManagerExportTest, ReplacedRelationIsOneUpdateWithTheLoadedStateAsOldRelation)
{
    auto config = manager->getOne<Config>(common::SubjectPredicate<Config>(kAll), kQuery);
    auto groups = manager->getAll<db::AccessGroup>(kQuery);
    config->setOrReplaceAccessGroup(groups[0]);
    save(exportChanges());
    load();

    config = manager->getOne<Config>(common::SubjectPredicate<Config>(kAll), kQuery);
    groups = manager->getAll<db::AccessGroup>(kQuery);
    // Replacing the group exports one relation record: the new link to groups[1], carrying the
    // loaded link to groups[0] as its old relation.
    config->setOrReplaceAccessGroup(groups[1]);
    auto dataSet = exportChanges();
    const auto links = dataSet->getRelations(db::RelationType::Selvaran_ConfigAccessGroupRelation);
    ASSERT_EQ(links.size(), 1);
    auto const& update = *links.begin();
    EXPECT_EQ(update.sId, groups[1]->getId());
    ASSERT_TRUE(update.getOldRelation());
    EXPECT_EQ(update.getOldRelation()->sId, groups[0]->getId());
    EXPECT_FALSE(update.rel->isDeleted());
    save(dataSet);
    auto stored = bed.env->entityService->getAll<Config>().first()->getAccessGroup<false>();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->getId(), groups[1]->getId());

    // Set back to what was loaded: nothing to export.
    load();
    config = manager->getOne<Config>(common::SubjectPredicate<Config>(kAll), kQuery);
    groups = manager->getAll<db::AccessGroup>(kQuery);
    // Changing to groups[0] and back to groups[1], the loaded group, leaves nothing to export.
    config->setOrReplaceAccessGroup(groups[0]);
    config->setOrReplaceAccessGroup(groups[1]);
    EXPECT_TRUE(exportChanges()->isEmpty());

    // Cleared: one deletion of the loaded link.
    config->clearAccessGroup();
    // Clearing the group exports a single deletion of the loaded link.
    auto cleared = exportChanges()->getRelations(db::RelationType::Selvaran_ConfigAccessGroupRelation);
    ASSERT_EQ(cleared.size(), 1);
    EXPECT_TRUE(cleared.begin()->rel->isDeleted());
}

TEST_F(EntityManagerExportTest, DeletedNewHfeWithDoorsDoesNotFailTheSave)
{
    auto added = manager->create<Hfe>();
    added->setBaseURL("https://gone.example");
    added->addDoor(door("GATE-02"));
    ASSERT_EQ(added->getDoors<false>(kQuery).size(), 1); // a new entity's links are answered in memory
    added->markDeleted();
    // Once the new HFE is marked deleted, it answers no links in memory.
    EXPECT_TRUE(added->getDoors<false>(kQuery).isEmpty());
    // Moving a loaded door to another HFE and back is no change either.
    auto gate1 = door("GATE-01");
    // GATE-01 goes to a new HFE and back to its loaded HFE, and the new HFE is deleted; the net
    // result matches the loaded state.
    auto other = manager->create<Hfe>();
    other->addDoor(gate1);
    manager->getById<Hfe>(hfe->getId(), kQuery)->addDoor(gate1);
    other->markDeleted();

    auto dataSet = exportChanges();
    // Neither the deleted new HFE's link nor the round trip of GATE-01 exports any relation
    // change.
    EXPECT_TRUE(dataSet->getRelations(db::RelationType::Selvaran_HFEDoorsRelation).isEmpty());
    save(dataSet);
    // Only the seeded HFE is stored, and it still holds only GATE-01.
    EXPECT_EQ(bed.env->entityService->getAll<Hfe>().size(), 1);
    EXPECT_EQ(storedDoorsOf("https://hfe-a.example"), QStringList{"GATE-01"});
}

TEST_F(EntityManagerExportTest, ManagerStateRulesAndMissingOtherManager)
{
    // Nothing changed: every export still adds its (empty) sets and the set stays empty.
    EXPECT_TRUE(exportChanges()->isEmpty());
    // A freshly loaded manager reports no changes.
    EXPECT_FALSE(manager->hasChanges());

    // Setting a value back is not dirty; new entities get negative temporary ids.
    auto gate = door("GATE-01");
    // Dirtiness compares against the loaded value: "X" makes the door dirty, and setting "GATE-01"
    // back clears it.
    gate->setExternalId("X");
    EXPECT_EQ(manager->getDirtyEntities(db::EntityType::Door).size(), 1);
    gate->setExternalId("GATE-01");
    EXPECT_TRUE(manager->getDirtyEntities(db::EntityType::Door).isEmpty());
    auto a = manager->create<Hfe>();
    auto b = manager->create<Hfe>();
    // New entities get negative ids that decrease with each creation: a gets an id below 0 and b
    // one below a's.
    EXPECT_LT(a->getId(), 0);
    EXPECT_LT(b->getId(), a->getId());
    EXPECT_EQ(manager->getById<Hfe>(a->getId(), kQuery), a);
    // An id the manager does not hold gives a null pointer.
    EXPECT_FALSE(manager->getById<Hfe>(12345, kQuery));
    // One object per (type, id): the snapshot holds its own.
    EXPECT_NE(snapshot->getById<Door>(gate->getId(), kQuery), gate);
    EXPECT_EQ(snapshot->getById<Door>(gate->getId(), kQuery)->getExternalId(), "GATE-01");
    // A new entity deleted again is neither created nor deleted.
    a->markDeleted();
    // The deleted new HFE a drops out, leaving only b among the new entities and none among the
    // deleted.
    EXPECT_EQ(manager->getNewEntities(db::EntityType::Selvaran_HFE).size(), 1);
    EXPECT_TRUE(manager->getDeletedEntities(db::EntityType::Selvaran_HFE).isEmpty());

    // A manager with no other manager cannot export relation changes or list new relations; both
    // throw std::runtime_error. Exporting entity changes still works and adds nothing.
    EntityManager alone;
    auto dataSet = std::make_shared<common::DataSet>();
    // The inner catch checks the message and rethrows, so EXPECT_THROW can still check the
    // exception type.
    EXPECT_THROW(
        {
            try {
                alone.exportRelationChanges<db::Selvaran_HFEDoorsRelation>(dataSet);
            } catch (std::runtime_error const& e) {
                EXPECT_STREQ(e.what(), "There is no other EntityManager!");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_THROW(alone.getNewRelations<db::Selvaran_HFEDoorsRelation>(nullptr), std::runtime_error);
    alone.exportEntityChanges<Door>(dataSet);
    EXPECT_TRUE(dataSet->isEmpty());
}

TEST(EntityManagerRecordsTest, BaseRelationHashAndEquality)
{
    auto rel = std::make_shared<db::Selvaran_HFEDoorsRelation>();
    EntityManager::InMemoryBaseRelation a{3, 7, rel};
    EntityManager::InMemoryBaseRelation b{3, 7, std::make_shared<db::Selvaran_HFEDoorsRelation>()};
    EXPECT_EQ(a, b); // relation objects compare by value
    EXPECT_FALSE(a == (EntityManager::InMemoryBaseRelation{7, 3, rel}));
    // The hash is the second id times 1000000 plus the first id: for ids 3 and 7 that gives
    // 7000003, and a seed of 5 is combined with xor.
    EXPECT_EQ(qHash(a, 0), 7u * 1000000u + 3u);
    EXPECT_EQ(qHash(a, 5), (7u * 1000000u + 3u) ^ 5u);
    // 5000 times 1000000 plus 1 does not fit in an unsigned int, so the hash keeps only the low
    // bits of that value.
    EXPECT_EQ(qHash(EntityManager::InMemoryBaseRelation{1, 5000, rel}, 0), uint(5000ull * 1000000ull + 1ull)); // wraps
}

} // namespace

namespace {

// Two managers in memory: the relation's own values decide whether it changed.
TEST(EntityManagerRelationValuesTest, UnequalValuesAreADeletionAndACreationAndDuplicatesCollapse)
{
    // One door (id 3), one reader (id 9) and one link between them with direction 1.
    auto data = std::make_shared<common::DataSet>();
    auto door = std::make_shared<db::Door>();
    door->setId(3);
    auto reader = std::make_shared<db::Reader>();
    reader->setId(9);
    data->addEntities(common::DataSet::EntitySet{door, reader});
    db::DoorReaderRelation entry;
    entry.setDirection(1);
    data->addRelations(common::DataSet::RelationSet{
        common::RelationWithKeys(std::make_shared<db::DoorReaderRelation>(entry), 3, 9)});

    auto manager = std::make_shared<EntityManager>();
    auto snapshot = std::make_shared<EntityManager>();
    manager->loadData(data);
    snapshot->copyData(manager, false);
    // Here the link to the snapshot is set after the copy; it only has to be in place before the
    // export.
    manager->setOtherManager(snapshot.get());

    // Equal values in both: nothing, although the objects differ.
    auto same = std::make_shared<common::DataSet>();
    // The two managers hold different link objects with equal values, so nothing is exported.
    manager->exportRelationChanges<db::DoorReaderRelation>(same);
    EXPECT_TRUE(same->isEmpty());

    // The link's value changed under the same ends.
    auto mine = manager->getById<db::Door>(3, kQuery);
    // getReaders<true> returns pairs whose second member is the link object itself, so setting the
    // direction edits the manager's link.
    auto rows = mine->getReaders<true>(kQuery);
    ASSERT_EQ(rows.size(), 1);
    rows.first().second->setDirection(2);
    auto changed = std::make_shared<common::DataSet>();
    // A changed value under the same ends is exported as two records: a deletion of the old link
    // (direction 1) and a creation of the new one (direction 2).
    manager->exportRelationChanges<db::DoorReaderRelation>(changed);
    auto links = changed->getRelations(db::RelationType::DoorReaderRelation).values();
    ASSERT_EQ(links.size(), 2);
    // Sorting puts the deletion first, so the checks below do not depend on the set's order.
    std::sort(links.begin(), links.end(), [](auto const& a, auto const& b) { return a.rel->isDeleted() > b.rel->isDeleted(); });
    EXPECT_TRUE(links[0].rel->isDeleted());
    EXPECT_EQ(std::static_pointer_cast<db::DoorReaderRelation>(links[0].rel)->getDirection(), 1);
    EXPECT_EQ(std::static_pointer_cast<db::DoorReaderRelation>(links[1].rel)->getDirection(), 2);
    EXPECT_EQ(links[1].fId, 3);
    EXPECT_EQ(links[1].sId, 9);

    // Records equal as RelationWithKeys are one element of the set.
    auto records = manager->getNewRelations<db::DoorReaderRelation>(nullptr);
    ASSERT_EQ(records.size(), 1);
    // Appending the same record again shows that equal records become one element of the set.
    records << records.first();
    EXPECT_EQ(EntityManager::toRelationWithKeySet<db::DoorReaderRelation>(records).size(), 1);
}

} // namespace

namespace {

// Related entities come in id order (new ones last, as made), whatever the addresses of
// the objects the manager holds: "the first ticket rule" is the same every run.
TEST(EntityManagerRelatedOrderTest, RelatedEntitiesInIdOrder)
{
    // The six rules are added in shuffled id order. The related list comes back loaded rules by
    // ascending id (5, 7, 12, 23, 31, 40), then the new rules in the order they were made. fresh
    // has the higher of the two new ids, since new ids decrease, yet it is listed first, so new
    // rules are not sorted by id.
    auto data = std::make_shared<common::DataSet>();
    auto type = std::make_shared<db::GuestType>();
    type->setId(1);
    common::DataSet::EntitySet entities{type};
    common::DataSet::RelationSet links;
    for (int id : {40, 7, 23, 5, 31, 12}) {
        auto rule = std::make_shared<db::TicketRule>();
        rule->setId(id);
        entities.insert(rule);
        links.insert(common::RelationWithKeys(std::make_shared<db::GuestTypeTicketRulesRelation>(), 1, id));
    }
    data->addEntities(entities);
    data->addRelations(links);
    auto manager = std::make_shared<EntityManager>();
    manager->loadData(data);
    auto loaded = manager->getById<db::GuestType>(1, kQuery);
    auto fresh = manager->create<db::TicketRule>();
    auto second = manager->create<db::TicketRule>();
    loaded->addTicketRule(fresh);
    loaded->addTicketRule(second);
    QList<int> ids;
    for (auto const& rule : loaded->getTicketRules())
        ids << rule->getId();
    EXPECT_EQ(ids, (QList<int>{5, 7, 12, 23, 31, 40, fresh->getId(), second->getId()}));
}

} // namespace
