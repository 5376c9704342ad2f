// The JSON inputs that once went wrong (tests/regressions/json), each through the reader
// it reached and checked against what is right; then every fuzz finding kept there
// through its target's reader. Runs without a GUI application on purpose: a GUI type
// made without one aborts the process.
#include "common/SelvaranAPIService_DoHfeHealthCheck.h"
#include "common/UserDataResponse.h"
#include "fuzz/ClientServiceRequests.h"
#include "fuzz/DispatcherRequests.h"
#include "fuzz/JsonReaders.h"
#include "host/core/serialization/DTOSerializers.h"
#include "serialization/Envelope.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>

using namespace vexo::serialization;

namespace {

QString regressionsDir()
{
    return QString::fromLocal8Bit(qgetenv("SELVARAN_SOURCE_DIR")) + "/tests/regressions/json";
}

QByteArray input(QString const& name)
{
    QFile file(regressionsDir() + "/" + name);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing regression input " + name.toStdString());
    return file.readAll();
}

QVariant readVariantText(QByteArray const& text)
{
    InputDocument document(text);
    QVariant value;
    loadVariant(document.archive(), value);
    return value;
}

bool isPositiveZero(double value)
{
    return value == 0 && !std::signbit(value);
}

} // namespace

TEST(JsonRegressions, ZeroWithManyDecimals)
{
    const QByteArray text = input("number-zero-many-decimals.json");
    const QList<double> list = deserializeDirectly<QList<double>>(QString::fromUtf8(text));
    ASSERT_EQ(list.size(), 1);
    EXPECT_TRUE(isPositiveZero(list.first()));
    // An envelope whose root is an array reads nothing.
    const auto envelope = deserializeFromEnvelope<bool>(QString::fromUtf8(text));
    EXPECT_EQ(envelope.code, 0);
}

TEST(JsonRegressions, ZeroSignificandsReadAsZero)
{
    for (char const* name : {"variant-double-348-zeros.json", "variant-double-zero-significand.json",
                             "variant-double-zero-negative-exponent.json"}) {
        SCOPED_TRACE(name);
        const QVariant value = readVariantText(input(name));
        EXPECT_EQ(value.type(), QVariant::Double);
        EXPECT_TRUE(isPositiveZero(value.toDouble()));
    }
}

TEST(JsonRegressions, NumbersBeyondTheDoublesAndNonJsonTokensAreRefused)
{
    EXPECT_THROW(readVariantText(input("variant-double-overflow.json")), cereal::Exception);
    EXPECT_THROW(readVariantText(input("variant-double-nan-token.json")), cereal::Exception);
    // The bare 270-digit number is about 4e383: beyond the largest double, as a bare
    // text and as a variant's payload.
    const QByteArray number = input("variant-long-significand.json").trimmed();
    EXPECT_THROW(InputDocument{number}, cereal::Exception);
    EXPECT_THROW(readVariantText("{\"type\": \"double\", \"value\": " + number + "}"), cereal::Exception);
}

TEST(JsonRegressions, MalformedFirmwareBundleIsRefused)
{
    const auto reader = DTOSerializers::qdeserializers.find("vantor::common::TerminalFirmwareBundle");
    ASSERT_NE(reader, DTOSerializers::qdeserializers.end());
    QVariant value;
    EXPECT_THROW(
        {
            InputDocument document(input("firmware-bundle-long-number.json"), "value");
            reader->second(document.archive(), value, OptionalName("value"));
        },
        cereal::Exception);
    EXPECT_FALSE(value.isValid());
}

TEST(JsonRegressions, NullOfAGuiTypeIsRefused)
{
    const QByteArray text = input("variant-null-gui-type.json");
    try {
        readVariantText(text);
        ADD_FAILURE() << "read";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "Tried to deserialize QVariant with not supported type: QBitmap");
    }
    const QString config = "{\"userData\": {\"look\": " + QString::fromUtf8(text) + "}}";
    EXPECT_THROW(deserializeDirectly<vantor::common::UserDataResponse>(config), std::runtime_error);
}

TEST(JsonRegressions, DirectReadOfMoreThanOneValueIsRefused)
{
    const QString text = QString::fromUtf8(input("direct-not-one-value.json"));
    EXPECT_THROW(deserializeDirectly<vantor::common::SelvaranAPIService_DoHfeHealthCheck::Args>(text),
                 cereal::RapidJSONException);
    // The single value alone still reads.
    EXPECT_EQ(deserializeDirectly<vantor::common::SelvaranAPIService_DoHfeHealthCheck::Args>("{\"hfeId\": 1}").hfeId, 1);
}

// Every input, the ones above and each fuzz finding, through every reader: read or
// refused, never a crash (and no sanitizer report in a sanitizer build).
TEST(JsonRegressions, EveryInputThroughEveryReader)
{
    const std::map<QString, std::function<void(std::string const&)>> readers = {
        {"records", fuzz::readRecord},
        {"variant", fuzz::readVariant},
        {"changeset", fuzz::readChangeSet},
        {"envelope", fuzz::readEnvelope},
        {"dispatcher", fuzz::dispatchRequest},
        {"route", fuzz::routeRequest},
        {"clientservices", fuzz::clientServiceRequest},
    };
    int replayed = 0;
    auto replay = [&](QString const& path, std::function<void(std::string const&)> const& reader) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray bytes = file.readAll();
        SCOPED_TRACE(path.toStdString());
        reader(std::string(bytes.constData(), std::size_t(bytes.size())));
        ++replayed;
    };
    const QDir top(regressionsDir());
    const QStringList given = top.entryList({"*.json"}, QDir::Files);
    ASSERT_FALSE(given.isEmpty());
    for (QString const& name : given)
        for (auto const& reader : readers)
            replay(top.filePath(name), reader.second);
    for (auto const& reader : readers) {
        const QDir findings(top.filePath(reader.first));
        for (QString const& name : findings.entryList(QDir::Files))
            if (!name.startsWith('.'))
                replay(findings.filePath(name), reader.second);
    }
    EXPECT_GE(replayed, int(given.size() * readers.size()));
}
