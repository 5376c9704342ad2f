// Malformed and hostile change sets fail with a clear exception: never a crash, an
// object of the wrong type or a stack overflow.
#include "registry/contract/FilterEntityChanges.h"
#include "common/UserDataResponse.h"
#include "host/core/entity/Entities.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace vantor;
using common::UserDataResponse;
using vexo::serialization::deserializeDirectly;

namespace {

// One well-formed Door frame with its class name and pointer data given inline; a later case puts
// it first so that a relation frame can point back to it.
const char* kDoorFrame = R"({"polymorphic_id": 2147483649, "polymorphic_name": "vantor::db::Door",
                              "ptr_wrapper": {"id": 2147483649, "data": {"id": 7}}})";

// members is the raw text between the dataSet braces, so each case writes only the dataSet's own
// members.
QString dataSetText(QString const& members)
{
    return QStringLiteral("{\"dataSet\": {%1}}").arg(members);
}

// Each pass wraps the previous relation as the oldRel of a new one, so depth 0 gives a relation
// with no history and depth 2 gives two oldRel levels below the outer relation.
QString nestedOldRel(int depth)
{
    QString relation = QStringLiteral("{\"fId\": 1, \"sId\": 2}");
    for (int i = 0; i < depth; ++i)
        relation = QStringLiteral("{\"fId\": 1, \"sId\": 2, \"oldRel\": %1}").arg(relation);
    return dataSetText(QStringLiteral("\"relations\": {\"Selvaran_HFEDoorsRelation\": [%1]}").arg(relation));
}

// Returns the exception message, or "no error" when reading succeeds, so a case that reads
// unexpectedly shows up in the failure text instead of passing silently; only std::exception types
// are caught.
std::string readError(QString const& text)
{
    try {
        deserializeDirectly<UserDataResponse>(text);
    } catch (std::exception const& error) {
        return error.what();
    }
    return "no error";
}

