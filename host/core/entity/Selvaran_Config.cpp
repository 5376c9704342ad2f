/*
 * Stores the configuration's default access group as a link carrying a copy of the given relation.
 */
#include "host/core/entity/Selvaran_Config.h"

namespace vantor {
namespace db {

void Selvaran_Config::setAccessGroup(std::shared_ptr<AccessGroup> group, Selvaran_ConfigAccessGroupRelation const& relation)
{
    // true: Selvaran_Config is this relation's first end.
    setRelated(Selvaran_ConfigAccessGroupRelation::staticRelationType, true, std::move(group),
               std::make_shared<Selvaran_ConfigAccessGroupRelation>(relation));
}

} // namespace db
} // namespace vantor
