#pragma once

#include "registry/records/RecordHandlers.h"

#include <QString>

namespace vantor {
namespace common {

// A company together with an administrator group related to it, by id and name.
struct CompanyAndRelatedAdminGroup
{
    int companyId_ = 0;
    QString companyName_;
    int adminGroupId_ = 0;
    QString adminGroupName_;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, companyId_),
            VEXO_FIELD(Archive, companyName_),
            VEXO_FIELD(Archive, adminGroupId_),
            VEXO_FIELD(Archive, adminGroupName_)});
    }
};

} // namespace common
} // namespace vantor

VANTOR_REGISTER_RECORD(vantor, common, CompanyAndRelatedAdminGroup)
