#pragma once

#include "host/entity/Entity.h"
#include "host/entity/AccessGroupUsersRelation.h"
#include "host/entity/Selvaran_VisitorReasonRelation.h"

#include <QDateTime>
#include <QString>

#define VANTOR_USER_FIELDS(F) \
    F(FirstName, QString) \
    F(LastName, QString) \
    F(ExternalId, QString) \
    F(TaxNumber, QString) \
    F(IsActive, bool) \
    F(IsGuest, bool) \
    F(IdentificationTypeId, int) \
    F(IdentityCardNumber, QString)

namespace vantor {
namespace db {

class AccessGroup;
class Selvaran_VisitorReasonCategory;

// A user of the host: a worker, or a visitor (IsGuest).
class User : public Entity
{
    VANTOR_ENTITY_BODY(User, VANTOR_USER_FIELDS)

    template <bool WithRelation = false>
    auto getAccessGroup(::vantor::common::EntityQueryMethod method = VANTOR_DEFAULT_QUERY) const
    {
        return relatedOne<AccessGroup, AccessGroupUsersRelation, WithRelation>(false, method);
    }

    // The user's access group, stored by save(); null removes it.
    void setAccessGroup(std::shared_ptr<AccessGroup> group,
                        AccessGroupUsersRelation const& relation = AccessGroupUsersRelation());

    template <bool WithRelation = false>
    auto getSelvaranVisitorReason(::vantor::common::EntityQueryMethod method = VANTOR_DEFAULT_QUERY) const
    {
        return relatedOne<Selvaran_VisitorReasonCategory, Selvaran_VisitorReasonRelation, WithRelation>(true, method);
    }

    // The named forms of the dialogs: replace the category (or set it), or remove it.
    void setOrReplaceSelvaranVisitorReason(std::shared_ptr<Selvaran_VisitorReasonCategory> category)
    {
        setSelvaranVisitorReason(std::move(category));
    }
    void clearSelvaranVisitorReason() { setSelvaranVisitorReason(nullptr); }
    // The visitor's entry-reason category, stored by save(); null removes it.
    void setSelvaranVisitorReason(std::shared_ptr<Selvaran_VisitorReasonCategory> category,
                                  Selvaran_VisitorReasonRelation const& relation = Selvaran_VisitorReasonRelation());
};

} // namespace db
} // namespace vantor

// Makes every entity class complete for the relation accessors above.
#include "host/entity/Entities.h"
