#pragma once

#include "host/core/entity/Entity.h"
#include "host/core/entity/Selvaran_ConfigAccessGroupRelation.h"

#include <QDateTime>
#include <QString>

#define VANTOR_SELVARAN_CONFIG_FIELDS(F) \
    F(SslKeyLocation, QString) \
    F(Password, QString)

namespace vantor {
namespace db {

class AccessGroup;

// The plug-in's configuration: the client certificate file (PKCS#12), its password in the
// host's reversible form (DatabaseHelper::chipper), and the default access group.
class Selvaran_Config : public Entity
{
    VANTOR_ENTITY_BODY(Selvaran_Config, VANTOR_SELVARAN_CONFIG_FIELDS)

    template <bool WithRelation = false>
    auto getAccessGroup(::vantor::common::EntityQueryMethod method = VANTOR_DEFAULT_QUERY) const
    {
        return relatedOne<AccessGroup, Selvaran_ConfigAccessGroupRelation, WithRelation>(true, method);
    }

    // The named forms the dialogs use: replace the group (or set it), or remove it.
    void setOrReplaceAccessGroup(std::shared_ptr<AccessGroup> group) { setAccessGroup(std::move(group)); }
    void clearAccessGroup() { setAccessGroup(nullptr); }
    // The default access group, stored by save(); null removes it.
    void setAccessGroup(std::shared_ptr<AccessGroup> group,
                        Selvaran_ConfigAccessGroupRelation const& relation = Selvaran_ConfigAccessGroupRelation());
};

} // namespace db
} // namespace vantor

// Makes every entity class complete for the relation accessors above.
#include "host/core/entity/Entities.h"
