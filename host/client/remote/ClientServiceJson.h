#pragma once

// cereal's JSON archive comes before any RapidJSON header, so that RapidJSON's
// assertions throw.
#include <cereal/archives/json.hpp>

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

namespace vantor {
namespace common {

class DataSet;

// The JSON texts of the remote calls of the host's client services (users, monitor,
// file store, upload queue, card numbers), written and read by both ends.
//
// A call's body is one JSON object of named arguments; its answer is an envelope
// {"code": 0, "data": ...} (errors: {"code": n, "message": text}). Byte contents
// (photos, files) travel as base64 text and are limited to maxContentBytes once
// decoded; change sets travel in their own JSON form (DataSet::save/load).
class ClientServiceJson
{
public:
    using Writer = std::function<void(cereal::JSONOutputArchive&)>;
    using Reader = std::function<void(cereal::JSONInputArchive&)>;

    // Thrown when a content exceeds maxContentBytes.
    class TooLarge : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    // The largest photo or file the calls carry (8 MiB).
    static const int maxContentBytes;

    // An object written by write (its members).
    static QString object(Writer const& write);
    // Reads the object in text; throws when the text is no JSON object or a member
    // read does not fit (cereal's exceptions, TooLarge).
    static void read(QString const& text, Reader const& read);

    // {"code": 0, "data": <what write writes inside the data object>}.
    static QString envelope(Writer const& writeData);
    // Reads an envelope: code 0 runs readData inside "data"; another code throws the
    // APIException the envelope names; an unreadable text throws RemoteException
    // ("SerializationException").
    static void readEnvelope(QByteArray const& text, Reader const& readData);

    // Members.
    static void writeBytes(cereal::JSONOutputArchive& archive, char const* name, QByteArray const& bytes);
    // Throws TooLarge beyond maxContentBytes, std::runtime_error for text that is no base64.
    static QByteArray readBytes(cereal::JSONInputArchive& archive, char const* name);
    static void writeString(cereal::JSONOutputArchive& archive, char const* name, QString const& text);
    static QString readString(cereal::JSONInputArchive& archive, char const* name);
    static void writeIds(cereal::JSONOutputArchive& archive, char const* name, QList<int> const& ids);
    static QList<int> readIds(cereal::JSONInputArchive& archive, char const* name);
    // A change set, or null.
    static void writeDataSet(cereal::JSONOutputArchive& archive, char const* name,
                             std::shared_ptr<DataSet> const& dataSet);
    static std::shared_ptr<DataSet> readDataSet(cereal::JSONInputArchive& archive, char const* name);
};

} // namespace common
} // namespace vantor
