// Field lists of records: the item kinds, the stage protocol, document-driven reading.
#include "tests/serialization/TestRecords.h"

#include <cereal/types/polymorphic.hpp>

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vexo::serialization;
using testrecords::Level;

namespace {

template <class T>
QString write(T const& value)
{
    // Writes the value directly as a JSON record, which the tests compare as exact text including
    // four-space indentation.
    return serializeDirectly(value);
}

template <class T>
T read(QString const& text, T start = T{})
{
    // Wraps the text as "value0", the name cereal gives the first unnamed top-level value, so the
    // archive reads it into `start`; taking `start` by value lets a test see which members the
    // text leaves untouched.
    InputDocument document("{ \"value0\" : " + text.toUtf8() + "}");
    document.archive()(start);
    return start;
}

// Returns the `what()` text of any `std::exception` the action throws, or "no failure"; exceptions
// of other types pass through.
std::string failureOf(std::function<void()> const& action)
{
    try {
        action();
    } catch (std::exception const& e) {
        return e.what();
    }
    return "no failure";
}

} // namespace

TEST(RecordFieldList, WritesEveryScalarKindInDeclarationOrder)
{
    testrecords::Scalars s;
    s.number_ = -1;
    s.count_ = 4294967295u;
    s.port_ = 65535;
    s.flag_ = true;
    s.text_ = QString::fromUtf8("árvíztűrő \"tükör\"\n");
    s.day_ = QDate(2024, 3, 5);
    s.clock_ = QTime(7, 8, 9, 10);
    s.moment_ = QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 10));
    s.bytes_ = QByteArray("\x00\x01hi", 4);
    s.level_ = Level::Attendance;
    s.gender_ = vantor::db::UserGender::Female;
    s.entity_ = vantor::db::EntityType::Selvaran_HFE;
    s.ratio_ = 0.5;
    // Members appear in declaration order under their names without the trailing underscore. The
    // unsigned maximum is written in full, the quotes and newline in the text are escaped while
    // its accents stay as they are, enumerations are written by name and bytes as base64.
    EXPECT_EQ(write(s).toStdString(),
              "{\n"
              "    \"number\": -1,\n"
              "    \"count\": 4294967295,\n"
              "    \"port\": 65535,\n"
              "    \"flag\": true,\n"
              "    \"text\": \"árvíztűrő \\\"tükör\\\"\\n\",\n"
              "    \"day\": \"2024-03-05\",\n"
              "    \"clock\": \"07:08:09.010\",\n"
              "    \"moment\": \"2024-03-05 07:08:09.010\",\n"
              "    \"bytes\": \"AAFoaQ==\",\n"
              "    \"level\": \"Attendance\",\n"
              "    \"gender\": \"Female\",\n"
              "    \"entity\": \"Selvaran_HFE\",\n"
              "    \"ratio\": 0.5\n"
              "}");

    const testrecords::Scalars back = read<testrecords::Scalars>(write(s));
    EXPECT_EQ(back.number_, -1);
    EXPECT_EQ(back.count_, 4294967295u);
    EXPECT_EQ(back.port_, 65535);
    EXPECT_TRUE(back.flag_);
    EXPECT_EQ(back.text_, s.text_);
    EXPECT_EQ(back.day_, s.day_);
    EXPECT_EQ(back.clock_, s.clock_);
    EXPECT_EQ(back.moment_, s.moment_);
    EXPECT_EQ(back.bytes_, s.bytes_);
    EXPECT_EQ(back.level_, Level::Attendance);
    EXPECT_EQ(back.gender_, vantor::db::UserGender::Female);
    EXPECT_EQ(back.entity_, vantor::db::EntityType::Selvaran_HFE);
    EXPECT_EQ(back.ratio_, 0.5);
}

