#pragma once

#include "registry/enums/SMTPEncryptionType.h"
#include "registry/enums/SMTPSSLTolerance.h"
#include "registry/records/RecordHandlers.h"

#include <QString>

namespace vantor {
namespace common {

// The settings of a connection to an SMTP mail server. The record carries the
// password as the text it holds (the host's mail settings need it to log in);
// it is never to be logged or shown, so the record offers no text form of its
// own besides its JSON.
struct SMTPConnection
{
    QString host_;
    int port_ = 0;
    SMTPEncryptionType encryptionType_ = SMTPEncryptionType::Unencrypted;
    SMTPSSLTolerance sslTolerance_ = SMTPSSLTolerance::Strict;
    QString username_;
    QString password_;
    QString senderAddress_;
    QString senderName_;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, host_),
            VEXO_FIELD(Archive, port_),
            VEXO_FIELD(Archive, encryptionType_),
            VEXO_FIELD(Archive, sslTolerance_),
            VEXO_FIELD(Archive, username_),
            VEXO_FIELD(Archive, password_),
            VEXO_FIELD(Archive, senderAddress_),
            VEXO_FIELD(Archive, senderName_)});
    }
};

} // namespace common
} // namespace vantor

VANTOR_REGISTER_RECORD(vantor, common, SMTPConnection)
