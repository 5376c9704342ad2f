/*
 * Runs the readers for outside texts on one fuzz input each: records chosen by a first-line
 * selector, a variant with a write-and-read-back check, change sets, and reply envelopes.
 * refusedOrRead lets a std::exception count as a refusal. Only readVariant aborts, when its own
 * written text does not read back.
 */
#include "fuzz/JsonReaders.h"

#include "common/SelvaranWorkerData.h"
#include "registry/contract/FilterEntityChanges.h"
#include "common/SelvaranAPIService_DoHfeHealthCheck.h"
#include "common/SelvaranAPIService_SaveConfig.h"
#include "common/SelvaranAPIService_WorkerDataProxy.h"
#include "common/UserDataResponse.h"
#include "host/core/serialization/DTOSerializers.h"
#include "host/core/serialization/EnumSerializers.h"
#include "serialization/Envelope.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace vexo {
namespace serialization {
namespace fuzz {

namespace {

QString textOf(std::string const& text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

// Only std::exception is caught; any other thrown type escapes and ends the run as a finding.
template <typename Action>
void refusedOrRead(Action const& action)
{
    try {
        action();
    } catch (std::exception const&) {
    }
}

void readRegistered(std::string const& typeName, std::string const& text)
{
    VariantDeserializer reader;
    // DTO records are looked up before enumerations, so a name in both is read as a record; a name
    // in neither is not read at all.
    const auto record = DTOSerializers::qdeserializers.find(typeName);
    if (record != DTOSerializers::qdeserializers.end()) {
        reader = record->second;
    } else {
        const auto enumeration = EnumSerializers::qdeserializers.find(typeName);
        if (enumeration == EnumSerializers::qdeserializers.end())
            return;
        reader = enumeration->second;
    }
    // The text is opened with "value" as its root name, and the reader is asked for that same
    // name.
    InputDocument document(QByteArray(text.data(), int(text.size())), "value");
    QVariant value;
    reader(document.archive(), value, OptionalName("value"));
}

} // namespace

void readRecord(std::string const& input)
{
    const auto lineEnd = input.find('\n');
    // Example: "SaveConfig\n{...}" reads "{...}" as SaveConfig arguments; an input with no line
    // break is all read as worker records.
    const std::string selector = lineEnd == std::string::npos ? "WorkerData" : input.substr(0, lineEnd);
    const std::string text = lineEnd == std::string::npos ? input : input.substr(lineEnd + 1);
    refusedOrRead([&] {
        if (selector == "WorkerData")
            deserializeDirectly<QList<vantor::backend::SelvaranWorkerData>>(textOf(text));
        else if (selector == "WorkerDataProxy")
            deserializeDirectly<vantor::common::SelvaranAPIService_WorkerDataProxy::Args>(textOf(text));
        else if (selector == "SaveConfig")
            deserializeDirectly<vantor::common::SelvaranAPIService_SaveConfig::Args>(textOf(text));
        else if (selector == "DoHfeHealthCheck")
            deserializeDirectly<vantor::common::SelvaranAPIService_DoHfeHealthCheck::Args>(textOf(text));
        else
            readRegistered(selector, text);
    });
}

void readVariant(std::string const& input)
{
    QVariant value;
    try {
        // Reading and writing failures return quietly; only the third step, reading back what was
        // written, can abort, and it prints the written text so a finding can be reproduced.
        InputDocument document(input);
        loadVariant(document.archive(), value);
    } catch (std::exception const&) {
        return;
    }
    QString written;
    try {
        written = serialize(value, "v");
    } catch (std::exception const&) {
        return; // a value the reader took that the writer refuses (non-carried payloads)
    }
    try {
        deserialize<QVariant>(written, "v");
    } catch (std::exception const& e) {
        std::fprintf(stderr, "written variant does not read back: %s\n%s\n", e.what(), written.toUtf8().constData());
        std::abort();
    }
}

void readChangeSet(std::string const& input)
{
    // The same input is read as both types; a refusal by the first does not stop the second.
    refusedOrRead([&] { deserializeDirectly<vantor::common::UserDataResponse>(textOf(input)); });
    refusedOrRead([&] { deserializeDirectly<vantor::common::FilterEntityChanges>(textOf(input)); });
}

void readEnvelope(std::string const& input)
{
    const QString text = textOf(input);
    refusedOrRead([&] { deserializeFromEnvelope<void>(text); });
    refusedOrRead([&] { deserializeFromEnvelope<bool>(text); });
    refusedOrRead([&] {
        InputDocument document(text.toUtf8());
        vantor::common::MessageEnvelope<vantor::common::UserDataResponse> envelope;
        // serialize on an input document's archive reads the text into the envelope.
        envelope.serialize(document.archive());
    });
}

} // namespace fuzz
} // namespace serialization
} // namespace vexo
