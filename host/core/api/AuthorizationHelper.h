#pragma once

#include "host/core/entity/AdminGroup.h"
#include "host/core/entity/AdminGroupQuery.h"
#include "host/core/entity/Administrator.h"
#include "host/core/entity/ManagedCompany.h"
#include "host/core/services/IEntityService.h"

#include <QList>
#include <QPair>
#include <QString>

#include <memory>

namespace vantor {
namespace common {

// Finds a caller's administrator and administrator group.
class AuthorizationHelper
{
public:
    using AdminAndGroup = QPair<std::shared_ptr<db::Administrator>, std::shared_ptr<db::AdminGroup>>;

    // One call's look-ups: while a scope is open on the thread, getAdmin and
    // getAdminGroups answer a repeated question from what they read first in it, so
    // that the dispatcher and the authorizator of one call read the administrator and
    // its groups once. Open it only around the deciding steps of one call (who calls,
    // may it), never across calls or around work that changes administrators. Scopes
    // nest; the innermost one answers.
    class CallScope
    {
    public:
        CallScope();
        ~CallScope();
        CallScope(CallScope const&) = delete;
        CallScope& operator=(CallScope const&) = delete;
        // Ends the scope before its destruction; later look-ups read again.
        void close();

        struct Memo;

    private:
        Memo* memo_;
        Memo* previous_;
    };

    // The administrator with this user name (exact match); null when none or the name
    // is empty.
    static std::shared_ptr<db::Administrator> getAdmin(std::shared_ptr<IEntityService> const& entityService,
                                                       QString const& userName);

    // The administrator's groups that act for the company, in the host's order. With
    // the entity service's company-admin query (usesCompanyAdminQuery): the groups
    // that manage the company, then those that manage none (AdminGroupQuery);
    // otherwise all of them for -1, else those that manage the company. Log-in
    // (CompanyAccessService) and the privilege checks count the same groups.
    static QList<std::shared_ptr<db::AdminGroup>> getAdminGroups(std::shared_ptr<db::Administrator> const& admin,
                                                                 int companyId);

    // The administrator of the user name and its group for the company; both empty
    // when there is no such administrator, the group empty when no group of the
    // administrator acts for the company.
    template <bool Strict>
    static AdminAndGroup getAdminAndGroup(std::shared_ptr<IEntityService> const& entityService, QString const& userName,
                                          int companyId)
    {
        return getAdminAndGroup<Strict>(entityService, getAdmin(entityService, userName), companyId);
    }

    // The administrator's group: with the company-admin query the query's group for
    // the company (a group that manages no company counts); otherwise for -1 the
    // administrator's first group, else its first group that manages the company.
    // Throws std::bad_weak_ptr when the company-admin query is asked of an entity
    // service that no shared pointer owns.
    template <bool Strict>
    static AdminAndGroup getAdminAndGroup(std::shared_ptr<IEntityService> const& entityService,
                                          std::shared_ptr<db::Administrator> const& admin, int companyId)
    {
        static_assert(!Strict, "Only the lenient form is provided");
        if (!admin || !entityService)
            return AdminAndGroup();
        if (entityService->usesCompanyAdminQuery()) {
            db::AdminGroupQuery query(entityService->shared_from_this());
            return AdminAndGroup(admin, query.getAdminGroupForCompanyAdmin(Integer(admin->getId()), Integer(companyId),
                                                                           Boolean(false)));
        }
        const auto groups = getGroupsManaging(admin, companyId);
        return AdminAndGroup(admin, groups.isEmpty() ? std::shared_ptr<db::AdminGroup>() : groups.first());
    }

private:
    // All of the administrator's groups for -1, else those that manage the company.
    static QList<std::shared_ptr<db::AdminGroup>> getGroupsManaging(std::shared_ptr<db::Administrator> const& admin,
                                                                    int companyId);
};

} // namespace common
} // namespace vantor
