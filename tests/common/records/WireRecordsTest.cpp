/*
 * Tests the JSON written and read for the Selvaran backend records. Members are written in a fixed
 * order under names without the trailing underscore, and empty texts are written as "". Readers
 * match member names exactly and skip unknown ones, and a value of the wrong JSON kind fails with
 * RapidJSON's assertion text.
 */
#include "common/SelvaranCardRead.h"
#include "common/SelvaranSelfCheck.h"
#include "common/SelvaranVisitor.h"
#include "common/SelvaranWorkerData.h"

#include <gtest/gtest.h>

using namespace vantor::backend;
using vexo::serialization::deserializeDirectly;
using vexo::serialization::serializeDirectly;

TEST(WireRecords, CardReadIsWrittenWithItsMembersInOrder)
{
    SelvaranCardRead read;
    read.dateTime_ = "2021-02-01T08:05:03.007Z";
    read.directionId_ = 1;
    read.gateSerialNumber_ = "GATE-7";
    read.pidValue_ = "42";
    // The comparison is exact, including the four-space indentation and the order dateTime,
    // directionId, gateSerialNumber, pidValue.
    EXPECT_EQ(serializeDirectly(read).toStdString(),
              "{\n"
              "    \"dateTime\": \"2021-02-01T08:05:03.007Z\",\n"
              "    \"directionId\": 1,\n"
              "    \"gateSerialNumber\": \"GATE-7\",\n"
              "    \"pidValue\": \"42\"\n"
              "}");
}

TEST(WireRecords, EmptyTextsAreWrittenAsEmptyStrings)
{
    SelvaranVisitor visitor;
    const QString text = serializeDirectly(visitor);
    // A default visitor's empty text is written as "" rather than null or being left out.
    EXPECT_TRUE(text.contains("\"identityCardNumber\": \"\"")) << text.toStdString();
    SelvaranSelfCheck check;
    check.selfCheckId_ = "17";
    // Only selfCheckId is written, even though it holds a number as text.
    EXPECT_EQ(serializeDirectly(check).toStdString(), "{\n    \"selfCheckId\": \"17\"\n}");
}

TEST(WireRecords, PostedWorkerIsReadByMemberName)
{
    struct Case
    {
        const char* text;
        QString taxId;
        int workerId;
    };
    const Case cases[] = {
        {R"({"taxId": "123", "workerOnConstructionId": 7})", "123", 7},
        {R"({"workerOnConstructionId": 7, "comment": "x", "taxId": "123"})", "123", 7},
        {R"({"TaxId": "123", "workerOnConstructionId": 7})", QString(), 7},
    };
    for (const Case& c : cases) {
        SelvaranWorkerData worker = deserializeDirectly<SelvaranWorkerData>(c.text);
        EXPECT_EQ(worker.taxId_, c.taxId) << c.text;
        EXPECT_EQ(worker.workerOnConstructionId_, c.workerId) << c.text;
        // Members absent from the text stay null, not merely empty, in every case.
        EXPECT_TRUE(worker.surname_.isNull());
        EXPECT_TRUE(worker.givenName_.isNull());
        EXPECT_TRUE(worker.employerTaxId_.isNull());
        EXPECT_TRUE(worker.hfeSerialNumber_.isNull());
    }
}

TEST(WireRecords, WrongJsonKindFailsWithTheReaderText)
{
    try {
        // A quoted number in an integer member must throw; the reader does not convert text to
        // int.
        deserializeDirectly<SelvaranWorkerData>(R"({"taxId": "123", "workerOnConstructionId": "7"})");
        FAIL() << "a quoted number must not be read as an integer";
    } catch (cereal::RapidJSONException const& e) {
        EXPECT_STREQ(e.what(), "rapidjson internal assertion failure: data_.f.flags & kIntFlag");
    }
}
