// The four record handlers: naming of the record's node, in-place and fresh
// reading, the variant fallbacks, failures that leave the target alone, and the
// variant codec reaching the handlers by a variant's type name.

#include "tests/registry/records/RecordTestSupport.h"

#include "registry/records/SharedRecords.h"
#include "serialization/Serialization.h"

#include <gtest/gtest.h>

using namespace recordtest;
using namespace vantor::common;

namespace {

const std::string kFileResult = "vantor::common::FileResultBase";
const std::string kLoadedPlugin = "vantor::common::LoadedPlugin";
const std::string kVisitor = "vantor::backend::SelvaranVisitor";

// Every member gets a non-empty value, so a test can tell which members a read overwrote, cleared
// or left as they were.
LoadedPlugin plugin()
{
    LoadedPlugin p;
    p.id_ = "id";
    p.name_ = "name";
    p.version_ = "1";
    p.buildNumber_ = "2";
    p.description_ = "text";
    p.tranContext_ = "ctx";
    return p;
}

} // namespace

TEST(RecordHandlers, VariantWriterFallsBackToTheDefaultRecord)
{
    // The default record writes its null byte array as the text <NULL> and its meta data as an
    // empty object.
    const std::string defaultText =
        "{\n    \"value\": {\n        \"name\": \"\",\n        \"language\": \"\",\n"
        "        \"data\": \"<NULL>\",\n        \"metaData\": {}\n    }\n}";
    EXPECT_EQ(writeVariant(kFileResult, QVariant()), defaultText);
    // A variant holding another type is treated like an empty one and gives the same default text.
    EXPECT_EQ(writeVariant(kFileResult, QVariant(QString("not a record"))), defaultText);
    EXPECT_EQ(writeVariant(kFileResult, QVariant(42)), defaultText);

    FileResultBase file;
    file.name_ = "a.txt";
    EXPECT_EQ(valueText(writeVariant(kFileResult, QVariant::fromValue(file)), {"value", "name"}), "\"a.txt\"");

    // Default numbers are written as 0 and default strings as empty strings.
    EXPECT_EQ(valueText(writeVariant(kVisitor, QVariant()), {"value"}),
              "{\"givenName\":\"\",\"identificationTypeId\":0,\"identityCardNumber\":\"\",\"pidValue\":\"\","
              "\"reasonOfEntryTypeId\":0,\"surname\":\"\"}");
}

TEST(RecordHandlers, VariantReaderStoresTheRecordWhateverTheVariantHeld)
{
    const std::string json = doc("{\"name\": \"n\", \"data\": \"YWJj\"}");
    // Each starting variant (empty, an integer or a string) ends up holding the record. language_,
    // which is absent from the document, stays null.
    for (QVariant variant : {QVariant(), QVariant(7), QVariant(QString("x"))}) {
        readVariant(kFileResult, json, variant);
        EXPECT_STREQ(variant.typeName(), kFileResult.c_str());
        const FileResultBase file = variant.value<FileResultBase>();
        EXPECT_EQ(file.name_, "n");
        EXPECT_EQ(file.data_, QByteArray("abc"));
        EXPECT_TRUE(file.language_.isNull());
    }

    // A variant that holds a record is replaced in place; a copy made before keeps the old record.
    QVariant held = QVariant::fromValue(plugin());
    QVariant copy = held;
    // Only id is in the document, so the variant reader builds a fresh record and name_ ends up
    // empty instead of keeping the old value.
    readVariant(kLoadedPlugin, doc("{\"id\": \"new\"}"), held);
    EXPECT_EQ(held.value<LoadedPlugin>().id_, "new");
    EXPECT_TRUE(held.value<LoadedPlugin>().name_.isEmpty());
    EXPECT_EQ(copy.value<LoadedPlugin>().id_, "id");
}

TEST(RecordHandlers, PointerReaderKeepsWhatTheObjectLacks)
{
    // The pointer reader fills the existing object. extra, which the record lacks, is skipped, and
    // tranContext_, absent from the document, keeps ctx.
    const LoadedPlugin read = recordtest::read<LoadedPlugin>(kLoadedPlugin, doc("{\"id\": \"other\", \"extra\": [1, {}]}"), plugin());
    EXPECT_EQ(read.id_, "other");
    EXPECT_EQ(read.tranContext_, "ctx");

    QVariant fresh;
    // The variant reader starts from a default record, so the same document leaves tranContext_
    // empty.
    readVariant(kLoadedPlugin, doc("{\"id\": \"other\"}"), fresh);
    EXPECT_TRUE(fresh.value<LoadedPlugin>().tranContext_.isEmpty());

    // Members in another order than the list are all read.
    const LoadedPlugin reversed = recordtest::read<LoadedPlugin>(
        kLoadedPlugin, doc("{\"tranContext\": \"t\", \"description\": \"d\", \"id\": \"i\"}"));
    EXPECT_EQ(reversed.id_, "i");
    EXPECT_EQ(reversed.description_, "d");
    EXPECT_EQ(reversed.tranContext_, "t");
}

