#pragma once

#include "registry/records/RecordHandlers.h"

#include <QDateTime>
#include <QString>

namespace vantor {
namespace common {

// The data that initialises a worktime terminal: a password hash, a time and an
// authentication token. The record carries the hash and the token as plain text,
// as the terminal expects them; both are secrets and never to be logged or shown.
struct TerminalInitializationData
{
    QString passwordHash_;
    QDateTime time_;
    QString authToken_;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, passwordHash_),
            VEXO_FIELD(Archive, time_),
            VEXO_FIELD(Archive, authToken_)});
    }
};

} // namespace common
} // namespace vantor

VANTOR_REGISTER_RECORD(vantor, common, TerminalInitializationData)
