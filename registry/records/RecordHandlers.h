#pragma once

// The four registry handlers of a shared data-transfer record (kinds 1 to 4): the
// record is one JSON object node whose members its own serialize (its field list)
// writes and reads. The Qt metatype id comes from the record's Q_DECLARE_METATYPE.

// cereal's JSON archives come before any RapidJSON header.
#include <cereal/archives/json.hpp>

#include "host/core/serialization/SerializerTypes.h"
#include "registry/mechanism/ObjectNodeHandlers.h"
#include "registry/mechanism/TypeRegistration.h"
#include "serialization/Serialization.h"

#include <QMetaType>
#include <QVariant>

namespace vexo {
namespace serialization {
namespace details {

// A shared record writes and reads its own members (its field list).
template <typename T>
struct OwnMembers
{
    template <class Archive>
    static void members(Archive& archive, T& record)
    {
        record.serialize(archive);
    }

    static T defaultValue() { return T{}; }
};

template <typename T>
using RecordHandlers = ObjectNodeHandlers<T, OwnMembers<T>>;

} // namespace details
} // namespace serialization
} // namespace vexo

// Declares the record's Qt metatype and registers its four handlers in
// DTOSerializers under "NS1::NS2::NAME". Use at global scope after the record.
#define VANTOR_REGISTER_RECORD(NS1, NS2, NAME)                                                     \
    Q_DECLARE_METATYPE(NS1::NS2::NAME)                                                             \
    VEXO_SERIALIZATION_REGISTER(DTOSerializers, RecordHandlers, NS1, NS2, NAME)
