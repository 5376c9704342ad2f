// The QVariant codec: built-in types, the registries of user types, database
// enumerations, flat maps, errors, and the nesting limit.
#include "tests/serialization/TestRecords.h"

#include "host/core/serialization/DTOSerializers.h"
#include "host/core/serialization/EnumSerializers.h"

#include <QJsonDocument>
#include <QPoint>

#include <gtest/gtest.h>

#include <limits>

using namespace vexo::serialization;

namespace testrecords {

// A record that travels in variants through the record registry.
struct Badge
{
    // Written under the key "number"; holder_ is written as "holder" (see the expected text in
    // UserTypesGoThroughTheRegistries).
    int number_ = 0;
    QString holder_;

    template <class Archive>
    void serialize(Archive& archive)
    {
        SerializableData::setupSerialization(archive, {VEXO_FIELD(Archive, number_), VEXO_FIELD(Archive, holder_)});
    }
};

// Carried as the name text "Green" or "Red" through the enumeration registry below.
enum class Colour : int { Red = 0, Green = 1 };

} // namespace testrecords

// Makes the types usable in QVariant::fromValue and value<T>(). Level is declared here but gets no
// serializer in registerTestTypes, and the last checks of DatabaseEnumerationsTravelByName rely on
// that.
Q_DECLARE_METATYPE(testrecords::Badge)
Q_DECLARE_METATYPE(testrecords::Colour)
Q_DECLARE_METATYPE(testrecords::Level)

