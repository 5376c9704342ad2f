#pragma once

#include "host/services/ICompanyAccessService.h"

#include <memory>

namespace vantor {
namespace common {
class IEntityService;
}

namespace backend {

// Company access from the administrator groups: a group that manages no company acts
// for every company; a group that manages companies acts only for those. A caller may
// act for a company when one of its groups acts for it, and for every company (-1)
// only when none of its groups is limited to companies. Invalid contexts and callers
// that are no administrator may act for none.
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