TEST(RecordFieldList, MemberNameDropsOneTrailingUnderscore)
{
    // Exactly one trailing underscore is dropped: a name without one is unchanged, and `twice__`
    // keeps one.
    EXPECT_STREQ(VEXO_MEMBER_NAME(pidValue_), "pidValue");
    EXPECT_STREQ(VEXO_MEMBER_NAME(code), "code");
    EXPECT_STREQ(VEXO_MEMBER_NAME(overimeTypeId_), "overimeTypeId");
    EXPECT_STREQ(VEXO_MEMBER_NAME(twice__), "twice_");
    EXPECT_STREQ(VEXO_MEMBER_NAME(InvalidValue_), "InvalidValue");
}

struct ReadFailureCase
{
    const char* json;
    const char* what;
};

class ScalarReadFailure : public ::testing::TestWithParam<ReadFailureCase>
{
};

TEST_P(ScalarReadFailure, ThrowsTheJsonLayersAssertion)
{
    // Each case puts a wrong JSON kind into one member, and the read fails with rapidjson's
    // assertion text. For example, 2147483648 does not fit an int, 1.0 is a double, and 4294967296
    // does not fit an unsigned int.
    EXPECT_EQ(failureOf([] { read<testrecords::Scalars>(GetParam().json); }), GetParam().what);
}

INSTANTIATE_TEST_SUITE_P(
    WrongJsonTypes, ScalarReadFailure,
    ::testing::Values(
        ReadFailureCase{"{\"number\": 2147483648}", "rapidjson internal assertion failure: data_.f.flags & kIntFlag"},
        ReadFailureCase{"{\"number\": 1.0}", "rapidjson internal assertion failure: data_.f.flags & kIntFlag"},
        ReadFailureCase{"{\"number\": \"1\"}", "rapidjson internal assertion failure: data_.f.flags & kIntFlag"},
        ReadFailureCase{"{\"number\": null}", "rapidjson internal assertion failure: data_.f.flags & kIntFlag"},
        ReadFailureCase{"{\"count\": -1}", "rapidjson internal assertion failure: data_.f.flags & kUintFlag"},
        ReadFailureCase{"{\"count\": 4294967296}", "rapidjson internal assertion failure: data_.f.flags & kUintFlag"},
        ReadFailureCase{"{\"port\": -1}", "rapidjson internal assertion failure: data_.f.flags & kUintFlag"},
        ReadFailureCase{"{\"flag\": 1}", "rapidjson internal assertion failure: IsBool()"},
        ReadFailureCase{"{\"text\": 5}", "rapidjson internal assertion failure: IsString()"},
        ReadFailureCase{"{\"day\": 20240305}", "rapidjson internal assertion failure: IsString()"},
        ReadFailureCase{"{\"clock\": null}", "rapidjson internal assertion failure: IsString()"},
        ReadFailureCase{"{\"moment\": {}}", "rapidjson internal assertion failure: IsString()"},
        ReadFailureCase{"{\"bytes\": []}", "rapidjson internal assertion failure: IsString()"},
        ReadFailureCase{"{\"level\": 3}", "rapidjson internal assertion failure: IsString()"},
        ReadFailureCase{"{\"gender\": 1}", "rapidjson internal assertion failure: IsString()"},
        ReadFailureCase{"{\"ratio\": \"0.5\"}", "rapidjson internal assertion failure: IsNumber()"}));

TEST(RecordFieldList, UnsignedShortKeepsTheLow16Bits)
{
    // Read as an unsigned int and narrowed, 70000 keeps 70000 - 65536 = 4464, and 4294967295 keeps
    // its low 16 bits, 65535.
    EXPECT_EQ(read<testrecords::Scalars>("{\"port\": 70000}").port_, 4464);
    EXPECT_EQ(read<testrecords::Scalars>("{\"port\": 4294967295}").port_, 65535);
}