TEST(RecordHandlers, ArrayIsReadAsAnObjectWithoutMembers)
{
    // An array gives no member names, so the pointer target keeps every value from plugin().
    EXPECT_EQ(recordtest::read<LoadedPlugin>(kLoadedPlugin, doc("[\"id\", 1]"), plugin()).id_, "id");

    QVariant variant(5);
    // The integer variant is replaced by a default record even though no member was read.
    readVariant(kLoadedPlugin, doc("[]"), variant);
    EXPECT_STREQ(variant.typeName(), kLoadedPlugin.c_str());
    EXPECT_TRUE(variant.value<LoadedPlugin>().id_.isEmpty());
}

TEST(RecordHandlers, FailuresPassThroughAndLeaveTheVariantAlone)
{
    struct Case
    {
        std::string json;
        std::string message;
    };
    // One case lacks the value node, two give a non-object where the record must be, and one gives
    // a number where id must be a string. The expected messages are the exception texts.
    const Case cases[] = {
        {"{\"other\": {}}", "JSON Parsing failed - provided NVP (value) not found"},
        {doc("null"), "rapidjson internal assertion failure: IsObject()"},
        {doc("\"text\""), "rapidjson internal assertion failure: IsObject()"},
        {doc("{\"id\": 5}"), "rapidjson internal assertion failure: IsString()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        QVariant variant = QVariant::fromValue(plugin());
        EXPECT_EQ(failureOf([&] { readVariant(kLoadedPlugin, c.json, variant); }), c.message);
        // The failed read leaves the variant holding the record from plugin().
        EXPECT_EQ(variant.value<LoadedPlugin>().id_, "id");
    }

    // The pointer reader keeps what it read before the failure.
    LoadedPlugin target = plugin();
    EXPECT_EQ(failureOf([&] {
                  // Members are read in document order. name is stored, version fails because it
                  // is a number, and id is never reached, so name_ changes while id_ stays id.
                  readPointer(kLoadedPlugin, doc("{\"name\": \"changed\", \"version\": 1, \"id\": \"late\"}"), &target);
              }),
              "rapidjson internal assertion failure: IsString()");
    EXPECT_EQ(target.name_, "changed");
    EXPECT_EQ(target.id_, "id");
}

TEST(RecordHandlers, NodesWithoutANameGetTheArchivesCounterNames)
{
    std::ostringstream os;
    {
        cereal::JSONOutputArchive archive(os);
        const LoadedPlugin first = plugin();
        // An empty OptionalName makes the archive name the node from its own counter: value0 for
        // the first unnamed node and value1 for the next. The third node takes the given name.
        DTOSerializers::serializers.at(kLoadedPlugin)(archive, &first, OptionalName());
        DTOSerializers::qserializers.at(kLoadedPlugin)(archive, QVariant(), OptionalName());
        DTOSerializers::serializers.at(kLoadedPlugin)(archive, &first, std::string("named"));
    }
    EXPECT_EQ(memberNames(os.str(), {}), (std::vector<std::string>{"value0", "value1", "named"}));

    // Reading without a name takes the value at the archive's position.
    std::istringstream is(os.str());
    cereal::JSONInputArchive archive(is);
    LoadedPlugin first;
    QVariant second;
    // Unnamed reads take the next node in order. The pointer reader gets value0, the plugin, and
    // the variant reader gets value1, the default record with an empty id.
    DTOSerializers::deserializers.at(kLoadedPlugin)(archive, &first, OptionalName());
    DTOSerializers::qdeserializers.at(kLoadedPlugin)(archive, second, OptionalName());
    EXPECT_EQ(first.id_, "id");
    EXPECT_TRUE(second.value<LoadedPlugin>().id_.isEmpty());
}

TEST(RecordHandlers, VariantCodecFindsTheHandlersByTypeName)
{
    LoadedPlugin p = plugin();
    QVariantMap map;
    map.insert("plugin", QVariant::fromValue(p));
    // Inside a variant map the record is written with a type member holding its registry key, and
    // deserialize uses that name to find the record's reader.
    const QString text = vexo::serialization::serialize(QVariant(map), "value");
    EXPECT_TRUE(text.contains("\"type\": \"vantor::common::LoadedPlugin\"")) << text.toStdString();

    const QVariant back = vexo::serialization::deserialize<QVariant>(text, "value");
    const QVariant inner = back.toMap().value("plugin");
    EXPECT_STREQ(inner.typeName(), kLoadedPlugin.c_str());
    EXPECT_EQ(inner.value<LoadedPlugin>().tranContext_, "ctx");
}