namespace {

using testrecords::Badge;
using testrecords::Colour;

// The registrations a registry would make, done by hand for the tests' own types.
void registerTestTypes()
{
    // The registered names are both the registry keys and the "type" text in the JSON. A read
    // looks the type up by this name, so registration has to come before any read.
    qRegisterMetaType<Badge>("testrecords::Badge");
    qRegisterMetaType<Colour>("testrecords::Colour");
    qRegisterMetaType<testrecords::Level>("testrecords::Level");

    DTOSerializers::qserializers["testrecords::Badge"] = [](cereal::JSONOutputArchive& archive, QVariant const& value,
                                                          OptionalName name) {
        Badge badge = value.value<Badge>();
        if (name)
            archive.setNextName(name->c_str());
        archive(badge);
    };
    DTOSerializers::qdeserializers["testrecords::Badge"] = [](cereal::JSONInputArchive& archive, QVariant& value,
                                                            OptionalName name) {
        Badge badge;
        if (name)
            archive.setNextName(name->c_str());
        archive(badge);
        value = QVariant::fromValue(badge);
    };
    EnumSerializers::qserializers["testrecords::Colour"] = [](cereal::JSONOutputArchive& archive, QVariant const& value,
                                                            OptionalName name) {
        // Any value other than Green is written as "Red".
        const std::string text = value.value<Colour>() == Colour::Green ? "Green" : "Red";
        if (name)
            archive.setNextName(name->c_str());
        archive(text);
    };
    EnumSerializers::qdeserializers["testrecords::Colour"] = [](cereal::JSONInputArchive& archive, QVariant& value,
                                                              OptionalName name) {
        std::string text;
        if (name)
            archive.setNextName(name->c_str());
        archive(text);
        // Any text other than "Green", including an unknown name, reads as Red.
        value = QVariant::fromValue(text == "Green" ? Colour::Green : Colour::Red);
    };
    // The same key in both registries: the record registry is asked first.
    EnumSerializers::qserializers["testrecords::Badge"] = [](cereal::JSONOutputArchive&, QVariant const&, OptionalName) {
        // If this handler were ever reached for Badge, the record round trips in
        // UserTypesGoThroughTheRegistries would fail with this error.
        throw std::logic_error("enumeration handler used for a record");
    };
}

// A namespace-scope initializer, so the registrations run during static initialization, before any
// test. The comma expression gives true.
const bool registered = (registerTestTypes(), true);

// A variant written as the member "v" of a root object, and read back from there.
QString writeVariant(QVariant const& value)
{
    // The output is pretty-printed with four-space indentation, which variantObject relies on when
    // it cuts the text.
    return serialize(value, "v");
}

// Wraps the object as member "v" and reads into start. Tests pass a start value to see whether a
// read replaced it or left it alone.
QVariant readVariant(QString const& objectText, QVariant start = QVariant())
{
    InputDocument document("{\"v\": " + objectText.toUtf8() + "}");
    document.archive()(cereal::make_nvp("v", start));
    return start;
}

QString variantObject(QVariant const& value)
{
    // The variant's own object, at the indentation of a root member.
    const QString text = writeVariant(value);
    // Cuts off the "{\n    \"v\": " prefix and the two trailing characters "\n}", leaving the
    // variant object at indentation 4. The result can be fed back to readVariant because
    // whitespace does not matter when reading.
    return text.mid(QStringLiteral("{\n    \"v\": ").size()).chopped(2);
}

// Same helper as in the envelope test: the exception text, or "no failure".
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

struct BuiltInCase
{
    QVariant value;
    // Must match the writer's output byte for byte, including indentation.
    const char* object; // the variant object, as written at indentation 4
};

class BuiltInTypes : public ::testing::TestWithParam<BuiltInCase>
{
};

TEST_P(BuiltInTypes, AreWrittenExactlyAndReadBackToTheSameValue)
{
    // The exact text is checked first, then the round trip. The type, nullness and value checks
    // are separate because a null QString and an empty one compare equal but differ in isNull().
    EXPECT_EQ(variantObject(GetParam().value).toStdString(), GetParam().object);
    const QVariant back = readVariant(variantObject(GetParam().value));
    EXPECT_EQ(back.type(), GetParam().value.type());
    EXPECT_EQ(back.isNull(), GetParam().value.isNull());
    EXPECT_EQ(back, GetParam().value);
}

// Null QString, QByteArray and QDate are written with "null": true in place of a value. Byte
// arrays are base64, so "hi" becomes "aGk=". Map keys come out sorted ("a" before "b") because
// QMap orders them. 4000000000 exceeds int and keeps the "uint" type.
INSTANTIATE_TEST_SUITE_P(
    Payloads, BuiltInTypes,
    ::testing::Values(
        BuiltInCase{QVariant(true), "{\n        \"type\": \"bool\",\n        \"value\": true\n    }"},
        BuiltInCase{QVariant(-5), "{\n        \"type\": \"int\",\n        \"value\": -5\n    }"},
        BuiltInCase{QVariant(4000000000u), "{\n        \"type\": \"uint\",\n        \"value\": 4000000000\n    }"},
        BuiltInCase{QVariant(qlonglong(-9000000000LL)), "{\n        \"type\": \"qlonglong\",\n        \"value\": -9000000000\n    }"},
        BuiltInCase{QVariant(qulonglong(18000000000000000000ULL)),
                    "{\n        \"type\": \"qulonglong\",\n        \"value\": 18000000000000000000\n    }"},
        BuiltInCase{QVariant(0.5), "{\n        \"type\": \"double\",\n        \"value\": 0.5\n    }"},
        BuiltInCase{QVariant(QString::fromUtf8("ő")), "{\n        \"type\": \"QString\",\n        \"value\": \"ő\"\n    }"},
        BuiltInCase{QVariant(QString()), "{\n        \"type\": \"QString\",\n        \"null\": true\n    }"},
        BuiltInCase{QVariant(QStringList{"a", "b"}),
                    "{\n        \"type\": \"QStringList\",\n        \"value\": [\n            \"a\",\n            \"b\"\n        ]\n    }"},
        BuiltInCase{QVariant(QByteArray("hi")), "{\n        \"type\": \"QByteArray\",\n        \"value\": \"aGk=\"\n    }"},
        BuiltInCase{QVariant(QByteArray()), "{\n        \"type\": \"QByteArray\",\n        \"null\": true\n    }"},
        BuiltInCase{QVariant(QDate(2024, 3, 5)), "{\n        \"type\": \"QDate\",\n        \"value\": \"2024-03-05\"\n    }"},
        BuiltInCase{QVariant(QTime(7, 8, 9, 10)), "{\n        \"type\": \"QTime\",\n        \"value\": \"07:08:09.010\"\n    }"},
        BuiltInCase{QVariant(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 10))),
                    "{\n        \"type\": \"QDateTime\",\n        \"value\": \"2024-03-05 07:08:09.010\"\n    }"},
        BuiltInCase{QVariant(QDate()), "{\n        \"type\": \"QDate\",\n        \"null\": true\n    }"},
        BuiltInCase{QVariant(QUuid("{0f6c3a52-9b1e-4d27-a6c8-5e2b9d0a7f13}")),
                    "{\n        \"type\": \"QUuid\",\n        \"value\": \"{0f6c3a52-9b1e-4d27-a6c8-5e2b9d0a7f13}\"\n    }"},
        BuiltInCase{QVariant(QVariantList{1, "x"}),
                    "{\n        \"type\": \"QVariantList\",\n        \"value\": [\n            {\n                \"type\": \"int\",\n"
                    "                \"value\": 1\n            },\n            {\n                \"type\": \"QString\",\n"
                    "                \"value\": \"x\"\n            }\n        ]\n    }"},
        BuiltInCase{QVariant(QVariantMap{{"b", 2}, {"a", QVariantMap{}}}),
                    "{\n        \"type\": \"QVariantMap\",\n        \"value\": {\n            \"a\": {\n"
                    "                \"type\": \"QVariantMap\",\n                \"value\": {}\n            },\n"
                    "            \"b\": {\n                \"type\": \"int\",\n                \"value\": 2\n            }\n        }\n    }"}));

