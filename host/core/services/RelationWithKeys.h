#pragma once

#include "host/core/entity/Relation.h"
#include "host/core/services/ICloneable.h"

#include <QtGlobal>

#include <memory>

namespace cereal {
class JSONOutputArchive;
class JSONInputArchive;
} // namespace cereal

namespace vantor {
namespace common {

// One relation of a change set with the ids of its two ends (first, second) and, for a
// changed relation, its earlier state (owned; replacing it destroys the one held).
struct RelationWithKeys : public ICloneable<RelationWithKeys> {
    RelationWithKeys() = default;
    RelationWithKeys(std::shared_ptr<db::Relation> relation, int firstId, int secondId);
    RelationWithKeys(RelationWithKeys const& other);
    RelationWithKeys(RelationWithKeys&& other) noexcept = default;
    RelationWithKeys& operator=(RelationWithKeys const& other);
    RelationWithKeys& operator=(RelationWithKeys&& other) noexcept = default;
    ~RelationWithKeys() override = default;

    void setOldRelation(RelationWithKeys const& old);
    void setOldRelation(std::unique_ptr<RelationWithKeys> old);
    RelationWithKeys const* getOldRelation() const { return oldRel.get(); }

    std::shared_ptr<RelationWithKeys> clone() const override;

    // How many earlier states a relation object may nest when written or read; a
    // deeper one fails with cereal::Exception instead of exhausting the stack.
    static constexpr int kMaxOldRelationDepth = 64;

    // The relation object of a change set, inside the node the caller opened:
    //   {"rel": <relation frame>, "fId": n, "sId": m, "oldRel": {...}}
    // "oldRel" only when there is an earlier state. Reading takes the four members in
    // any order (a repeated one again) and stops, without error, at the first member
    // of another name; what the text leaves out keeps its default.
    void save(cereal::JSONOutputArchive& archive) const;
    void load(cereal::JSONInputArchive& archive);

    // Equal ends, equal relation values (both null or equal), equal earlier states.
    bool operator==(RelationWithKeys const& other) const;
    bool operator!=(RelationWithKeys const& other) const { return !(*this == other); }

    std::shared_ptr<db::Relation> rel;
    int fId = 0;
    int sId = 0;
    std::unique_ptr<RelationWithKeys> oldRel;
};

// Qt's hash-combine of the two ids: records that compare equal hash equal.
uint qHash(RelationWithKeys const& relation, uint seed = 0);

} // namespace common
} // namespace vantor
