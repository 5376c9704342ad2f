/*
 * Checks how FilterEntityChanges is written to and read from JSON through serializeDirectly and
 * deserializeDirectly. The tests cover the exact text of a default record and how relation-change
 * keys written as bar-joined flag names become integer map keys and are written back. They also
 * cover the order of map members on output, members repeated in one object, and the cereal
 * exceptions that badly shaped documents raise. Each read starts from a fresh record, so nothing
 * carries over between cases.
 */
#include "registry/contract/FilterEntityChanges.h"
#include "host/core/entity/Entities.h"

#include <gtest/gtest.h>

using namespace vantor;
using common::FilterEntityChanges;
using common::RelationChange;
using vexo::serialization::deserializeDirectly;
using vexo::serialization::serializeDirectly;

namespace {

FilterEntityChanges read(QString const& text)
{
    // Cereal exceptions from the archive are not caught here, so they reach the caller;
    // WrongShapes relies on this.
    return deserializeDirectly<FilterEntityChanges>(text);
}

TEST(FilterEntityChangesTest, DefaultRecord)
{
    const QString text = serializeDirectly(FilterEntityChanges());
    // An empty dataset is written as a polymorphic_id of 0, and both maps are written as empty
    // objects.
    EXPECT_EQ(text, QStringLiteral("{\n    \"dataset\": {\n        \"polymorphic_id\": 0\n    },\n"
                                   "    \"deletedEntities\": {},\n    \"relationChanges\": {}\n}"));
    auto back = read(text);
    // Reading polymorphic_id 0 back gives a null dataset, not a default-constructed one.
    EXPECT_FALSE(back.dataset_);
    EXPECT_TRUE(back.deletedEntities_.isEmpty() && back.relationChanges_.isEmpty());
}

TEST(FilterEntityChangesTest, RelationChangeKeys)
{
    struct Case {
        const char* name;
        int key;
        const char* written;
    };
    // The key is the integer value of the parsed flags; the written text lists every matching name
    // in table order. "Unlinked|Linked" and "Any" both give 3, written as "Linked|Unlinked|Any".
    // The unknown "Sideways" is dropped, so "Linked|Sideways" gives 1. An empty name gives key 0
    // and is written as an empty string.
    const Case cases[] = {
        {"Unlinked|Linked", 3, "Linked|Unlinked|Any"},
        {"Any", 3, "Linked|Unlinked|Any"},
        {"Linked|HistoricChanged", 5, "Linked|HistoricChanged"},
        {"Linked|Sideways", 1, "Linked"},
        {"", 0, ""},
    };
    for (auto const& c : cases) {
        auto filter = read(QStringLiteral("{\"relationChanges\": {\"%1\": [{\"fId\": 1, \"sId\": 2}]}}")
                               .arg(QLatin1String(c.name)));
        ASSERT_EQ(filter.relationChanges_.size(), 1) << c.name;
        EXPECT_EQ(static_cast<int>(filter.relationChanges_.firstKey()), c.key) << c.name;
        // Only the member name is checked, as the start of an array member.
        EXPECT_TRUE(serializeDirectly(filter).contains(QStringLiteral("\"%1\": [").arg(QLatin1String(c.written))))
            << c.name;
    }
}

TEST(FilterEntityChangesTest, MapsInAscendingOrderAndRepeatedKeys)
{
    // The members are given out of order, and "User" appears twice in deletedEntities. On output
    // the maps are sorted by key value: Linked before Unlinked before HistoricChanged, and Door
    // before User.
    auto filter = read(QStringLiteral(R"({"relationChanges": {"HistoricChanged": [], "Unlinked": [], "Linked": []},
                                          "deletedEntities": {"User": [3, 3, 5], "Door": [], "User": [9]}})"));
    const QString text = serializeDirectly(filter);
    EXPECT_LT(text.indexOf(QStringLiteral("\"Linked\"")), text.indexOf(QStringLiteral("\"Unlinked\"")));
    EXPECT_LT(text.indexOf(QStringLiteral("\"Unlinked\"")), text.indexOf(QStringLiteral("\"HistoricChanged\"")));
    EXPECT_LT(text.indexOf(QStringLiteral("\"Door\"")), text.indexOf(QStringLiteral("\"User\"")));
    // Two members for one type: both kept; written back once, with the one read last.
    EXPECT_EQ(filter.deletedEntities_.count(db::EntityType::User), 2);
    // value() on a key with several entries returns the most recently inserted one, here the
    // second "User" member.
    EXPECT_EQ(filter.deletedEntities_.value(db::EntityType::User), QSet<int>{9});
    EXPECT_EQ(text.count(QStringLiteral("\"User\"")), 1);
    auto ids = read(QStringLiteral(R"({"deletedEntities": {"User": [3, 3, 5]}})"));
    // The repeated id 3 collapses in the set, leaving {3, 5}.
    EXPECT_EQ(ids.deletedEntities_.value(db::EntityType::User), (QSet<int>{3, 5}));
    // An array where the map object is expected reads as an empty map without raising an error.
    EXPECT_TRUE(read(QStringLiteral(R"({"deletedEntities": []})")).deletedEntities_.isEmpty());
}

TEST(FilterEntityChangesTest, WrongShapes)
{
    struct Case {
        const char* text;
        const char* error;
    };
    // Each case gives a substring of the expected cereal exception text. Wrong JSON types surface
    // as rapidjson assertion texts. A ptr_wrapper that refers to an id the document never defined
    // fails with the pointer lookup message.
    const Case cases[] = {
        {R"({"deletedEntities": 5})", "IsObject()"},
        {R"({"deletedEntities": {"User": {}}})", "IsArray()"},
        {R"({"deletedEntities": {"User": 1}})", "IsObject()"},
        {R"({"deletedEntities": {"User": [1.5]}})", "data_.f.flags & kIntFlag"},
        {R"({"relationChanges": {"Linked": [{"fId": "x"}]}})", "data_.f.flags & kIntFlag"},
        {R"({"dataset": {"polymorphic_id": "x"}})", "data_.f.flags & kUintFlag"},
        {R"({"dataset": {"polymorphic_id": 1073741824, "ptr_wrapper": {"id": 5}}})", "Could not find id 5"},
    };
    for (auto const& c : cases) {
        try {
            read(QString::fromLatin1(c.text));
            ADD_FAILURE() << c.text << ": no error";
        } catch (cereal::Exception const& error) {
            // The match is by substring, so any prefix that the exception adds to the text does
            // not matter.
            EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << c.text << ": " << error.what();
        }
    }
}

} // namespace
