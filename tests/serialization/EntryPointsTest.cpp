// The top-level entry points: named and direct placement, exact texts, errors.
#include "tests/serialization/TestRecords.h"

#include <gtest/gtest.h>

using namespace vexo::serialization;
using testrecords::HealthCheckArgs;
using testrecords::NoMembers;
using testrecords::Worker;

namespace {

// Returns the what() text of a std::exception thrown by action, or "no failure" if nothing is
// thrown.
std::string failureOf(std::function<void()> const& action)
{
    try {
        action();
    } catch (std::exception const& e) {
        return e.what();
    }
    return "no failure";
}

// A record with a nested empty record and an optional member, used to see how named placement
// writes both.
struct Signal
{
    QString signalName_;
    NoMembers params_;
    std::experimental::optional<QString> typeInfo_;

    template <class Archive>
    void serialize(Archive& archive)
    {
        // In JSON the member names lose their trailing underscore, as signalName_ becomes
        // signalName in the texts below.
        SerializableData::setupSerialization(
            archive, {VEXO_FIELD(Archive, signalName_), VEXO_FIELD(Archive, params_), VEXO_FIELD(Archive, typeInfo_)});
    }
};

} // namespace

TEST(EntryPoints, DirectTexts)
{
    // Direct placement writes the members at top level. A record with no members becomes an object
    // spread over two lines.
    EXPECT_EQ(serializeDirectly(HealthCheckArgs{5}).toStdString(), "{\n    \"hfeId\": 5\n}");
    EXPECT_EQ(serializeDirectly(NoMembers{}).toStdString(), "{\n}");
    EXPECT_EQ(deserializeDirectly<HealthCheckArgs>("{\n    \"hfeId\": 5\n}").hfeId_, 5);
    EXPECT_NO_THROW(deserializeDirectly<NoMembers>("{\n}"));
}

TEST(EntryPoints, NamedTexts)
{
    Signal signal;
    signal.signalName_ = "configUpdated";
    // The unset optional typeInfo is left out, and the empty params record is written inline as
    // {}.
    EXPECT_EQ(serialize(signal, "signal").toStdString(),
              "{\n    \"signal\": {\n        \"signalName\": \"configUpdated\",\n        \"params\": {}\n    }\n}");

    const QPair<QUuid, int> progress(QUuid("0f6c3a52-9b1e-4d27-a6c8-5e2b9d0a7f13"), 40);
    // A QUuid is written with braces.
    EXPECT_EQ(serialize(progress, "data").toStdString(),
              "{\n    \"data\": {\n        \"first\": \"{0f6c3a52-9b1e-4d27-a6c8-5e2b9d0a7f13}\",\n        \"second\": 40\n    }\n}");

    // An empty name falls back to value0, and the size check below pins the length of that prefix
    // at 16 characters.
    EXPECT_EQ(serialize(NoMembers{}, "").toStdString(), "{\n    \"value0\": {}\n}");
    const QString unnamed = serialize(HealthCheckArgs{1}, "");
    EXPECT_TRUE(unnamed.startsWith("{\n    \"value0\": ")) << unnamed.toStdString();
    EXPECT_EQ(QStringLiteral("{\n    \"value0\": ").size(), 16);
    EXPECT_TRUE(unnamed.endsWith("    }\n}")) << unnamed.toStdString();
}

TEST(EntryPoints, NamedReading)
{
    // When the name is repeated, the first match is read, so both signalName and typeInfo come
    // from the first signal member. Other members are skipped.
    const Signal s = deserialize<Signal>(
        "{\"other\": 1, \"signal\": {\"typeInfo\": \"t\", \"signalName\": \"a\"}, \"signal\": {\"signalName\": \"b\"}}",
        "signal");
    EXPECT_EQ(s.signalName_, "a");
    ASSERT_TRUE(s.typeInfo_);
    EXPECT_EQ(*s.typeInfo_, "t");
    // An empty name reads the first member, whatever its name.
    EXPECT_EQ(deserialize<Signal>("{\"whatever\": {\"signalName\": \"x\"}}", "").signalName_, "x");
    // A missing optional member stays unset.
    EXPECT_FALSE(deserialize<Signal>("{\"signal\": {\"signalName\": \"x\"}}", "signal").typeInfo_);

    EXPECT_EQ(deserialize<QUuid>("{\"callback\": \"{0f6c3a52-9b1e-4d27-a6c8-5e2b9d0a7f13}\"}", "callback"),
              QUuid("0f6c3a52-9b1e-4d27-a6c8-5e2b9d0a7f13"));
    // Text that is not a UUID reads as a null QUuid instead of failing.
    EXPECT_TRUE(deserialize<QUuid>("{\"callback\": \"no uuid\"}", "callback").isNull());

    const Signal written = [] {
        Signal w;
        w.signalName_ = QString::fromUtf8("szűrő ✓");
        w.typeInfo_ = QString("info");
        return w;
    }();
    const QString text = serialize(written, "signal");
    // Non-ASCII characters are written as themselves, not escaped, and read back equal.
    EXPECT_NE(text.indexOf(QString::fromUtf8("\"szűrő ✓\"")), -1);
    const Signal back = deserialize<Signal>(text, "signal");
    EXPECT_EQ(back.signalName_, written.signalName_);
    EXPECT_EQ(*back.typeInfo_, "info");
}

