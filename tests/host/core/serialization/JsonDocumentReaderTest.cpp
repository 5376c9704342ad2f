// The reader of JSON from outside: what has no repeated name reads as Qt reads it; an
// object that names a member twice is refused (Qt would keep the last and lose the
// memory of an array or object it drops); a text nested deeper than Qt reads is refused
// by Qt where it stops, and names that collide under Qt's hash are told apart.
#include "host/core/serialization/JsonDocumentReader.h"
#include "tests/host/core/serialization/support/HostileJson.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>

using vexo::serialization::JsonDocumentReader;
using vexo::serialization::testing::HostileJson;

namespace {

struct ReaderCase
{
    const char* name;
    QByteArray text;
    int repeatedAt; // -1: none
};

// An object of these names (as they stand in the text), each with the value 0; the
// repeat expected is where the name at `repeat` begins (-1: none).
ReaderCase objectCase(const char* name, std::vector<QByteArray> const& names, int repeat)
{
    ReaderCase c{name, "{", -1};
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i)
            c.text += ',';
        if (static_cast<int>(i) == repeat)
            c.repeatedAt = c.text.size();
        c.text += '"' + names[i] + "\":0";
    }
    c.text += '}';
    return c;
}

TEST(JsonDocumentReader, RefusesRepeatedNamesAndReadsTheRestAsQtDoes)
{
    const QByteArray common(4000, 'a');
    const QByteArray eAcute = "\xc3\xa9", grinning = "\xf0\x9f\x98\x80";
    std::vector<ReaderCase> cases = {
        {"plain", R"({"a":1,"b":{"c":[1,{"d":2}]}})", -1},
        {"one name in different objects", R"([{"a":1},{"a":{"a":2}}])", -1},
        {"a value equal to a name", R"({"a":"a","b":"a"})", -1},
        {"quotes, braces and commas inside strings", R"({"a":"},\"{\"a\":","b":"\\","c":"[,"})", -1},
        {"names that differ after an escape", R"({"a\"b":1,"a\\b":2,"a":3})", -1},
        {"repeated, the first an object", R"({"a":{"b":1},"a":2})", 13},
        {"repeated, the first an array", R"({"a":[1],"a":2})", 9},
        {"repeated scalars", R"({"a":1,"b":2,"a":3})", 13},
        {"repeated inside an array", R"([1,{"x":{},"y":1,"x":[]}])", 17},
        {"repeated deep down", R"({"a":{"b":{"c":1,"c":2}}})", 17},
        {"repeated through an escape", R"({"a":{},"\u0061":1})", 8},
        {"repeated through an escaped solidus", R"({"/":{},"\/":1})", 8},
        {"repeated through UTF-8 and an escape", "{\"\xc3\xa9\":{},\"\\u00e9\":1}", 9},
        {"repeated through a pair of surrogates", "{\"\\ud83d\\ude00\":{},\"\xf0\x9f\x98\x80\":1}", 19},
        {"repeated through an escape JSON does not have (Qt takes the byte)", R"({"\x":{},"x":1})", 9},
        {"repeated empty names", R"({"":[],"":1})", 7},
        {"repeated before the text goes wrong", R"([{"a":{},"a":1}, x])", 9},
        {"a byte-order mark leading a name is part of it", "{\"\xef\xbb\xbf" "a\":{},\"a\":1}", -1},
        {"names that differ after a long common part", R"({"aaaaaaaaaaaaaaaab":1,"aaaaaaaaaaaaaaaa":2})", -1},
        {"repeated after a closed object with names", R"({"a":{"b":1,"c":2},"d":[{"e":1}],"a":1})", 33},
        {"repeated in an outer object after an inner one with a later repeat",
         R"({"a":0,"a":{"b":1,"b":2}})", 7},
        {"an outer object's name repeated only inside an inner one", R"({"a":{"a":1,"a":2}})", 12},
        // Names past ASCII, written as UTF-8 or as escapes, after a long common part.
        objectCase("repeated through UTF-8 and an escape after a long common part",
                   {common + eAcute, common + "\\u00e9"}, 1),
        objectCase("repeated through an escaped ASCII letter after a character past ASCII",
                   {eAcute + common + "A", eAcute + common + "\\u0041"}, 1),
        objectCase("differing only in the last character, both past ASCII",
                   {common + eAcute, common + "\xc3\xa8", common + "\\u00e8x"}, -1),
        objectCase("differing only in the last character, one of them ASCII",
                   {common + eAcute, common + "e", common + "\\u0066", common + "\\u00e9e"}, -1),
        objectCase("repeated among names of every kind", {common + eAcute + "x", common + "\\u00e9", common + "e",
                                                          common + "\\ud83d", common + eAcute, common + "\\u0065"},
                   4),
        objectCase("repeated through a pair of surrogates after a long common part",
                   {common + "\\ud83d\\ude00", common + "\\ud83d\\ude01", common + grinning}, 2),
        objectCase("pairs of surrogates differing in the low half", {common + "\\ud83d\\ude01", common + grinning}, -1),
        objectCase("surrogates out of order are no pair", {"\\ude00\\ud83d", grinning, "\\ude00", "\\ud83d"}, -1),
        objectCase("repeated lone surrogates",
                   {"\\ud83d", "\\udc00", common + "\\ud83d" + eAcute, common + "\\ud83d\\u00e9"}, 3),
        objectCase("repeated through a lone half before a pair", {"\\ud83d" + grinning, "\\ud83d\\ud83d\\ude00"}, 1),
        // Qt takes an escaped byte past ASCII as a negative character: U+D7BF and a lone
        // low surrogate.
        objectCase("repeated through an escaped byte past ASCII", {"\\\xff", "\\uD7BF\\uDFFF"}, 1),
        objectCase("repeated through UTF-8 before a lone half", {"\xed\x9e\xbf\\udfff", "\\\xff"}, 1),
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JsonDocumentReader::repeatedName(c.text), c.repeatedAt);
        QJsonParseError ours;
        const QJsonDocument read = JsonDocumentReader::read(c.text, &ours);
        if (c.repeatedAt < 0) {
            QJsonParseError qts;
            EXPECT_EQ(read, QJsonDocument::fromJson(c.text, &qts));
            EXPECT_EQ(ours.error, qts.error);
            EXPECT_EQ(ours.error, QJsonParseError::NoError);
        } else {
            EXPECT_TRUE(read.isNull());
            EXPECT_EQ(ours.error, QJsonParseError::IllegalValue);
            EXPECT_EQ(ours.offset, c.repeatedAt);
        }
    }
}

