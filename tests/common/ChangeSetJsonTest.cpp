/*
 * Checks how a DataSet change set is written to JSON and read back through serializeDirectly and
 * deserializeDirectly. workedExample builds one HFE linked to one door key, workedExampleText
 * gives the exact text expected for it at a chosen indent and pointer numbering, and
 * expectWorkedExample checks what is read back. The tests embed the set in a UserDataResponse and
 * in FilterEntityChanges, cover empty and member-less types, chains of earlier relation states and
 * lenient reading. The last test carries a create/update/delete change set inside the saveConfig
 * arguments and stores it with the saver into a temporary SQLite database.
 */
#include "registry/contract/FilterEntityChanges.h"
#include "common/SelvaranAPIService_SaveConfig.h"
#include "common/UserDataResponse.h"
#include "host/core/entity/Entities.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/HostEnvironment.h"
#include "host/core/tasks/AsyncTaskService.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vantor;
using common::DataSet;
using common::RelationWithKeys;
using common::UserDataResponse;
using vexo::serialization::deserializeDirectly;
using vexo::serialization::serializeDirectly;

namespace {

// A fixed token lets the expected text spell it out literally; workedExampleText writes it in
// braced form.
const QUuid kToken(QStringLiteral("{0f8e2c4a-1b3d-4e5f-8a9b-0c1d2e3f4a5b}"));

// HFE 12 is linked to door key 34. LastReceivedUserId is never set, so it must be written as null
// and read back as invalid.
std::shared_ptr<DataSet> workedExample()
{
    auto dataSet = std::make_shared<DataSet>();
    dataSet->setToken(kToken);
    auto hfe = std::make_shared<db::Selvaran_HFE>();
    hfe->setId(12);
    hfe->setBaseURL(QStringLiteral("https://hfe.example"));
    hfe->setSerialNumber(QStringLiteral("SN-1"));
    hfe->setLastReceivedEventId(5);
    dataSet->addEntities(DataSet::EntitySet{hfe});
    dataSet->addRelations(
        DataSet::RelationSet{RelationWithKeys(std::make_shared<db::Selvaran_HFEDoorsRelation>(), 12, 34)});
    return dataSet;
}

// The data set of the worked example, as written at `indent` spaces, with pointer ids
// starting at `firstPointer`.
QString workedExampleText(int indent, int firstPointer)
{
    // %1 and %2 are the pointer ids of the HFE and of the relation. With firstPointer 1 they are
    // 2147483649 and 2147483650; the filter test passes 2 because the data set itself takes the
    // first pointer there.
    QString text = QStringLiteral(R"({
    "token": "{0f8e2c4a-1b3d-4e5f-8a9b-0c1d2e3f4a5b}",
    "entities": {
        "Selvaran_HFE": [
            {
                "polymorphic_id": 2147483649,
                "polymorphic_name": "vantor::db::Selvaran_HFE",
                "ptr_wrapper": {
                    "id": %1,
                    "data": {
                        "id": 12,
                        "BaseURL": "https://hfe.example",
                        "SerialNumber": "SN-1",
                        "LastReceivedEventId": 5,
                        "LastReceivedUserId": null
                    }
                }
            }
        ]
    },
    "relations": {
        "Selvaran_HFEDoorsRelation": [
            {
                "rel": {
                    "polymorphic_id": 2147483650,
                    "polymorphic_name": "vantor::db::Selvaran_HFEDoorsRelation",
                    "ptr_wrapper": {
                        "id": %2,
                        "data": {}
                    }
                },
                "fId": 12,
                "sId": 34
            }
        ]
    }
})")
                       .arg(2147483648LL + firstPointer)
                       .arg(2147483648LL + firstPointer + 1);
    // Every newline gets indent spaces after it, so the block nests at the caller's depth while
    // its first brace stays on the caller's line after the key.
    return text.replace(QStringLiteral("\n"), QStringLiteral("\n") + QString(indent, QLatin1Char(' ')));
}

