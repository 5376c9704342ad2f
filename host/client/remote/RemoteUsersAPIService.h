#pragma once

#include "host/client/remote/RemoteClientServiceBase.h"
#include "host/core/services/IUsersAPIService.h"

namespace vantor {
namespace remote {

// The host's users service on its server ("UsersAPIService"), as the card dialog uses
// it. The server runs its users API there (so a plug-in's replacement of a method
// runs on the server) as the session's user: a caller context handed in is not sent.
// Change sets cross as JSON both ways; a photo travels in the body, at most
// ClientServiceJson::maxContentBytes (a larger one fails the save before anything is
// sent).
class RemoteUsersAPIService : public RemoteClientServiceBase, public common::IUsersAPIService
{
    Q_OBJECT

public:
    RemoteUsersAPIService(std::shared_ptr<vexo::common::AsyncTaskService> taskService,
                          std::shared_ptr<common::ServerControlService> serverControlService,
                          std::shared_ptr<SignalClient> signalClient);
    ~RemoteUsersAPIService() override;

    std::shared_ptr<DataFunction> getDataForEditVisitorDialog(std::experimental::optional<int> userId,
                                                              common::CallerContext context) override;
    std::shared_ptr<SaveFunction>
    saveDataForEditVisitorDialog(std::shared_ptr<common::DataSet> changes,
                                 std::experimental::optional<QByteArray> photo, bool sendWelcomeEmail,
                                 QString cardNumber, common::CallerContext context, int companyId, bool publishCard,
                                 bool uploadImmediately, bool activateUser) override;
};

} // namespace remote
} // namespace vantor