// Text that is no JSON is refused by Qt's reader, as before; the scan for names stops
// where the text can no longer be read (an unended string, a bad escape in a name).
TEST(JsonDocumentReader, MalformedTextIsRefusedAsQtRefusesIt)
{
    const QByteArray texts[] = {
        "",
        "{",
        R"({"a":1,)",
        R"({"a":"unended)",
        R"({"\u00g1":1})",
        R"(]{"a":{},"a":1})",
        R"({"a":1}})",
        "{\"a\":1,\"b\\",
        // Bytes that are no UTF-8 in names that would otherwise be alike.
        "{\"\xff\":{},\"\xfe\":1}",
        "{\"\xc0\xaf\":{},\"\xc0\xaf\":1}",
        "{\"\xed\xa0\x80\":{},\"\xed\xa0\x80\":1}",
        "{\"a\xc3\":{},\"a\xc3\":1}",
    };
    for (QByteArray const& text : texts) {
        SCOPED_TRACE(text.toStdString());
        QJsonParseError ours;
        QJsonParseError qts;
        const QJsonDocument read = JsonDocumentReader::read(text, &ours);
        EXPECT_EQ(read, QJsonDocument::fromJson(text, &qts));
        EXPECT_NE(ours.error, QJsonParseError::NoError);
        EXPECT_EQ(ours.error, qts.error);
        EXPECT_EQ(ours.offset, qts.offset);
    }
    // Without a place for the error, a refused text reads as an empty document.
    EXPECT_TRUE(JsonDocumentReader::read(R"({"a":1,"a":2})").isNull());
}