TEST(QVariantCodec, InvalidVariantsAreNullWithAnEmptyType)
{
    // An invalid variant has an empty type name. Reading it back makes the destination invalid,
    // replacing the starting 5.
    EXPECT_EQ(variantObject(QVariant()).toStdString(), "{\n        \"type\": \"\",\n        \"null\": true\n    }");
    EXPECT_FALSE(readVariant(variantObject(QVariant()), QVariant(5)).isValid());
}

TEST(QVariantCodec, ReadingQuirks)
{
    // An integer for a double.
    const QVariant two = readVariant("{\"type\": \"double\", \"value\": 2}");
    // The integer token 2 is accepted for a double-typed payload, and the result is still a
    // Double.
    EXPECT_EQ(two.type(), QVariant::Double);
    EXPECT_EQ(two.toDouble(), 2.0);
    // "null" false still gives a null variant of the type.
    const QVariant nullInt = readVariant("{\"type\": \"int\", \"null\": false}", QVariant(3));
    // The starting value 3 is replaced by a null Int.
    EXPECT_EQ(nullInt.type(), QVariant::Int);
    EXPECT_TRUE(nullInt.isNull());
    // A null of a registered user type is a null value of that type.
    const QVariant nullBadge = readVariant("{\"type\": \"testrecords::Badge\", \"null\": true}");
    EXPECT_EQ(nullBadge.userType(), qMetaTypeId<Badge>());
    const QVariant nullGender = readVariant("{\"type\": \"vantor::db::UserGender\", \"null\": true}");
    EXPECT_EQ(nullGender.userType(), qMetaTypeId<vantor::db::UserGender>());
    // A "null" of a type the codec does not carry is refused like its "value": making
    // a GUI type's value without a GUI application would abort the process.
    for (char const* type : {"QBitmap", "QPixmap", "QPoint", "QChar", "float", "QJsonValue", "testrecords::Level"}) {
        // Each type is refused with its own name in the message.
        EXPECT_EQ(failureOf([type] { readVariant(QString("{\"type\": \"%1\", \"null\": true}").arg(type)); }),
                  std::string("Tried to deserialize QVariant with not supported type: ") + type);
    }
    // A name Qt does not know gives an invalid variant, as an invalid variant is written.
    EXPECT_FALSE(readVariant("{\"type\": \"nowhere::Unknown\", \"null\": true}", QVariant(1)).isValid());
    // No error, destination unchanged: "value" before "type", nothing after "type",
    // and a type name that Qt does not know.
    EXPECT_EQ(readVariant("{\"value\": 1, \"type\": \"int\"}", QVariant("kept")), QVariant("kept"));
    EXPECT_EQ(readVariant("{\"type\": \"int\"}", QVariant("kept")), QVariant("kept"));
    // A member other than "value" directly after "type" also leaves the destination unchanged,
    // even when "value" comes later.
    EXPECT_EQ(readVariant("{\"type\": \"int\", \"other\": 1, \"value\": 2}", QVariant("kept")), QVariant("kept"));
    EXPECT_EQ(readVariant("{\"type\": \"nowhere::Unknown\", \"value\": 1}", QVariant("kept")), QVariant("kept"));
}

