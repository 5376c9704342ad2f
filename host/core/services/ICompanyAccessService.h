#pragma once

#include "host/core/api/CallerContext.h"

namespace vantor {
namespace backend {

// Whether a caller may act for a company (-1: for every company).
class ICompanyAccessService
{
public:
    virtual ~ICompanyAccessService();
    virtual bool canAccessCompany(common::CallerContext const& context, int companyId) = 0;
};

} // namespace backend
} // namespace vantor