// Qt reads 1,024 levels of arrays and objects and refuses the text at the opening
// bracket of the next: the reader reads no deeper and lets Qt refuse it, so the error
// and its offset are Qt's own.
TEST(JsonDocumentReader, NestingPastQtsLimitIsRefusedWhereQtRefusesIt)
{
    struct NestingCase
    {
        const char* name;
        QByteArray text;
        QJsonParseError::ParseError error;
    };
    std::vector<NestingCase> cases;
    const std::pair<const char*, HostileJson::Nesting> kinds[] = {
        {"arrays", HostileJson::Nesting::Arrays},
        {"objects", HostileJson::Nesting::Objects},
        {"mixed", HostileJson::Nesting::Mixed},
    };
    for (auto const& kind : kinds) {
        cases.push_back({kind.first, HostileJson::nested(1024, kind.second), QJsonParseError::NoError});
        cases.push_back({kind.first, HostileJson::nested(1025, kind.second), QJsonParseError::DeepNesting});
        cases.push_back({kind.first, HostileJson::nested(100000, kind.second), QJsonParseError::DeepNesting});
    }
    const QByteArray in1023 = QByteArray(1023, '['), out1023 = QByteArray(1023, ']');
    cases.push_back({"names past the limit, repeated", QByteArray(1024, '[') + R"({"a":0,"a":1})" + QByteArray(1024, ']'),
                     QJsonParseError::DeepNesting});
    cases.push_back({"unended past the limit", QByteArray(1025, '['), QJsonParseError::DeepNesting});
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.text.size()) + " bytes");
        QJsonParseError ours;
        QJsonParseError qts;
        const QJsonDocument read = JsonDocumentReader::read(c.text, &ours);
        const QJsonDocument expected = QJsonDocument::fromJson(c.text, &qts);
        EXPECT_EQ(qts.error, c.error);
        EXPECT_EQ(ours.error, qts.error);
        EXPECT_EQ(ours.offset, qts.offset);
        EXPECT_EQ(read, expected);
    }

    // Repeated names are found down to the deepest level Qt reads, and in the objects
    // still open where the scan stops.
    EXPECT_EQ(JsonDocumentReader::repeatedName(in1023 + R"({"a":0,"a":1})" + out1023), 1023 + 7);
    QJsonParseError deepest;
    EXPECT_TRUE(JsonDocumentReader::read(in1023 + R"({"a":0,"a":1})" + out1023, &deepest).isNull());
    EXPECT_EQ(deepest.error, QJsonParseError::IllegalValue);
    EXPECT_EQ(deepest.offset, 1023 + 7);
    EXPECT_EQ(JsonDocumentReader::repeatedName(R"({"a":0,"a":)" + HostileJson::nested(5000, HostileJson::Nesting::Mixed) +
                                               "}"),
              7);
}

// Names that all hash alike under Qt's string hash (a QSet of them is one long chain):
// an object of many of them is read as Qt reads it, and one that repeats a name is
// refused at the repeat.
TEST(JsonDocumentReader, NamesThatCollideUnderQtsHashAreToldApart)
{
    const QStringList names = HostileJson::collidingNames(40000);
    ASSERT_EQ(names.size(), 40000);
    QStringList sorted = names;
    sorted.sort();
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "the fixture's names repeat";
    const uint seed = static_cast<uint>(qGlobalQHashSeed());
    int alike = 0;
    for (QString const& name : names)
        alike += qHash(name, seed) == qHash(names.front(), seed) ? 1 : 0;
    EXPECT_EQ(alike, names.size()) << "the fixture's names do not collide";

    const QByteArray distinct = HostileJson::objectOf(names);
    QJsonParseError ours;
    const QJsonDocument read = JsonDocumentReader::read(distinct, &ours);
    EXPECT_EQ(ours.error, QJsonParseError::NoError);
    EXPECT_EQ(read.object().size(), names.size());
    EXPECT_EQ(read, QJsonDocument::fromJson(distinct));

    for (int at : {30000, 40000}) {
        SCOPED_TRACE(at);
        QStringList repeating = names;
        repeating.insert(at, names[at == 40000 ? 39999 : 123]);
        const QByteArray text = HostileJson::objectOf(repeating);
        const int offset = HostileJson::nameOffset(repeating, at);
        ASSERT_EQ(text.at(offset), '"');
        EXPECT_EQ(JsonDocumentReader::repeatedName(text), offset);
        EXPECT_TRUE(JsonDocumentReader::read(text, &ours).isNull());
        EXPECT_EQ(ours.error, QJsonParseError::IllegalValue);
        EXPECT_EQ(ours.offset, offset);
    }
}

} // namespace