TEST(RecordFieldList, EnumerationNamesAndUnknownNames)
{
    testrecords::Scalars s;
    s.level_ = static_cast<Level>(7);
    s.gender_ = static_cast<vantor::db::UserGender>(99);
    const QString text = write(s);
    // Values with no name are written as an empty string rather than failing.
    EXPECT_NE(text.indexOf("\"level\": \"\","), -1) << text.toStdString();
    EXPECT_NE(text.indexOf("\"gender\": \"\","), -1) << text.toStdString();

    testrecords::Scalars start;
    start.level_ = Level::Raw;
    EXPECT_EQ(read("{\"level\": \"Attendance\"}", start).level_, Level::Attendance);
    // A name that differs only in case is unknown, so the value from `start` stays.
    EXPECT_EQ(read("{\"level\": \"attendance\"}", start).level_, Level::Raw);
    // The host's converters decide what an unknown database name gives.
    start.entity_ = vantor::db::EntityType::User;
    // Unlike `Level`, this unknown name does not keep the start value: the converter result
    // `Invalid` overwrites `User`.
    EXPECT_EQ(read("{\"entity\": \"user\"}", start).entity_, vantor::db::EntityType::Invalid);
    EXPECT_EQ(read("{\"gender\": \"Female\"}", start).gender_, vantor::db::UserGender::Female);
}

TEST(RecordFieldList, ReadingFollowsTheDocument)
{
    testrecords::Scalars start;
    start.number_ = 11;
    start.text_ = "kept";
    start.flag_ = true;

    // Members in reverse order, unknown members of every JSON kind (a nested object
    // with further members after it among them), a member that differs in case.
    const testrecords::Scalars s = read<testrecords::Scalars>(
        "{\"ratio\": 2, \"skipObject\": {\"number\": 5, \"deep\": [1, {\"a\": null}]}, \"skipArray\": [[], {}],"
        " \"skipNull\": null, \"skipTrue\": true, \"skipNumber\": -1.5e3, \"skipText\": \"x\","
        " \"Number\": 9, \"count\": 3, \"number\": 1}",
        start);
    // An integer JSON value is accepted for a double member.
    EXPECT_EQ(s.ratio_, 2.0);
    EXPECT_EQ(s.count_, 3u);
    EXPECT_EQ(s.number_, 1);
    EXPECT_EQ(s.text_, "kept");
    EXPECT_TRUE(s.flag_);

    // With a duplicated name, the later value is the one kept.
    EXPECT_EQ(read<testrecords::Scalars>("{\"number\": 1, \"number\": 2}").number_, 2);
    EXPECT_EQ(read("{}", start).number_, 11);
    // An array or an empty object in place of the record reads no member and does not fail.
    EXPECT_EQ(read("[]", start).number_, 11);
    EXPECT_EQ(read("[1, 2]", start).number_, 11);
}

TEST(RecordFieldList, AFailedReadKeepsTheMembersReadBefore)
{
    testrecords::Scalars s;
    s.text_ = "before";
    try {
        // Members are assigned as they are read: `number` is already 4 when `text` fails, and
        // `count` is never reached.
        InputDocument document(std::string("{ \"value0\" : {\"number\": 4, \"text\": 5, \"count\": 6}}"));
        document.archive()(s);
        FAIL() << "expected a failure";
    } catch (cereal::RapidJSONException const& e) {
        EXPECT_STREQ(e.what(), "rapidjson internal assertion failure: IsString()");
    }
    EXPECT_EQ(s.number_, 4);
    EXPECT_EQ(s.text_, "before");
    EXPECT_EQ(s.count_, 0u);
}

