/*
 * Changes the HFE's door links through setRelated, copying each given relation into a new shared
 * one.
 */
#include "host/core/entity/Selvaran_HFE.h"

namespace vantor {
namespace db {

void Selvaran_HFE::clearDoors()
{
    // Passes neither a door nor a relation, only the relation type.
    setRelated(Selvaran_HFEDoorsRelation::staticRelationType, true, nullptr, nullptr);
}

void Selvaran_HFE::addDoor(std::shared_ptr<Door> door, Selvaran_HFEDoorsRelation const& relation)
{
    setRelated(Selvaran_HFEDoorsRelation::staticRelationType, true, std::move(door),
               std::make_shared<Selvaran_HFEDoorsRelation>(relation));
}

} // namespace db
} // namespace vantor
