#pragma once

#include "registry/records/RecordHandlers.h"

#include <QString>

#include <experimental/optional>

namespace vantor {
namespace common {

// A way of logging in that the host offers: its key, whether administrators and
// users may use it, whether it asks for a user name and a password (each
// written only when known), and provider data.
struct LoginProvider
{
    QString key_;
    bool supportsAdmins_ = false;
    bool supportsUsers_ = false;
    std::experimental::optional<bool> needsUserNameInput_;
    std::experimental::optional<bool> needsPasswordInput_;
    QString data_;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, key_),
            VEXO_FIELD(Archive, supportsAdmins_),
            VEXO_FIELD(Archive, supportsUsers_),
            VEXO_FIELD(Archive, needsUserNameInput_),
            VEXO_FIELD(Archive, needsPasswordInput_),
            VEXO_FIELD(Archive, data_)});
    }
};

} // namespace common
} // namespace vantor

VANTOR_REGISTER_RECORD(vantor, common, LoginProvider)