TEST(HostileChangeSetTest, MalformedPartsGiveClearErrors)
{
    const QString door = QString::fromLatin1(kDoorFrame);
    struct Case {
        const char* name;
        QString text;
        const char* error;
    };
    // Each case pairs hostile input with a fragment of the expected message; the RapidJSON
    // assertion messages name the check that failed, such as IsString() or kIntFlag.
    const Case cases[] = {
        {"token not a string", dataSetText("\"token\": 5"), "rapidjson internal assertion failure: IsString()"},
        {"entities a number", dataSetText("\"entities\": 5"), "rapidjson internal assertion failure: IsObject()"},
        {"type value an object", dataSetText("\"entities\": {\"Door\": {}}"),
         "rapidjson internal assertion failure: IsArray()"},
        {"element a string", dataSetText("\"entities\": {\"Door\": [\"x\"]}"),
         "rapidjson internal assertion failure: IsObject()"},
        {"element an array", dataSetText("\"entities\": {\"Door\": [[]]}"),
         "JSON Parsing failed - provided NVP (polymorphic_id) not found"},
        {"name missing", dataSetText("\"entities\": {\"Door\": [{\"polymorphic_id\": 2147483649}]}"),
         "JSON Parsing failed - provided NVP (polymorphic_name) not found"},
        {"class id negative", dataSetText("\"entities\": {\"Door\": [{\"polymorphic_id\": -1}]}"),
         "rapidjson internal assertion failure: data_.f.flags & kUintFlag"},
        {"exact-type bit on an entity", dataSetText("\"entities\": {\"Door\": [{\"polymorphic_id\": 1073741824}]}"),
         "Cannot load a polymorphic type that is not default constructable"},
        {"unregistered class", dataSetText("\"entities\": {\"Door\": [{\"polymorphic_id\": 2147483649, "
                                           "\"polymorphic_name\": \"evil::Payload\", \"ptr_wrapper\": {}}]}"),
         "Trying to load an unregistered polymorphic type (evil::Payload)"},
        {"relation class as an entity",
         dataSetText("\"entities\": {\"Door\": [{\"polymorphic_id\": 2147483649, \"polymorphic_name\": "
                     "\"vantor::db::DoorReaderRelation\", \"ptr_wrapper\": {\"id\": 2147483649, \"data\": {}}}]}"),
         "Trying to load an unregistered polymorphic type (vantor::db::DoorReaderRelation)"},
        {"class id never introduced", dataSetText("\"entities\": {\"Door\": [{\"polymorphic_id\": 3}]}"),
         "Could not find type id 3"},
        {"pointer id never introduced",
         dataSetText("\"entities\": {\"Door\": [{\"polymorphic_id\": 2147483649, \"polymorphic_name\": "
                     "\"vantor::db::Door\", \"ptr_wrapper\": {\"id\": 9}}]}"),
         "Error while trying to deserialize a smart pointer. Could not find id 9"},
        {"new object without data",
         dataSetText("\"entities\": {\"Door\": [{\"polymorphic_id\": 2147483649, \"polymorphic_name\": "
                     "\"vantor::db::Door\", \"ptr_wrapper\": {\"id\": 2147483649}}]}"),
         "JSON Parsing failed - provided NVP (data) not found"},
        {"unknown entity type name", dataSetText("\"entities\": {\"Spaceship\": []}"),
         "Unknown entity type \"Spaceship\" in a change set."},
        {"unknown relation type name", dataSetText("\"relations\": {\"Friendship\": []}"),
         "Unknown relation type \"Friendship\" in a change set."},
        {"fId a string", dataSetText("\"relations\": {\"DoorReaderRelation\": [{\"fId\": \"1\"}]}"),
         "rapidjson internal assertion failure: data_.f.flags & kIntFlag"},
        {"sId beyond 32 bits", dataSetText("\"relations\": {\"DoorReaderRelation\": [{\"sId\": 4294967296}]}"),
         "rapidjson internal assertion failure: data_.f.flags & kIntFlag"},
        {"entity field of the wrong type",
         dataSetText("\"entities\": {\"Selvaran_HFE\": [{\"polymorphic_id\": 2147483649, \"polymorphic_name\": "
                     "\"vantor::db::Selvaran_HFE\", \"ptr_wrapper\": {\"id\": 2147483649, \"data\": "
                     "{\"LastReceivedEventId\": \"many\"}}}]}"),
         "rapidjson internal assertion failure: data_.f.flags & kIntFlag"},
        // A relation frame that points back at an entity read before: refused, not
        // used as a relation.
        {"relation pointing at an entity",
         dataSetText(QStringLiteral("\"entities\": {\"Door\": [%1]}, \"relations\": {\"DoorReaderRelation\": "
                                    "[{\"rel\": {\"polymorphic_id\": 2147483650, \"polymorphic_name\": "
                                    "\"vantor::db::DoorReaderRelation\", \"ptr_wrapper\": {\"id\": 1}}}]}")
                         .arg(door)
                         .toUtf8()
                         .constData()),
         "The pointer id 1 does not name a relation read earlier in the document."},
        {"history nested too deep", nestedOldRel(200), "Relation history (\"oldRel\") nested deeper than 64 levels."},
        {"text nested beyond the reader's limit",
         QStringLiteral("{\"dataSet\": {\"x\": ") + QString(100000, QLatin1Char('[')), "JSON nesting deeper than"},
    };
    // All cases run even after one fails, and the case name is printed next to the actual message.
    for (auto const& c : cases) {
        const std::string error = readError(c.text);
        // A substring search, so a case can give only part of a message; the last case leaves out
        // the exact nesting limit.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
}

// Entity data with members the entity does not have, of every kind, and null fields:
// the unknown ones are passed over, the null ones leave the field unset.
TEST(HostileChangeSetTest, UnknownAndNullEntityMembers)
{
    // Every kind of JSON value appears under unknown names, both before and after the known ones,
    // so skipping must step over nested values and resume at the next member.
    const QString text = dataSetText(
        "\"entities\": {\"Selvaran_HFE\": [{\"polymorphic_id\": 2147483649, \"polymorphic_name\": "
        "\"vantor::db::Selvaran_HFE\", \"ptr_wrapper\": {\"id\": 2147483649, \"data\": {"
        "\"skipObject\": {\"a\": [1, {\"b\": null}]}, \"skipArray\": [[], {}], \"skipNull\": null, "
        "\"skipTrue\": true, \"skipNumber\": -1.5e3, \"skipText\": \"x\", \"id\": 12, "
        "\"BaseURL\": null, \"SerialNumber\": \"SN-1\", \"LastReceivedEventId\": null, \"skipLast\": {}}}}]}");
    const auto hfes = deserializeDirectly<UserDataResponse>(text).dataSet->getEntities(db::EntityType::Selvaran_HFE);
    ASSERT_EQ(hfes.size(), 1);
    // getEntities returns base pointers; the static cast holds because the frame's polymorphic
    // name chose Selvaran_HFE.
    auto hfe = std::static_pointer_cast<db::Selvaran_HFE>(*hfes.begin());
    EXPECT_EQ(hfe->getId(), 12);
    EXPECT_EQ(hfe->getSerialNumber(), QStringLiteral("SN-1"));
    // A null field leaves fieldValue invalid rather than filling it with a default such as an
    // empty string or 0.
    EXPECT_FALSE(hfe->fieldValue(db::Selvaran_HFE::BaseURLIndex).isValid());
    EXPECT_FALSE(hfe->fieldValue(db::Selvaran_HFE::LastReceivedEventIdIndex).isValid());
}

TEST(HostileChangeSetTest, HistoryWithinTheLimitReads)
{
    // Exactly kMaxOldRelationDepth levels must read, so the limit is inclusive; the 200-level case
    // above is refused.
    auto links = deserializeDirectly<UserDataResponse>(nestedOldRel(common::RelationWithKeys::kMaxOldRelationDepth))
                     .dataSet->getRelations(db::RelationType::Selvaran_HFEDoorsRelation);
    ASSERT_EQ(links.size(), 1);
    int depth = 0;
    // The walk starts at the outer relation's first oldRel and counts each level once; the outer
    // relation itself is not counted, which matches how nestedOldRel counts depth.
    for (auto const* state = links.begin()->oldRel.get(); state; state = state->oldRel.get())
        ++depth;
    EXPECT_EQ(depth, common::RelationWithKeys::kMaxOldRelationDepth);
}

// Reading straight from an archive (without the text's nesting check) still stops at
// the history limit.
TEST(HostileChangeSetTest, DeepHistoryRefusedWithoutTheTextCheck)
{
    // Four hundred levels is far beyond the history limit; building the archive directly skips the
    // nesting check on the text that deserializeDirectly applies.
    std::istringstream stream(nestedOldRel(400).toStdString());
    cereal::JSONInputArchive archive(stream);
    common::DataSet dataSet;
    // The history limit is checked while DataSet itself is read, so the error still comes from the
    // archive.
    EXPECT_THROW(archive(cereal::make_nvp("dataSet", dataSet)), cereal::Exception);
}

} // namespace
