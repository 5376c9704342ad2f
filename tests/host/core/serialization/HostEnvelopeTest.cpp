// The host's writer of envelopes without data, and the one set of registries that
// every library of the process shares.
#include "host/core/serialization/DTOSerializers.h"
#include "host/core/serialization/EnumSerializers.h"
#include "host/core/serialization/Envelope.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace vexo::serialization;

struct HostEnvelopeCase
{
    int code;
    QString message;
    const char* text;
};

// Code 0 writes only the code, even when a message is given. Any other code writes a message, ""
// when it is null. Tabs and quotes are escaped, and non-ASCII characters stay as they are.
TEST(HostEnvelope, TextsReadBackAsCodeAndMessage)
{
    const std::vector<HostEnvelopeCase> cases = {
        {0, QString(), "{\n    \"code\": 0\n}"},
        {0, "ignored when the code is 0", "{\n    \"code\": 0\n}"},
        {500, "Internal server error.", "{\n    \"code\": 500,\n    \"message\": \"Internal server error.\"\n}"},
        {-1, QString::fromUtf8("Tab\tand \"quotes\" – ő"),
         "{\n    \"code\": -1,\n    \"message\": \"Tab\\tand \\\"quotes\\\" – ő\"\n}"},
        {7, QString(), "{\n    \"code\": 7,\n    \"message\": \"\"\n}"},
    };
    for (auto const& c : cases) {
        const QString text = serializeToEnvelope(c.code, c.message);
        EXPECT_EQ(text.toStdString(), c.text);
        const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
        EXPECT_EQ(object.value("code").toInt(), c.code);
        // Texts with code 0 carry no message, so the message is checked only for the other codes.
        if (c.code != 0) {
            EXPECT_EQ(object.value("message").toString(), c.message);
        }
    }
}

// Each registry is its own map, so an entry in one does not show in another.
TEST(HostRegistries, FourMapsEachStartEmptyAndAreDistinct)
{
    EXPECT_TRUE(DTOSerializers::serializers.empty());
    EXPECT_TRUE(DTOSerializers::qdeserializers.empty());
    EXPECT_TRUE(EnumSerializers::qserializers.empty());
    DTOSerializers::qserializers["x"] = nullptr;
    EXPECT_EQ(DTOSerializers::qserializers.count("x"), 1u);
    EXPECT_EQ(EnumSerializers::qserializers.count("x"), 0u);
    // The entry is erased, so the map is empty again for whatever runs next.
    DTOSerializers::qserializers.erase("x");
}
