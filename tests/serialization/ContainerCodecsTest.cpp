// Lists, sets and flat maps as record members.
#include "tests/serialization/TestRecords.h"

#include <gtest/gtest.h>

using namespace vexo::serialization;
using testrecords::Containers;
using testrecords::Interval;
using testrecords::Level;

namespace {

// Wraps text as the value of member value0 and reads it into start. start is passed by value, so
// the caller's record is unchanged, and members the text omits keep their starting values, which
// the in-place tests rely on.
Containers read(QString const& text, Containers start = Containers{})
{
    InputDocument document("{ \"value0\" : " + text.toUtf8() + "}");
    document.archive()(start);
    return start;
}

// Returns the what() text of a std::exception thrown by action, or "no failure" if nothing is
// thrown. Other exception types pass through.
std::string failureOf(std::function<void()> const& action)
{
    try {
        action();
    } catch (std::exception const& e) {
        return e.what();
    }
    return "no failure";
}

// Cuts one top-level member out of the serialized text, from its name at four-space indentation up
// to the comma that starts the next member or, for the last member, up to the closing brace line.
// For example, "{\n    \"a\": 1,\n    \"b\": 2\n}" with name a gives "    \"a\": 1". Nested lines
// are indented further, so their commas do not end the member. A missing name gives a null string.
QString member(QString const& text, QString const& name)
{
    const int start = text.indexOf("    \"" + name + "\": ");
    if (start < 0)
        return QString();
    int end = text.indexOf(",\n    \"", start);
    if (end < 0)
        end = text.lastIndexOf("\n}");
    return text.mid(start, end - start);
}

} // namespace