TEST(RecordFieldList, OptionalFieldsAreAbsentWhenEmptyAndEmptiedBeforeReading)
{
    testrecords::Optionals empty;
    // Empty optionals are left out of the output entirely, so only the plain member appears.
    EXPECT_EQ(write(empty).toStdString(), "{\n    \"plain\": 0\n}");

    testrecords::Optionals full;
    full.count_ = 3;
    full.enabled_ = false;
    full.note_ = QString("n");
    full.last_ = testrecords::Interval{1, 2, "l"};
    const testrecords::Optionals back = read<testrecords::Optionals>(write(full));
    ASSERT_TRUE(back.count_ && back.enabled_ && back.note_ && back.last_);
    EXPECT_EQ(*back.count_, 3);
    EXPECT_FALSE(*back.enabled_);
    EXPECT_EQ(*back.note_, "n");
    EXPECT_EQ(*back.last_, (testrecords::Interval{1, 2, "l"}));

    // A member the text lacks leaves the optional empty, even if it held a value.
    const testrecords::Optionals reread = read("{\"plain\": 1}", full);
    EXPECT_FALSE(reread.count_);
    EXPECT_FALSE(reread.enabled_);
    EXPECT_FALSE(reread.note_);
    EXPECT_FALSE(reread.last_);
    // Also when the record's node is an array.
    EXPECT_FALSE(read("[]", full).count_);

    // A JSON null is not read as an empty optional; it fails the same type check as a plain
    // member.
    EXPECT_EQ(failureOf([] { read<testrecords::Optionals>("{\"count\": null}"); }),
              "rapidjson internal assertion failure: data_.f.flags & kIntFlag");
    EXPECT_EQ(failureOf([] { read<testrecords::Optionals>("{\"enabled\": null}"); }),
              "rapidjson internal assertion failure: IsBool()");
    EXPECT_EQ(failureOf([] { read<testrecords::Optionals>("{\"last\": 1}"); }),
              "rapidjson internal assertion failure: IsObject()");
}

TEST(RecordFieldList, NestedRecordsReadInPlaceAndAcceptAnArray)
{
    testrecords::Optionals start;
    start.last_ = testrecords::Interval{1, 2, "l"};
    // An optional record is read into a fresh record: members the text lacks are default.
    const testrecords::Optionals back = read<testrecords::Optionals>("{\"last\": {\"end\": 9}}", start);
    ASSERT_TRUE(back.last_);
    EXPECT_EQ(*back.last_, (testrecords::Interval{0, 9, ""}));
    // An array node yields a present but default-constructed record.
    const testrecords::Optionals fromArray = read<testrecords::Optionals>("{\"last\": []}", start);
    ASSERT_TRUE(fromArray.last_);
    EXPECT_EQ(*fromArray.last_, testrecords::Interval{});
}

namespace {

// Two optional-if items: `message` is gated by a flag captured through `this`, and `data` by a
// replaceable predicate that holds by default.
struct Conditional
{
    QString message_;
    bool data_ = false;
    bool writeMessage = false;
    std::function<bool()> dataCondition = [] { return true; };

    template <class Archive>
    void serialize(Archive& archive)
    {
        SerializableData::setupSerialization(
            archive, {{"message", SerializableData::serializeOptionalIf<Archive>(message_, [this] { return writeMessage; })},
                      {"data", SerializableData::serializeOptionalIf<Archive>(data_, dataCondition)}});
    }
};

// The second item has an empty function, which is used to show when items are called.
struct BrokenList
{
    int a_ = 0;

    template <class Archive>
    void serialize(Archive& archive)
    {
        SerializableData::setupSerialization(archive, {VEXO_FIELD(Archive, a_), {"b", {}}});
    }
};

} // namespace

TEST(RecordFieldList, OptionalIfWritesOnlyWhenItsConditionHolds)
{
    Conditional c;
    c.message_ = "hidden";
    c.data_ = true;
    // The message is left out while `writeMessage` is false, even though it holds text.
    EXPECT_EQ(write(c).toStdString(), "{\n    \"data\": true\n}");
    c.writeMessage = true;
    EXPECT_EQ(write(c).toStdString(), "{\n    \"message\": \"hidden\",\n    \"data\": true\n}");

    // Reading never consults the condition; a member the text lacks stays as it was.
    Conditional start;
    start.message_ = "old";
    start.dataCondition = [] { return false; };
    const Conditional back = read("{\"data\": true}", start);
    EXPECT_EQ(back.message_, "old");
    EXPECT_TRUE(back.data_);

    Conditional noCondition;
    // An empty condition is called on writing and throws, so the write fails instead of skipping
    // the member.
    noCondition.dataCondition = nullptr;
    EXPECT_EQ(failureOf([&] { write(noCondition); }), "bad_function_call");
}

