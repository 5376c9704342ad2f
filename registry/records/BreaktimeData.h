#pragma once

#include "registry/records/RecordHandlers.h"

namespace vantor {
namespace common {

// The break time of one break kind in a day: the kind's id, the break time,
// whether the break is paid, and its paid, unauthorized and authorized shares.
// The value type of the per-kind map "breaktimeByType", which is read by
// cereal::internal::load_flat (decimal member names as keys, a repeated key
// kept as a further entry).
struct BreaktimeData
{
    int breaktimeId_ = 0;
    int breaktime_ = 0;
    bool isPaidBreak_ = false;
    int paidBreaktime_ = 0;
    int unauthorizedBreaktime_ = 0;
    int authorizedBreaktime_ = 0;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, breaktimeId_),
            VEXO_FIELD(Archive, breaktime_),
            VEXO_FIELD(Archive, isPaidBreak_),
            VEXO_FIELD(Archive, paidBreaktime_),
            VEXO_FIELD(Archive, unauthorizedBreaktime_),
            VEXO_FIELD(Archive, authorizedBreaktime_)});
    }
};

} // namespace common
} // namespace vantor

VANTOR_REGISTER_RECORD(vantor, common, BreaktimeData)