struct VariantFailureCase
{
    const char* object;
    const char* what;
};

class VariantReadFailure : public ::testing::TestWithParam<VariantFailureCase>
{
};

// The destination starts as "kept"; each case checks only the exception text.
TEST_P(VariantReadFailure, NamesTheFault)
{
    QVariant destination("kept");
    EXPECT_EQ(failureOf([&] { readVariant(GetParam().object, destination); }), GetParam().what);
}

// A missing type fails as a missing NVP; a wrong JSON kind fails with RapidJSON's assertion.
// Nothing is converted: 1.5 is not truncated to int, -1 does not wrap into uint or qulonglong, 0
// is not a bool, and list elements must be variant objects, not bare numbers.
INSTANTIATE_TEST_SUITE_P(
    Errors, VariantReadFailure,
    ::testing::Values(
        VariantFailureCase{"{\"value\": 1}", "JSON Parsing failed - provided NVP (type) not found"},
        VariantFailureCase{"{\"type\": 5, \"value\": 1}", "rapidjson internal assertion failure: IsString()"},
        VariantFailureCase{"{\"type\": \"QColor\", \"value\": \"#fff\"}", "Tried to deserialize QVariant with not supported type: QColor"},
        VariantFailureCase{"{\"type\": \"QUrl\", \"value\": \"http://x\"}", "Tried to deserialize QVariant with not supported type: QUrl"},
        VariantFailureCase{"{\"type\": \"float\", \"value\": 1}", "Tried to deserialize QVariant with not supported type: float"},
        VariantFailureCase{"{\"type\": \"double\", \"value\": \"1\"}", "rapidjson internal assertion failure: IsNumber()"},
        VariantFailureCase{"{\"type\": \"int\", \"value\": 1.5}", "rapidjson internal assertion failure: data_.f.flags & kIntFlag"},
        VariantFailureCase{"{\"type\": \"qlonglong\", \"value\": \"1\"}", "rapidjson internal assertion failure: data_.f.flags & kInt64Flag"},
        VariantFailureCase{"{\"type\": \"qulonglong\", \"value\": -1}", "rapidjson internal assertion failure: data_.f.flags & kUint64Flag"},
        VariantFailureCase{"{\"type\": \"uint\", \"value\": -1}", "rapidjson internal assertion failure: data_.f.flags & kUintFlag"},
        VariantFailureCase{"{\"type\": \"bool\", \"value\": 0}", "rapidjson internal assertion failure: IsBool()"},
        VariantFailureCase{"{\"type\": \"QString\", \"value\": 1}", "rapidjson internal assertion failure: IsString()"},
        VariantFailureCase{"{\"type\": \"QVariantList\", \"value\": {}}", "rapidjson internal assertion failure: IsArray()"},
        VariantFailureCase{"{\"type\": \"QVariantList\", \"value\": [1]}", "rapidjson internal assertion failure: IsObject()"},
        VariantFailureCase{"{\"type\": \"QVariantMap\", \"value\": 1}", "rapidjson internal assertion failure: IsObject()"},
        VariantFailureCase{"{\"type\": \"QStringList\", \"value\": [1]}", "rapidjson internal assertion failure: IsString()"}));

TEST(QVariantCodec, AFailedBuiltInReadLeavesTheDestination)
{
    QVariant destination("kept");
    // The first element reads and the second fails; the partly read list is not stored.
    EXPECT_ANY_THROW(readVariant("{\"type\": \"QVariantList\", \"value\": [{\"type\": \"int\", \"value\": 1}, 2]}", destination));
    EXPECT_EQ(destination, QVariant("kept"));
}