TEST(RecordFieldList, AnEmptyItemFunctionFailsWhereItIsReached)
{
    EXPECT_EQ(failureOf([] { write(BrokenList{}); }), "bad_function_call");
    // Reading also calls the empty item even though the text has no "b", so every item's function
    // runs on each read.
    EXPECT_EQ(failureOf([] { read<BrokenList>("{\"a\": 1}"); }), "bad_function_call");
}

TEST(RecordFieldList, NonFiniteDoublesStillGiveValidJson)
{
    for (double value : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()}) {
        testrecords::Scalars s;
        s.ratio_ = value;
        const QString text = write(s);
        // NaN and both infinities are written as null, so the output stays parseable JSON.
        EXPECT_TRUE(text.endsWith("\"ratio\": null\n}")) << text.toStdString();
        QJsonParseError error;
        QJsonDocument::fromJson(text.toUtf8(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
        // Reading that null back fails the number check, so non-finite values do not survive a
        // round trip.
        EXPECT_EQ(failureOf([&] { read<testrecords::Scalars>(text); }),
                  "rapidjson internal assertion failure: IsNumber()");
    }
}

namespace {

// A virtual destructor makes the type polymorphic, so its shared pointer goes through cereal's
// polymorphic path.
struct Shape
{
    virtual ~Shape() = default;
    int corners_ = 0;

    template <class Archive>
    void serialize(Archive& archive)
    {
        SerializableData::setupSerialization(archive, {VEXO_FIELD(Archive, corners_)});
    }
};

struct Drawing
{
    std::shared_ptr<Shape> shape_;

    template <class Archive>
    void serialize(Archive& archive)
    {
        SerializableData::setupSerialization(archive, {VEXO_FIELD(Archive, shape_)});
    }
};

} // namespace

TEST(RecordFieldList, SharedPointersUseCerealsPolymorphicFrame)
{
    Drawing drawing;
    // Even a null pointer is written as an object; the test pins cereal's exact frame for the null
    // and the set case.
    EXPECT_EQ(write(drawing).toStdString(), "{\n    \"shape\": {\n        \"polymorphic_id\": 0\n    }\n}");
    drawing.shape_ = std::make_shared<Shape>();
    drawing.shape_->corners_ = 4;
    const QString text = write(drawing);
    EXPECT_EQ(text.toStdString(),
              "{\n    \"shape\": {\n        \"polymorphic_id\": 1073741824,\n        \"ptr_wrapper\": {\n"
              "            \"id\": 2147483649,\n            \"data\": {\n                \"corners\": 4\n"
              "            }\n        }\n    }\n}");
    Drawing start;
    const std::shared_ptr<Shape> old = std::make_shared<Shape>();
    start.shape_ = old;
    // Reading builds a new object rather than filling the one `start` held.
    const Drawing back = read(text, start);
    ASSERT_TRUE(back.shape_);
    EXPECT_NE(back.shape_, old);
    EXPECT_EQ(back.shape_->corners_, 4);
    // An id of 0 reads as a null pointer, replacing the old object.
    EXPECT_FALSE(read("{\"shape\": {\"polymorphic_id\": 0}}", start).shape_);
    // A negative id fails the unsigned check.
    EXPECT_EQ(failureOf([] { read<Drawing>("{\"shape\": {\"polymorphic_id\": -1}}"); }),
              "rapidjson internal assertion failure: data_.f.flags & kUintFlag");
}
