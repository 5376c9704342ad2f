/*
 * Setters that record a related entity together with a copy of the relation's attributes, for
 * save() to store.
 */
#include "host/entity/User.h"

namespace vantor {
namespace db {

void User::setAccessGroup(std::shared_ptr<AccessGroup> group, AccessGroupUsersRelation const& relation)
{
    // The false flag is the same one getAccessGroup passes to relatedOne. The relation is copied
    // into a new shared object, so the caller's argument is not kept.
    setRelated(AccessGroupUsersRelation::staticRelationType, false, std::move(group),
               std::make_shared<AccessGroupUsersRelation>(relation));
}

void User::setSelvaranVisitorReason(std::shared_ptr<Selvaran_VisitorReasonCategory> category,
                                    Selvaran_VisitorReasonRelation const& relation)
{
    // Uses the flag true, as getSelvaranVisitorReason does for relatedOne.
    setRelated(Selvaran_VisitorReasonRelation::staticRelationType, true, std::move(category),
               std::make_shared<Selvaran_VisitorReasonRelation>(relation));
}

} // namespace db
} // namespace vantor