TEST(QVariantCodec, UnsupportedTypesCannotBeWritten)
{
    // Writing refuses these types and names the type in the message.
    EXPECT_EQ(failureOf([] { writeVariant(QVariant(1.5f)); }), "Tried to serialize QVariant with not supported type: float");
    EXPECT_EQ(failureOf([] { writeVariant(QVariant(QChar('x'))); }), "Tried to serialize QVariant with not supported type: QChar");
    EXPECT_EQ(failureOf([] { writeVariant(QVariant(QPoint(1, 2))); }), "Tried to serialize QVariant with not supported type: QPoint");
}

TEST(QVariantCodec, NonFiniteDoublesAreWrittenAsNullDoubles)
{
    for (double value : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()}) {
        const QString text = writeVariant(QVariant(value));
        // NaN and both infinities are written as a null double, so the text stays valid JSON,
        // which the QJsonDocument parse confirms.
        EXPECT_EQ(text.toStdString(), "{\n    \"v\": {\n        \"type\": \"double\",\n        \"null\": true\n    }\n}");
        QJsonParseError error;
        QJsonDocument::fromJson(text.toUtf8(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError);
        const QVariant back = readVariant(variantObject(QVariant(value)));
        EXPECT_EQ(back.type(), QVariant::Double);
        // What reads back is a null Double, not the non-finite value.
        EXPECT_TRUE(back.isNull());
    }
}

TEST(QVariantCodec, FlatMapsKeepRepeatedKeysAndIgnoreArrays)
{
    const QVariant twice = readVariant("{\"type\": \"QVariantMap\", \"value\": {\"k\": {\"type\": \"int\", \"value\": 1},"
                                       " \"k\": {\"type\": \"int\", \"value\": 2}}}");
    const QVariantMap map = twice.toMap();
    // The reader keeps both entries, so the size is 2 and value("k") gives the later one. Writing
    // emits "k" only once, with the value 2.
    EXPECT_EQ(map.size(), 2);
    EXPECT_EQ(map.value("k"), QVariant(2));
    EXPECT_EQ(variantObject(twice).count("\"k\""), 1);
    EXPECT_NE(variantObject(twice).indexOf("\"value\": 2"), -1);

    QVariantMap fromArray{{"old", 1}};
    InputDocument document(std::string("{\"m\": []}"));
    document.archive()(cereal::make_nvp("m", fromArray));
    // A map member given as an array does not throw; it clears the destination, dropping "old".
    EXPECT_TRUE(fromArray.isEmpty());
}

TEST(QVariantCodec, UserTypesGoThroughTheRegistries)
{
    const QVariant badge = QVariant::fromValue(Badge{7, "Ann"});
    // Badge travels through the record registry, Colour through the enumeration registry.
    EXPECT_EQ(variantObject(badge).toStdString(),
              "{\n        \"type\": \"testrecords::Badge\",\n        \"value\": {\n            \"number\": 7,\n"
              "            \"holder\": \"Ann\"\n        }\n    }");
    const QVariant back = readVariant(variantObject(badge));
    ASSERT_EQ(back.userType(), qMetaTypeId<Badge>());
    EXPECT_EQ(back.value<Badge>().number_, 7);
    EXPECT_EQ(back.value<Badge>().holder_, "Ann");

    const QVariant colour = QVariant::fromValue(Colour::Green);
    EXPECT_EQ(variantObject(colour).toStdString(),
              "{\n        \"type\": \"testrecords::Colour\",\n        \"value\": \"Green\"\n    }");
    EXPECT_EQ(readVariant(variantObject(colour)).value<Colour>(), Colour::Green);

    // Inside a map, as user data travels.
    const QVariantMap map{{"badge", badge}, {"ignoreSsl", true}};
    // The same handlers are used for values nested in a map, as user data is carried.
    const QVariantMap mapBack = readVariant(variantObject(map)).toMap();
    EXPECT_EQ(mapBack.value("badge").value<Badge>().holder_, "Ann");
    EXPECT_EQ(mapBack.value("ignoreSsl"), QVariant(true));
}