void expectWorkedExample(std::shared_ptr<DataSet> const& dataSet)
{
    // ASSERT inside a void helper ends only the helper, so the later checks are skipped for a null
    // set.
    ASSERT_TRUE(dataSet);
    EXPECT_EQ(dataSet->getToken(), kToken);
    const auto hfes = dataSet->getEntities(db::EntityType::Selvaran_HFE);
    ASSERT_EQ(hfes.size(), 1);
    auto hfe = std::static_pointer_cast<db::Selvaran_HFE>(*hfes.begin());
    EXPECT_EQ(hfe->getId(), 12);
    EXPECT_EQ(hfe->getBaseURL(), QStringLiteral("https://hfe.example"));
    EXPECT_EQ(hfe->getLastReceivedEventId(), 5);
    // An unset field reads back as an invalid QVariant, which is how null survives the round trip.
    EXPECT_FALSE(hfe->fieldValue(db::Selvaran_HFE::LastReceivedUserIdIndex).isValid());
    const auto links = dataSet->getRelations(db::RelationType::Selvaran_HFEDoorsRelation);
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links.begin()->fId, 12);
    EXPECT_EQ(links.begin()->sId, 34);
    ASSERT_TRUE(links.begin()->rel);
    EXPECT_EQ(links.begin()->rel->getRelationType(), db::RelationType::Selvaran_HFEDoorsRelation);
    EXPECT_FALSE(links.begin()->oldRel);
}

// The comparison is exact text, including the four-space indent and the empty userData object that
// follows the set.
TEST(ChangeSetJsonTest, PlainObjectInAUserDataResponse)
{
    UserDataResponse response;
    response.dataSet = workedExample();
    const QString text = serializeDirectly(response);
    EXPECT_EQ(text, QStringLiteral("{\n    \"dataSet\": ") + workedExampleText(4, 1)
                        + QStringLiteral(",\n    \"userData\": {}\n}"));
    expectWorkedExample(deserializeDirectly<UserDataResponse>(text).dataSet);
}

TEST(ChangeSetJsonTest, PointerFrameInARecordField)
{
    common::FilterEntityChanges filter;
    filter.dataset_ = workedExample();
    const QString text = serializeDirectly(filter);
    // The data set takes pointer 1; its frame names no class.
    EXPECT_EQ(text, QStringLiteral("{\n    \"dataset\": {\n        \"polymorphic_id\": 1073741824,\n"
                                   "        \"ptr_wrapper\": {\n            \"id\": 2147483649,\n"
                                   "            \"data\": ")
                        + workedExampleText(12, 2)
                        + QStringLiteral("\n        }\n    },\n    \"deletedEntities\": {},\n"
                                         "    \"relationChanges\": {}\n}"));
    // The set must read back from inside the pointer frame as well as from the plain form.
    expectWorkedExample(deserializeDirectly<common::FilterEntityChanges>(text).dataset_);
}

TEST(ChangeSetJsonTest, EmptySetsAndTypesWithoutMembers)
{
    DataSet empty;
    empty.setToken(QUuid());
    // A null token is still written, and empty entity and relation maps appear as empty objects
    // rather than being left out.
    EXPECT_EQ(serializeDirectly(empty), QStringLiteral("{\n    \"token\": \"{00000000-0000-0000-0000-000000000000}\",\n"
                                                       "    \"entities\": {},\n    \"relations\": {}\n}"));

    auto typed = std::make_shared<DataSet>();
    // A type present with no entities survives the round trip as a key with an empty list, unlike
    // a type that is absent.
    typed->addEntities(DataSet::EntityMap{{db::EntityType::Door, {}}});
    UserDataResponse response;
    response.dataSet = typed;
    const QString text = serializeDirectly(response);
    EXPECT_TRUE(text.contains(QStringLiteral("\"Door\": []"))) << text.toStdString();
    auto read = deserializeDirectly<UserDataResponse>(text).dataSet;
    EXPECT_TRUE(read->getEntities().contains(db::EntityType::Door));
    EXPECT_TRUE(read->getEntities(db::EntityType::Door).isEmpty());
}

