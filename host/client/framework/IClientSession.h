#pragma once

#include "host/core/api/Privilege.h"

#include <QString>

#include <memory>

namespace vantor {
namespace client {

// The signed-in user of the desktop client as the client framework sees it: who, for
// which company, and what they may do. The client installs one (current()); dialogs
// ask it for privileges. Without one, nothing is allowed.
class IClientSession
{
public:
    virtual ~IClientSession();

    virtual QString userName() const = 0;
    virtual int companyId() const = 0;
    // Whether the user holds the privilege at the access level (1 read, 2 write) or higher.
    virtual bool hasPrivilege(common::Privilege const& privilege, int accessLevel) const = 0;

    static std::shared_ptr<IClientSession> current();
    static void setCurrent(std::shared_ptr<IClientSession> session);
};

} // namespace client
} // namespace vantor
