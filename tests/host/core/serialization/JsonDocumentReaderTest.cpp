// The reader of JSON from outside: what has no repeated name reads as Qt reads it; an
// object that names a member twice is refused (Qt would keep the last and lose the
// memory of an array or object it drops).
#include "host/core/serialization/JsonDocumentReader.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using vexo::serialization::JsonDocumentReader;

namespace {

struct ReaderCase
{
    const char* name;
    QByteArray text;
    int repeatedAt; // -1: none
};

TEST(JsonDocumentReader, RefusesRepeatedNamesAndReadsTheRestAsQtDoes)
{
    const std::vector<ReaderCase> cases = {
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

} // namespace
