#pragma once

#include "host/core/entity/QueryTypes.h"

#include <QList>

#include <memory>

namespace vantor {
namespace common {
class IEntityService;
}

namespace db {

class AdminGroup;

// The administrator-group reads of company administration. A group that manages
// companies acts for those companies; a group that manages no company acts for every
// company (-1 included); namedOnly leaves the latter out.
class AdminGroupQuery
{
public:
    explicit AdminGroupQuery(std::shared_ptr<common::IEntityService> entityService);

    // The administrator's groups that act for the company: those that manage it, then
    // (unless namedOnly) those that manage no company; each part in the host's order.
    // Empty for an unknown administrator.
    QList<std::shared_ptr<AdminGroup>> getAdminGroupsForCompanyAdmin(common::Integer adminId, common::Integer companyId,
                                                                     common::Boolean namedOnly);
    // The first of those; null when there is none.
    std::shared_ptr<AdminGroup> getAdminGroupForCompanyAdmin(common::Integer adminId, common::Integer companyId,
                                                             common::Boolean namedOnly);

private:
    std::shared_ptr<common::IEntityService> entityService_;
};

} // namespace db
} // namespace vantor
