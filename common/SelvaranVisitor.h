#pragma once

#include "serialization/Serialization.h"

#include <QMetaType>
#include <QString>

namespace vantor {
namespace backend {

// Wire record exchanged with the HFEs: announces a visitor user, posted to "/api/Visitor".
// Member names on the wire are the field names without the trailing underscore;
// the HFEs rely on them exactly as they stand.
struct SelvaranVisitor
{
    QString givenName_;
    int identificationTypeId_ = 0;
    QString identityCardNumber_;
    QString pidValue_;
    int reasonOfEntryTypeId_ = 0;
    QString surname_;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, givenName_),
            VEXO_FIELD(Archive, identificationTypeId_),
            VEXO_FIELD(Archive, identityCardNumber_),
            VEXO_FIELD(Archive, pidValue_),
            VEXO_FIELD(Archive, reasonOfEntryTypeId_),
            VEXO_FIELD(Archive, surname_)});
    }
};

} // namespace backend
} // namespace vantor

Q_DECLARE_METATYPE(vantor::backend::SelvaranVisitor)