TEST(ChangeSetJsonTest, EarlierStatesNestAndReadBackInOrder)
{
    RelationWithKeys link(std::make_shared<db::Selvaran_HFEDoorsRelation>(), 1, 4);
    RelationWithKeys second(std::make_shared<db::Selvaran_HFEDoorsRelation>(), 1, 3);
    RelationWithKeys third(std::make_shared<db::Selvaran_HFEDoorsRelation>(), 1, 2);
    // second gets its earlier state before it becomes link's earlier state, so link carries the
    // chain 4, 3, 2.
    second.setOldRelation(third);
    link.setOldRelation(second);
    RelationWithKeys plain(std::make_shared<db::Selvaran_HFEDoorsRelation>(), 2, 5);
    auto dataSet = std::make_shared<DataSet>();
    dataSet->addRelations(DataSet::RelationSet{link, plain});
    UserDataResponse response;
    response.dataSet = dataSet;
    const QString text = serializeDirectly(response);
    // Two oldRel keys, one for link and one for second; plain and third have no earlier state, so
    // no oldRel is written for them.
    EXPECT_EQ(text.count(QStringLiteral("\"oldRel\"")), 2);
    // The earlier state is written right after the record's own keys.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\"sId\": 4,\\s*\"oldRel\""))));

    const auto links = deserializeDirectly<UserDataResponse>(text).dataSet->getRelations(
        db::RelationType::Selvaran_HFEDoorsRelation);
    ASSERT_EQ(links.size(), 2);
    // The order of the set is not fixed, so each record is recognised by its sId.
    for (auto const& read : links) {
        if (read.sId == 5) {
            EXPECT_FALSE(read.oldRel);
            continue;
        }
        ASSERT_TRUE(read.oldRel && read.oldRel->oldRel);
        EXPECT_EQ(read.oldRel->sId, 3);
        EXPECT_EQ(read.oldRel->oldRel->sId, 2);
        EXPECT_FALSE(read.oldRel->oldRel->oldRel);
        // The read chain must compare equal to the original, earlier states included.
        EXPECT_TRUE(read == link);
    }
}

TEST(ChangeSetJsonTest, ReaderFollowsTheDocument)
{
    auto read = [](const char* dataSet) {
        return deserializeDirectly<UserDataResponse>(QStringLiteral("{\"dataSet\": %1}").arg(QLatin1String(dataSet)))
            .dataSet;
    };
    // Members in any order; stops at the first member of another name.
    auto reordered = read(R"({"relations": {}, "token": "{0f8e2c4a-1b3d-4e5f-8a9b-0c1d2e3f4a5b}"})");
    EXPECT_EQ(reordered->getToken(), kToken);
    // The unknown "x" member ends the reading, so the entities after it are ignored.
    auto stopped = read(R"({"token": "0f8e2c4a-1b3d-4e5f-8a9b-0c1d2e3f4a5b", "x": 1,
                            "entities": {"Door": [{"polymorphic_id": 0}]}})");
    EXPECT_EQ(stopped->getToken(), kToken); // braces may be left out
    EXPECT_TRUE(stopped->getEntities().isEmpty());
    // An unparsable token yields a null token rather than a failure.
    EXPECT_TRUE(read(R"({"token": "abc"})")->getToken().isNull());
    // An array where an object is expected leaves the entity map empty.
    EXPECT_TRUE(read(R"({"entities": []})")->getEntities().isEmpty());
    // A null entity pointer is dropped by the add operation; its type stays present.
    auto nulls = read(R"({"entities": {"Door": [{"polymorphic_id": 0}]}})");
    EXPECT_TRUE(nulls->getEntities().contains(db::EntityType::Door));
    EXPECT_TRUE(nulls->getEntities(db::EntityType::Door).isEmpty());

    // The same object reached twice is one shared object; two objects with one id stay two.
    auto shared = read(R"({"entities": {"Door": [
        {"polymorphic_id": 2147483649, "polymorphic_name": "vantor::db::Door",
         "ptr_wrapper": {"id": 2147483649, "data": {"id": 7}}},
        {"polymorphic_id": 1, "ptr_wrapper": {"id": 1}},
        {"polymorphic_id": 1, "ptr_wrapper": {"id": 2147483650, "data": {"id": 7}}}]}})");
    EXPECT_EQ(shared->getEntities(db::EntityType::Door).size(), 2);

    // Equal relation records collapse into one.
    auto links = read(R"({"relations": {"Selvaran_HFEDoorsRelation": [{"fId": 1, "sId": 2}, {"sId": 2, "fId": 1}]}})");
    EXPECT_EQ(links->getRelations(db::RelationType::Selvaran_HFEDoorsRelation).size(), 1);
}

