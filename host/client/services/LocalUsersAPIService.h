#pragma once

#include "host/core/services/IUsersAPIService.h"

#include <functional>
#include <memory>

namespace vantor {
namespace common {

class UsersAPIService;

// The client's users service in the host's own process: it calls the host's users API
// (UsersAPIService::request…, so a plug-in's replacement of a method runs instead of
// the host's) as the signed-in user. Change sets cross as JSON copies both ways, as
// they would over the server connection: the caller's entities are never touched by
// the save. The caller context a caller hands in is replaced by the session's.
class LocalUsersAPIService : public IUsersAPIService
{
public:
    using SessionContext = std::function<CallerContext()>;

    // Without a session function the context is made from the client's session
    // (client::IClientSession::current()): its user and company; none: an invalid one.
    explicit LocalUsersAPIService(std::shared_ptr<UsersAPIService> usersService, SessionContext session = nullptr);

    static CallerContext contextOfClientSession();

    std::shared_ptr<DataFunction> getDataForEditVisitorDialog(std::experimental::optional<int> userId,
                                                              CallerContext context) override;
    std::shared_ptr<SaveFunction>
    saveDataForEditVisitorDialog(std::shared_ptr<DataSet> changes, std::experimental::optional<QByteArray> photo,
                                 bool sendWelcomeEmail, QString cardNumber, CallerContext context, int companyId,
                                 bool publishCard, bool uploadImmediately, bool activateUser) override;

    // A deep copy of a change set through its JSON form (null stays null).
    static std::shared_ptr<DataSet> copyThroughJson(std::shared_ptr<DataSet> const& dataSet);

private:
    std::shared_ptr<UsersAPIService> usersService_;
    SessionContext session_;
};

} // namespace common
} // namespace vantor
