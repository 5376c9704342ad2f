#pragma once

#include "host/entity/AdminGroup.h"
#include "host/entity/Administrator.h"
#include "host/entity/ManagedCompany.h"
#include "host/services/IEntityService.h"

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

    // The administrator's groups that act for the company: all of them for -1,
    // otherwise those that manage the company; in the host's order.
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

    template <bool Strict>
    static AdminAndGroup getAdminAndGroup(std::shared_ptr<IEntityService> const& entityService,
                                          std::shared_ptr<db::Administrator> const& admin, int companyId)
    {
        static_assert(!Strict, "Only the lenient form is provided");
        if (!admin || !entityService)
            return AdminAndGroup();
        const auto groups = getAdminGroups(admin, companyId);
        return AdminAndGroup(admin, groups.isEmpty() ? std::shared_ptr<db::AdminGroup>() : groups.first());
    }
};

} // namespace common
} // namespace vantor