// A change set that creates, updates and deletes entities and links, carried as the
// argument of saveConfig, stored by the saver into a real database.
TEST(ChangeSetJsonTest, ReadBackChangeSetIsStoredBySaver)
{
    QTemporaryDir dir;
    // The database file lives in the temporary directory, which is removed when the test ends.
    auto env = host::HostEnvironment::create(dir.filePath(QStringLiteral("host.sqlite")));
    auto es = env->entityService;
    auto stored = [](auto entity) {
        entity->save();
        return entity;
    };
    // Starting state: hfeA has doors 0 and 3, hfeB has door 1.
    auto hfeA = stored(es->create<db::Selvaran_HFE>());
    auto hfeB = stored(es->create<db::Selvaran_HFE>());
    std::shared_ptr<db::Door> doors[4];
    for (auto& door : doors)
        door = stored(es->create<db::Door>());
    hfeA->addDoor(doors[0]);
    hfeA->addDoor(doors[3]);
    hfeA->save();
    hfeB->addDoor(doors[1]);
    hfeB->save();

    // The client's change set, made of detached objects as a dialog makes them.
    auto changes = std::make_shared<DataSet>();
    // Id -1 marks the new HFE, and the relation to door 2 below uses the same -1 key; the asserts
    // show the saver ties that link to the entity it creates.
    auto created = std::make_shared<db::Selvaran_HFE>();
    created->setId(-1);
    created->setSerialNumber(QStringLiteral("C"));
    auto updated = std::make_shared<db::Selvaran_HFE>();
    updated->setId(hfeA->getId());
    updated->setSerialNumber(QStringLiteral("A2"));
    updated->setBaseURL(QStringLiteral("https://a.example"));
    auto deleted = std::make_shared<db::Selvaran_HFE>();
    deleted->setId(hfeB->getId());
    // Both the new and the changed HFE go under the created tag; the asserts show the one with
    // hfeA's id updates hfeA and the one with -1 inserts a row.
    changes->addEntities(DataSet::EntitySet{created, updated}, DataSet::createdTag);
    // For entities the deleted tag carries the type name, and the deleted HFE needs only its id.
    changes->addEntities(DataSet::EntitySet{deleted}, DataSet::deletedTag + QStringLiteral("Selvaran_HFE"));
    auto rel = [] { return std::make_shared<db::Selvaran_HFEDoorsRelation>(); };
    RelationWithKeys moved(rel(), hfeA->getId(), doors[1]->getId());
    // The new key (hfeA, door 1) carries its earlier state (hfeA, door 0), so the saver replaces
    // that link rather than adding one.
    moved.setOldRelation(RelationWithKeys(rel(), hfeA->getId(), doors[0]->getId()));
    changes->addRelations(DataSet::RelationSet{RelationWithKeys(rel(), -1, doors[2]->getId()), moved});
    changes->addRelations(DataSet::RelationSet{RelationWithKeys(rel(), hfeA->getId(), doors[3]->getId())},
                          DataSet::deletedTag);

    common::SelvaranAPIService_SaveConfig::Args args;
    args.dataSetAndIgnoreError.dataSet = changes;
    // userData travels beside the data set and must read back as a bool.
    args.dataSetAndIgnoreError.userData.insert(QStringLiteral("ignoreSsl"), true);
    const QString text = serializeDirectly(args);
    auto read = deserializeDirectly<common::SelvaranAPIService_SaveConfig::Args>(text).dataSetAndIgnoreError;
    ASSERT_TRUE(read.dataSet);
    EXPECT_EQ(read.userData.value(QStringLiteral("ignoreSsl")), QVariant(true));
    EXPECT_EQ(read.dataSet->getToken(), changes->getToken());

    // Limits the save to HFE entities and HFE-door links.
    read.dataSet->getSaver(es)
        .entities({db::EntityType::Selvaran_HFE})
        .relations({db::RelationType::Selvaran_HFEDoorsRelation})
        .save();

    auto hfes = es->getAll<db::Selvaran_HFE>();
    // Two remain: hfeA and the created HFE, with hfeB deleted.
    ASSERT_EQ(hfes.size(), 2);
    EXPECT_EQ(es->getById<db::Selvaran_HFE>(hfeB->getId()), nullptr);
    auto a = es->getById<db::Selvaran_HFE>(hfeA->getId());
    EXPECT_EQ(a->getSerialNumber(), QStringLiteral("A2"));
    EXPECT_EQ(a->getBaseURL(), QStringLiteral("https://a.example"));
    QList<int> aDoors;
    for (auto const& door : a->getDoors())
        aDoors << door->getId();
    // Door 0 moved away, door 3's link was deleted and door 1 arrived, so hfeA holds only door 1.
    EXPECT_EQ(aDoors, QList<int>{doors[1]->getId()});
    // The created HFE is whichever of the two is not hfeA.
    auto c = hfes.first()->getId() == a->getId() ? hfes.last() : hfes.first();
    EXPECT_EQ(c->getSerialNumber(), QStringLiteral("C"));
    ASSERT_EQ(c->getDoors().size(), 1);
    EXPECT_EQ(c->getDoors().first()->getId(), doors[2]->getId());
    // Waits up to ten seconds for background tasks before the environment and temporary directory
    // are torn down.
    EXPECT_TRUE(env->taskService->waitForIdle(10000));
}

} // namespace