TEST(QVariantCodec, DatabaseEnumerationsTravelByName)
{
    const QVariant gender = QVariant::fromValue(vantor::db::UserGender::Female);
    // A database enumeration is written by its name and read back to the same type id and value.
    EXPECT_EQ(variantObject(gender).toStdString(),
              "{\n        \"type\": \"vantor::db::UserGender\",\n        \"value\": \"Female\"\n    }");
    const QVariant back = readVariant(variantObject(gender));
    EXPECT_EQ(back.userType(), qMetaTypeId<vantor::db::UserGender>());
    EXPECT_EQ(back.value<vantor::db::UserGender>(), vantor::db::UserGender::Female);

    // The namespace qualifiers "vantor::db::" and "db::" are dropped, leaving the bare name.
    EXPECT_EQ(databaseEnumName("vantor::db::UserGender"), "UserGender");
    EXPECT_EQ(databaseEnumName("db::UserGender"), "UserGender");
    EXPECT_EQ(databaseEnumName("UserGender"), "UserGender");
    EXPECT_EQ(databaseEnumName("vantor::common::UserGender"), "on::UserGender");

    // A user type known to Qt that no registry and no database enumeration carries.
    EXPECT_EQ(failureOf([] { writeVariant(QVariant::fromValue(testrecords::Level::Raw)); }), "bad_function_call");
    EXPECT_EQ(failureOf([] { readVariant("{\"type\": \"testrecords::Level\", \"value\": \"Raw\"}"); }),
              "bad_function_call");
}

namespace {

QString nestedLists(int depth)
{
    // Wraps an int object in depth lists, giving depth + 1 variant objects. For example, depth 2
    // gives list, list, int.
    QString text = "{\"type\": \"int\", \"value\": 1}";
    for (int i = 0; i < depth; ++i)
        text = "{\"type\": \"QVariantList\", \"value\": [" + text + "]}";
    return text;
}

} // namespace

TEST(QVariantCodec, NestingIsLimited)
{
    // kMaxVariantNesting variant objects inside one another are read...
    QVariant value = readVariant(nestedLists(kMaxVariantNesting - 1));
    int depth = 1;
    // The count starts at 1 for the innermost int and adds one for each list unwrapped, so it ends
    // at the total number of variant objects.
    while (value.type() == QVariant::List) {
        value = value.toList().value(0);
        ++depth;
    }
    EXPECT_EQ(depth, kMaxVariantNesting);
    EXPECT_EQ(value, QVariant(1));
    // ... one more is refused with a clear error, and the counter is back to zero after it.
    EXPECT_EQ(failureOf([] { readVariant(nestedLists(kMaxVariantNesting)); }), "QVariant nesting deeper than 64 levels");
    // A shallow read still works after the failed deep one. Without the counter reset, later reads
    // would fail too.
    EXPECT_EQ(readVariant(nestedLists(3)).toList().size(), 1);
}

TEST(QVariantCodec, WritingKeepsToTheReadingLimit)
{
    // Builds depth variants in all, wrapping the int alternately in a list and a map. For example,
    // depth 3 gives map(list(int)).
    auto nested = [](int depth) {
        QVariant value(1);
        for (int i = 1; i < depth; ++i)
            value = i % 2 ? QVariant(QVariantList{value}) : QVariant(QVariantMap{{"k", value}});
        return value;
    };
    // As deep as the reader takes: written and read back.
    const QString text = writeVariant(nested(kMaxVariantNesting));
    // The variant is cut out of the text, read back and written again, and must give the same
    // text.
    EXPECT_EQ(writeVariant(readVariant(text.mid(QStringLiteral("{\n    \"v\": ").size()).chopped(2))), text);
    // One more: refused with the reader's error, and the counter is back to zero after it.
    EXPECT_EQ(failureOf([&] { writeVariant(nested(kMaxVariantNesting + 1)); }), "QVariant nesting deeper than 64 levels");
    // The limit counts the whole nesting, so a map around a variant already at the limit is
    // refused.
    EXPECT_EQ(failureOf([&] { writeVariant(QVariantMap{{"a", nested(kMaxVariantNesting)}}); }),
              "QVariant nesting deeper than 64 levels");
    // A shallow write succeeds after the failures, so the counter was reset.
    EXPECT_NO_THROW(writeVariant(nested(3)));
}
