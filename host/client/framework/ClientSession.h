#pragma once

#include "host/client/framework/IClientSession.h"

namespace vantor {
namespace common {
class IEntityService;
}

namespace client {

// A session of an administrator of the host: privileges are read from the host's
// privilege store through the administrator's groups that act for the company.
class ClientSession : public IClientSession
{
public:
    ClientSession(std::shared_ptr<common::IEntityService> entityService, QString userName, int companyId = -1);
    ~ClientSession() override;

    QString userName() const override { return userName_; }
    int companyId() const override { return companyId_; }
    bool hasPrivilege(common::Privilege const& privilege, int accessLevel) const override;

private:
    std::shared_ptr<common::IEntityService> entityService_;
    QString userName_;
    int companyId_;
};

} // namespace client
} // namespace vantor
