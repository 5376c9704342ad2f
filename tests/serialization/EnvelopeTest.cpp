// Reply envelopes: the typed writer and readers, and the host's data-less writer.
#include "tests/serialization/TestRecords.h"

#include <gtest/gtest.h>

using namespace vexo::serialization;
using vantor::common::MessageEnvelope;

namespace {

// Runs the action and returns the what() text of any std::exception it throws, or "no failure" if
// it returns normally, so a test can compare failure messages with EXPECT_EQ. An exception not
// derived from std::exception is not caught here.
std::string failureOf(std::function<void()> const& action)
{
    try {
        action();
    } catch (std::exception const& e) {
        return e.what();
    }
    return "no failure";
}

// A configuration-like record: a map of typed values.
struct Settings
{
    // Written under the key "userData", and each map value is written as a type/value object, as
    // the expected text below shows.
    QMap<QString, QVariant> userData_;

    template <class Archive>
    void serialize(Archive& archive)
    {
        // One templated function serves writing and reading, because the archive type decides the
        // direction.
        SerializableData::setupSerialization(archive, {VEXO_FIELD(Archive, userData_)});
    }
};

} // namespace

TEST(Envelope, WrittenTexts)
{
    // With code 0 the data is written and the message is left out, even when one is given (next
    // line).
    EXPECT_EQ(serializeToEnvelope(true, 0, QString()).toStdString(), "{\n    \"code\": 0,\n    \"data\": true\n}");
    EXPECT_EQ(serializeToEnvelope(true, 0, QString("ignored")).toStdString(), "{\n    \"code\": 0,\n    \"data\": true\n}");
    // With a non-zero code it is the other way round: the message is written with its quotes
    // escaped, and the data is left out.
    EXPECT_EQ(serializeToEnvelope(true, 404, QString("Not \"here\"")).toStdString(),
              "{\n    \"code\": 404,\n    \"message\": \"Not \\\"here\\\"\"\n}");

    Settings settings;
    settings.userData_["ignoreSsl"] = true;
    // A record with one bool entry nests three objects deep: data holds userData, which holds
    // ignoreSsl, which holds the variant's type and value.
    EXPECT_EQ(serializeToEnvelope(settings, 0, QString()).toStdString(),
              "{\n"
              "    \"code\": 0,\n"
              "    \"data\": {\n"
              "        \"userData\": {\n"
              "            \"ignoreSsl\": {\n"
              "                \"type\": \"bool\",\n"
              "                \"value\": true\n"
              "            }\n"
              "        }\n"
              "    }\n"
              "}");

    // The host's writer of envelopes without data.
    EXPECT_EQ(serializeToEnvelope(0, QString()).toStdString(), "{\n    \"code\": 0\n}");
    // The two-argument writer has no data, so code 0 leaves only the code member.
    EXPECT_EQ(serializeToEnvelope(0, QString("not written")).toStdString(), "{\n    \"code\": 0\n}");
    EXPECT_EQ(serializeToEnvelope(-3, QString::fromUtf8("Hiba: ő")).toStdString(),
              "{\n    \"code\": -3,\n    \"message\": \"Hiba: ő\"\n}");
}

TEST(Envelope, EveryReaderReadsTheHostsEnvelopes)
{
    // One error envelope without data is read through readers of three data types; each must
    // accept the missing data member.
    const QString error = serializeToEnvelope(17, QString("Bad request"));
    const MessageEnvelope<void> plain = deserializeFromEnvelope<void>(error);
    EXPECT_EQ(plain.code, 17);
    EXPECT_EQ(plain.message, "Bad request");
    // An absent bool data member stays false.
    const MessageEnvelope<bool> flag = deserializeFromEnvelope<bool>(error);
    EXPECT_EQ(flag.code, 17);
    EXPECT_EQ(flag.message, "Bad request");
    EXPECT_FALSE(flag.data);
    // An absent record data member stays default-constructed, here an empty map.
    const MessageEnvelope<Settings> settings = deserializeFromEnvelope<Settings>(error);
    EXPECT_EQ(settings.code, 17);
    EXPECT_TRUE(settings.data.userData_.isEmpty());

    const MessageEnvelope<void> done = deserializeFromEnvelope<void>(serializeToEnvelope(0, QString()));
    EXPECT_EQ(done.code, 0);
    // An absent message gives a null QString, not just an empty one.
    EXPECT_TRUE(done.message.isNull());
}

