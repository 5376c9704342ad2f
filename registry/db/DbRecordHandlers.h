#pragma once

// The four registry handlers of a host database column record (kinds 1 to 4).
//
// The handlers know none of the record's members: they open the record's JSON
// object node and hand the record to the host's vantor::db::serialize, which
// writes or reads the members inside that node. The Qt metatype id is the
// host's, asked on every call; nothing is cached here.

// cereal's JSON archives come before any RapidJSON header.
#include <cereal/archives/json.hpp>

#include "host/core/dbtypes/ColumnTypes.h"
#include "host/core/serialization/SerializerTypes.h"
#include "registry/mechanism/ObjectNodeHandlers.h"

#include <QMetaType>
#include <QVariant>

#include <string>
#include <type_traits>

namespace vexo {
namespace serialization {
namespace details {

// A database column record: the host's vantor::db::serialize writes and reads its
// members. The default is the host's: a top-level record made from 0, a nested
// record as its default constructor makes it (which keeps the host's special
// defaults, such as a notification time of "12:00:00+00:00").
template <typename T>
struct HostColumnMembers
{
    template <class Archive>
    static void members(Archive& archive, T& record)
    {
        vantor::db::serialize(archive, record);
    }

    static T defaultValue()
    {
        if constexpr (std::is_constructible<T, int>::value)
            return T(0);
        else
            return T();
    }
};

template <typename T>
using DbRecordHandlers = ObjectNodeHandlers<T, HostColumnMembers<T>>;

} // namespace details
} // namespace serialization
} // namespace vexo
