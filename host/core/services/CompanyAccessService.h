#pragma once

#include "host/core/services/ICompanyAccessService.h"

#include <memory>

namespace vantor {
namespace common {
class IEntityService;
}

namespace backend {

// Company access from the administrator groups, by the rule the privilege checks use
// (AuthorizationHelper::getAdminGroups): a caller may act for a company when one of its
// groups acts for it, so that a session admitted for a company is never refused for
// lack of a group there. Whether a group that manages no company acts for every company
// is the entity service's (its company-admin query: yes; otherwise only groups that
// manage the company act for it). For every company (-1) only a caller none of whose
// groups is limited to companies. Invalid contexts and callers that are no
// administrator may act for none.
class CompanyAccessService : public ICompanyAccessService
{
public:
    explicit CompanyAccessService(std::shared_ptr<common::IEntityService> entityService);
    ~CompanyAccessService() override;

    bool canAccessCompany(common::CallerContext const& context, int companyId) override;
    // The same rule for an administrator's user name.
    bool canAccessCompany(QString const& userName, int companyId);

private:
    std::shared_ptr<common::IEntityService> entityService_;
};

} // namespace backend
} // namespace vantor