TEST(Envelope, ReadingTakesWhatTheTextHolds)
{
    EXPECT_TRUE(deserializeFromEnvelope<bool>(serializeToEnvelope(true, 0, QString())).data);

    // Member order does not matter, and unknown members such as "extra" are skipped.
    const MessageEnvelope<bool> reordered = deserializeFromEnvelope<bool>("{\"data\": true, \"extra\": [1], \"code\": 0}");
    EXPECT_EQ(reordered.code, 0);
    EXPECT_TRUE(reordered.data);

    // Message and data are each read whenever they are present, whatever the code is, so data is
    // also read when the code is 3.
    const MessageEnvelope<bool> both = deserializeFromEnvelope<bool>("{\"code\": 0, \"message\": \"kept\"}");
    EXPECT_EQ(both.message, "kept");
    EXPECT_FALSE(both.data);
    EXPECT_TRUE(deserializeFromEnvelope<bool>("{\"code\": 3, \"data\": true}").data);

    // A missing code member reads as 0.
    const MessageEnvelope<bool> noCode = deserializeFromEnvelope<bool>("{\"message\": \"m\"}");
    EXPECT_EQ(noCode.code, 0);
    // An array root does not throw; nothing is read, so code stays 0 and message stays empty. A
    // bare scalar root does throw, as the Failures test shows.
    const MessageEnvelope<void> array = deserializeFromEnvelope<void>("[{\"code\": 5}]");
    EXPECT_EQ(array.code, 0);
    EXPECT_TRUE(array.message.isEmpty());

    const MessageEnvelope<Settings> empty = deserializeFromEnvelope<Settings>("{\"code\": 0}");
    EXPECT_EQ(empty.code, 0);
    EXPECT_TRUE(empty.data.userData_.isEmpty());
    const MessageEnvelope<Settings> full = deserializeFromEnvelope<Settings>(
        "{\"code\": 0, \"data\": {\"userData\": {\"ignoreSsl\": {\"type\": \"bool\", \"value\": true}}}}");
    EXPECT_EQ(full.data.userData_.value("ignoreSsl"), QVariant(true));
}

TEST(Envelope, Failures)
{
    // Reader failures surface as exceptions carrying RapidJSON's assertion text. Malformed text,
    // empty text and a non-object, non-array root all fail on IsObject().
    const char* kIsObject = "rapidjson internal assertion failure: IsObject()";
    EXPECT_EQ(failureOf([] { deserializeFromEnvelope<void>("<html>"); }), kIsObject);
    EXPECT_EQ(failureOf([] { deserializeFromEnvelope<void>(""); }), kIsObject);
    EXPECT_EQ(failureOf([] { deserializeFromEnvelope<bool>("true"); }), kIsObject);
    // Members are not converted between kinds: a string code fails the int check, a numeric
    // message fails IsString(), and data 1 for a bool fails IsBool().
    EXPECT_EQ(failureOf([] { deserializeFromEnvelope<void>("{\"code\": \"0\"}"); }),
              "rapidjson internal assertion failure: data_.f.flags & kIntFlag");
    EXPECT_EQ(failureOf([] { deserializeFromEnvelope<void>("{\"code\": 1, \"message\": 2}"); }),
              "rapidjson internal assertion failure: IsString()");
    EXPECT_EQ(failureOf([] { deserializeFromEnvelope<bool>("{\"code\": 0, \"data\": 1}"); }),
              "rapidjson internal assertion failure: IsBool()");
    // A kind mismatch inside the data record fails the same way, here with a non-object where a
    // map is expected.
    EXPECT_EQ(failureOf([] { deserializeFromEnvelope<Settings>("{\"code\": 0, \"data\": {\"userData\": 1}}"); }),
              kIsObject);
}
