#pragma once

// cereal's JSON archive comes before any RapidJSON header.
#include "serialization/Serialization.h"

#include "host/core/db/EntityType.h"
#include "host/core/services/DataSet.h"
#include "host/core/services/RelationWithKeys.h"
#include "registry/enums/RelationChange.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QSet>

#include <memory>

namespace vantor {
namespace common {

// A filter of the host's change vocabulary: a data set, the ids of deleted entities
// per entity type, and the changed relations per kind of change.
//
// JSON: {"dataset": <shared-pointer frame of a data set>,
//        "deletedEntities": {"<entity type name>": [id, ...], ...},
//        "relationChanges": {"<change flags, e.g. Linked|HistoricChanged>": [<relation>, ...], ...}}
// Keys are written in ascending numeric order; a key read twice is held twice.
struct FilterEntityChanges {
    std::shared_ptr<DataSet> dataset_;
    QMap<db::EntityType, QSet<int>> deletedEntities_;
    QMap<RelationChange, QList<RelationWithKeys>> relationChanges_;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, dataset_),
            VEXO_FIELD(Archive, deletedEntities_),
            VEXO_FIELD(Archive, relationChanges_)});
    }
};

} // namespace common
} // namespace vantor

Q_DECLARE_METATYPE(vantor::common::FilterEntityChanges)