TEST(EntryPoints, DirectReadingStartsFromTheStartValues)
{
    // An empty object, or even an array, leaves the start values. Unlike named reading, a repeated
    // member ends with the last value, 7, and unknown members, nested or not, are skipped.
    EXPECT_EQ(deserializeDirectly<HealthCheckArgs>("{}").hfeId_, 0);
    EXPECT_EQ(deserializeDirectly<HealthCheckArgs>("[]").hfeId_, 0);
    EXPECT_EQ(deserializeDirectly<HealthCheckArgs>("{\"hfeId\": 5, \"hfeId\": 7}").hfeId_, 7);
    EXPECT_EQ(deserializeDirectly<HealthCheckArgs>("{\"x\": {\"hfeId\": 1}, \"hfeId\": 3, \"y\": [1]}").hfeId_, 3);

    // Member names match case-sensitively: TaxId is ignored and taxId is read. QString members the
    // text omits stay null, not empty.
    const Worker worker = deserializeDirectly<Worker>("{\"taxId\": \"123\", \"workerOnConstructionId\": 7, \"TaxId\": \"9\", \"comment\": \"x\"}");
    EXPECT_EQ(worker.taxId_, "123");
    EXPECT_EQ(worker.workerOnConstructionId_, 7);
    EXPECT_TRUE(worker.surname_.isNull());
    EXPECT_TRUE(worker.givenName_.isNull());
    EXPECT_TRUE(worker.employerTaxId_.isNull());
    EXPECT_TRUE(worker.hfeSerialNumber_.isNull());

    testrecords::WorkerBatch batch;
    batch.data_ = {worker, Worker{}};
    // Records inside a list round-trip, and a missing list reads as empty.
    const testrecords::WorkerBatch batchBack = deserializeDirectly<testrecords::WorkerBatch>(serializeDirectly(batch));
    ASSERT_EQ(batchBack.data_.size(), 2);
    EXPECT_EQ(batchBack.data_[0].taxId_, "123");
    EXPECT_TRUE(deserializeDirectly<testrecords::WorkerBatch>("{}").data_.isEmpty());
}

struct EntryFailureCase
{
    std::function<void()> action;
    const char* what;
};

// Malformed, truncated or non-object text fails on IsObject(). A missing name, or no member at all
// when the name is empty, has its own message. A member of the wrong type fails on the check for
// the JSON kind it expects.
TEST(EntryPoints, MalformedTextsAndWrongTypes)
{
    const char* kIsObject = "rapidjson internal assertion failure: IsObject()";
    const std::vector<EntryFailureCase> cases = {
        {[] { deserialize<Signal>("", "signal"); }, kIsObject},
        {[] { deserialize<Signal>("{\"signal\": ", "signal"); }, kIsObject},
        {[] { deserialize<Signal>("{\"signal\": {}} trailing", "signal"); }, kIsObject},
        {[] { deserialize<Signal>("5", "signal"); }, kIsObject},
        {[] { deserialize<Signal>("{\"signal\": 5}", "signal"); }, kIsObject},
        {[] { deserializeDirectly<HealthCheckArgs>("not json"); }, kIsObject},
        {[] { deserializeDirectly<HealthCheckArgs>("{\"hfeId\": 1"); }, kIsObject},
        {[] { deserializeDirectly<HealthCheckArgs>("12"); }, kIsObject},
        {[] { deserializeDirectly<HealthCheckArgs>("\"text\""); }, kIsObject},
        {[] { deserializeDirectly<HealthCheckArgs>("null"); }, kIsObject},
        {[] { deserializeDirectly<HealthCheckArgs>("true"); }, kIsObject},
        {[] { deserializeDirectly<HealthCheckArgs>(""); }, kIsObject},
        {[] { deserialize<Signal>("{\"other\": {}}", "signal"); }, "JSON Parsing failed - provided NVP (signal) not found"},
        {[] { deserialize<Signal>("{}", ""); }, "No more objects in input"},
        {[] { deserializeDirectly<HealthCheckArgs>("{\"hfeId\": \"5\"}"); },
         "rapidjson internal assertion failure: data_.f.flags & kIntFlag"},
        {[] { deserializeDirectly<Worker>("{\"workerOnConstructionId\": \"7\"}"); },
         "rapidjson internal assertion failure: data_.f.flags & kIntFlag"},
        {[] { deserialize<Signal>("{\"signal\": {\"typeInfo\": null}}", "signal"); }, "rapidjson internal assertion failure: IsString()"},
        {[] { deserialize<QUuid>("{\"callback\": 5}", "callback"); }, "rapidjson internal assertion failure: IsString()"},
    };
    // The index shows which case failed.
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(failureOf(cases[i].action), cases[i].what) << "case " << i;
}

TEST(EntryPoints, DeeplyNestedTextsAreRefusedBeforeParsing)
{
    // 200000 opening brackets nest far past the limit. The same message comes whether the text is
    // the whole input or sits inside a named member.
    const QString hostile = QString(200000, '[') + QString(200000, ']');
    EXPECT_EQ(failureOf([&] { deserializeDirectly<HealthCheckArgs>(hostile); }), "JSON nesting deeper than 512 levels");
    EXPECT_EQ(failureOf([&] { deserialize<Signal>("{\"signal\": " + hostile + "}", "signal"); }),
              "JSON nesting deeper than 512 levels");
    // Brackets inside strings do not count.
    const QString quoted = "{\"hfeId\": 2, \"note\": \"" + QString(2000, '[') + "\\\"" + QString(2000, '{') + "\"}";
    EXPECT_EQ(deserializeDirectly<HealthCheckArgs>(quoted).hfeId_, 2);
    std::string text = "[[[]]]";
    // With a limit of 3 as the third argument, three levels pass and four throw cereal::Exception.
    EXPECT_NO_THROW(prepareJsonText(text, false, 3));
    text = "[[[[]]]]";
    EXPECT_THROW(prepareJsonText(text, false, 3), cereal::Exception);
}
