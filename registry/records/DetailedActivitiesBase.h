#pragma once

#include "registry/records/DetailedActivity.h"
#include "registry/records/RecordHandlers.h"

#include <QList>

namespace vantor {
namespace common {

// The detailed activities of a user: those shown and the hidden ones.
struct DetailedActivitiesBase
{
    QList<DetailedActivity> activities_;
    QList<DetailedActivity> hiddenActivities_;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, activities_),
            VEXO_FIELD(Archive, hiddenActivities_)});
    }
};

} // namespace common
} // namespace vantor

VANTOR_REGISTER_RECORD(vantor, common, DetailedActivitiesBase)