TEST(ContainerCodecs, ListsAreFittedToTheArrayLength)
{
    Containers longer;
    longer.names_ = QStringList{"1", "2", "3", "4", "5"};
    // Whatever the starting length, five or one, the list ends up with exactly the array's three
    // elements.
    EXPECT_EQ(read("{\"names\": [\"a\", \"b\", \"c\"]}", longer).names_, (QStringList{"a", "b", "c"}));
    Containers shorter;
    shorter.names_ = QStringList{"1"};
    EXPECT_EQ(read("{\"names\": [\"a\", \"b\", \"c\"]}", shorter).names_, (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(read("{\"names\": []}", longer).names_.isEmpty());

    QList<int> list{1, 2, 3, 4};
    // Shrinking drops the tail. Growing appends default-constructed values, which are zero for
    // int.
    cereal::internal::resize_qlist(list, 2);
    EXPECT_EQ(list, (QList<int>{1, 2}));
    cereal::internal::resize_qlist(list, 4);
    EXPECT_EQ(list, (QList<int>{1, 2, 0, 0}));
}

TEST(ContainerCodecs, ListElementsOfRecordsAreReadInPlace)
{
    Containers start;
    start.intervals_ = {Interval{1, 2, "first"}, Interval{3, 4, "second"}, Interval{5, 6, "third"}};
    // Existing elements are read in place: each object changes only the members it names, and the
    // empty array in the middle leaves the second element as it was.
    const Containers back = read("{\"intervals\": [{\"end\": 20}, [], {\"start\": 7}]}", start);
    ASSERT_EQ(back.intervals_.size(), 3);
    EXPECT_EQ(back.intervals_[0], (Interval{1, 20, "first"}));
    EXPECT_EQ(back.intervals_[1], (Interval{3, 4, "second"}));
    EXPECT_EQ(back.intervals_[2], (Interval{7, 6, "third"}));
    // Appended elements start from their default values.
    const Containers grown = read("{\"intervals\": [{}, {}, {}, {\"label\": \"new\"}]}", start);
    ASSERT_EQ(grown.intervals_.size(), 4);
    EXPECT_EQ(grown.intervals_[3], (Interval{0, 0, "new"}));
}

// One wrong-typed input, paired with the exact what() text it must raise.
struct ContainerFailureCase
{
    const char* json;
    const char* what;
};

class ContainerReadFailure : public ::testing::TestWithParam<ContainerFailureCase>
{
};

TEST_P(ContainerReadFailure, ThrowsTheJsonLayersAssertion)
{
    // Reads into a default record. The expected text is rapidjson's assertion message, raised as
    // an exception.
    EXPECT_EQ(failureOf([] { read(GetParam().json); }), GetParam().what);
}

// Each reader checks the JSON kind it expects and fails with that check's text. For numbers, an
// object in place of the array fails on IsArray(), while a scalar fails on IsObject(). A wrong
// element type fails on the element's own check.
INSTANTIATE_TEST_SUITE_P(
    WrongJsonTypes, ContainerReadFailure,
    ::testing::Values(
        ContainerFailureCase{"{\"numbers\": {}}", "rapidjson internal assertion failure: IsArray()"},
        ContainerFailureCase{"{\"numbers\": {\"a\": 1}}", "rapidjson internal assertion failure: IsArray()"},
        ContainerFailureCase{"{\"numbers\": 5}", "rapidjson internal assertion failure: IsObject()"},
        ContainerFailureCase{"{\"numbers\": [\"1\"]}", "rapidjson internal assertion failure: data_.f.flags & kIntFlag"},
        ContainerFailureCase{"{\"names\": [1]}", "rapidjson internal assertion failure: IsString()"},
        ContainerFailureCase{"{\"tags\": {}}", "rapidjson internal assertion failure: IsArray()"},
        ContainerFailureCase{"{\"tags\": [null]}", "rapidjson internal assertion failure: IsString()"},
        ContainerFailureCase{"{\"statuses\": [2]}", "rapidjson internal assertion failure: IsString()"},
        ContainerFailureCase{"{\"intervals\": [1]}", "rapidjson internal assertion failure: IsObject()"},
        ContainerFailureCase{"{\"counts\": \"x\"}", "rapidjson internal assertion failure: IsObject()"},
        ContainerFailureCase{"{\"counts\": {\"1\": \"x\"}}", "rapidjson internal assertion failure: data_.f.flags & kIntFlag"},
        ContainerFailureCase{"{\"files\": {\"a\": 1}}", "rapidjson internal assertion failure: IsString()"},
        ContainerFailureCase{"{\"byId\": {\"1\": 2}}", "rapidjson internal assertion failure: IsObject()"},
        ContainerFailureCase{"{\"deleted\": {\"User\": [1.5]}}", "rapidjson internal assertion failure: data_.f.flags & kIntFlag"}));

TEST(ContainerCodecs, SetsCollapseRepeatedStrings)
{
    Containers start;
    start.tags_ = {"old"};
    // The starting tag "old" is dropped, not merged, and the repeated "a" collapses, leaving two
    // tags.
    EXPECT_EQ(read("{\"tags\": [\"a\", \"b\", \"a\"]}", start).tags_, (QSet<QString>{"a", "b"}));
    Containers one;
    one.tags_ = {"only"};
    // A one-element set is written as an array with its element on a line of its own.
    EXPECT_EQ(member(serializeDirectly(one), "tags").toStdString(), "    \"tags\": [\n        \"only\"\n    ]");
}

TEST(ContainerCodecs, DatabaseEnumerationListsUseTheHostsNames)
{
    Containers c;
    c.statuses_ = {vantor::db::AttendanceRequestStatus::Approved, vantor::db::AttendanceRequestStatus::Pending};
    const QString text = serializeDirectly(c);
    // Statuses are written by name in list order and read back to the same values.
    EXPECT_EQ(member(text, "statuses").toStdString(),
              "    \"statuses\": [\n        \"Approved\",\n        \"Pending\"\n    ]");
    EXPECT_EQ(read(text).statuses_, c.statuses_);
}

TEST(ContainerCodecs, IntegerMapsAreWrittenInKeyOrderAndReadWithoutReplacing)
{
    Containers c;
    c.counts_.insert(2, 20);
    c.counts_.insert(1, 10);
    c.counts_.insert(-3, 30);
    // The insertion order 2, 1, -3 comes out as -3, 1, 2, the map's key order.
    EXPECT_EQ(member(serializeDirectly(c), "counts").toStdString(),
              "    \"counts\": {\n        \"-3\": 30,\n        \"1\": 10,\n        \"2\": 20\n    }");

    Containers start;
    start.counts_.insert(99, 99);
    // Nothing from start survives: key 99 is gone. Keys that do not read as int, here "x" and the
    // too-large "99999999999", become 0, and both remain, so this map keeps entries with equal
    // keys.
    const Containers keys = read("{\"counts\": {\"7\": 1, \"x\": 2, \"99999999999\": 3}}", start);
    EXPECT_EQ(keys.counts_.keys(), (QList<int>{0, 0, 7}));
    EXPECT_EQ(keys.counts_.value(7), 1);

    // A key repeated in the text is inserted twice: size is 2 and value(5) gives the later value
    // 2. Writing it back yields a single "5" member.
    const Containers twice = read("{\"counts\": {\"5\": 1, \"5\": 2}}");
    EXPECT_EQ(twice.counts_.size(), 2);
    EXPECT_EQ(twice.counts_.value(5), 2);
    EXPECT_EQ(member(serializeDirectly(twice), "counts").toStdString(), "    \"counts\": {\n        \"5\": 2\n    }");

    // An array where an object belongs, or an empty object, leaves the map empty instead of
    // keeping start's entry.
    EXPECT_TRUE(read("{\"counts\": [1, 2]}", start).counts_.isEmpty());
    EXPECT_TRUE(read("{\"counts\": {}}", start).counts_.isEmpty());
}

TEST(ContainerCodecs, ByteArrayMapsUseTheByteArrayText)
{
    Containers c;
    c.files_.insert("null", QByteArray());
    c.files_.insert("empty", QByteArray(""));
    c.files_.insert("data", QByteArray("hello"));
    const QString text = serializeDirectly(c);
    // A null QByteArray is written as the marker <NULL>, an empty one as "", and data as Base64,
    // with the keys in sorted order.
    EXPECT_EQ(member(text, "files").toStdString(),
              "    \"files\": {\n        \"data\": \"aGVsbG8=\",\n        \"empty\": \"\",\n        \"null\": \"<NULL>\"\n    }");
    const Containers back = read(text);
    // Reading restores the difference between null and empty.
    EXPECT_TRUE(back.files_.value("null").isNull());
    EXPECT_FALSE(back.files_.value("empty").isNull());
    EXPECT_TRUE(back.files_.value("empty").isEmpty());
    EXPECT_EQ(back.files_.value("data"), "hello");
}

TEST(ContainerCodecs, EnumerationKeysUseTheirNames)
{
    Containers c;
    c.byLevel_.insert(Level::Accepted, "a");
    c.byLevel_.insert(Level::Raw, "r");
    // The value 9 has no name, so it is written under an empty key.
    c.byLevel_.insert(static_cast<Level>(9), "unnamed");
    c.deleted_.insert(vantor::db::EntityType::User, {7});
    c.deleted_.insert(vantor::db::EntityType::AccessGroup, {});
    const QString text = serializeDirectly(c);
    // Keys come out in map order, Raw before Accepted, whatever the insertion order, and the
    // unnamed 9 comes last.
    EXPECT_EQ(member(text, "byLevel").toStdString(),
              "    \"byLevel\": {\n        \"Raw\": \"r\",\n        \"Accepted\": \"a\",\n        \"\": \"unnamed\"\n    }");
    // An empty set is still written, as [], and reads back as a key that is present.
    EXPECT_EQ(member(text, "deleted").toStdString(),
              "    \"deleted\": {\n        \"AccessGroup\": [],\n        \"User\": [\n            7\n        ]\n    }");
    const Containers back = read(text);
    EXPECT_EQ(back.byLevel_.value(Level::Raw), "r");
    EXPECT_EQ(back.byLevel_.value(Level::Accepted), "a");
    EXPECT_EQ(back.deleted_.value(vantor::db::EntityType::User), (QSet<int>{7}));
    EXPECT_TRUE(back.deleted_.contains(vantor::db::EntityType::AccessGroup));
}

TEST(ContainerCodecs, RecordMapsAndPairs)
{
    Containers c;
    c.byId_.insert(3, Interval{1, 2, "x"});
    // Record values in an integer-keyed map round-trip whole.
    const Containers back = read(serializeDirectly(c));
    EXPECT_EQ(back.byId_.value(3), (Interval{1, 2, "x"}));

    const QPair<QString, int> pair("a", 1);
    const QString text = serialize(pair, "p");
    // A QPair is written as an object with the members first and second.
    EXPECT_EQ(text.toStdString(), "{\n    \"p\": {\n        \"first\": \"a\",\n        \"second\": 1\n    }\n}");
    EXPECT_EQ((deserialize<QPair<QString, int>>(text, "p")), pair);
}
