#pragma once

#include "host/core/services/IUsersAPIService.h"

#include <memory>

namespace vexo {
namespace common {
class AsyncTaskService;
}
} // namespace vexo

namespace vantor {
namespace common {

class BackendContext;
class IEntityService;

// The host's users service on its entity service (SQLite).
//
// The interface methods are the host's own. The host's API reaches them through the
// request methods, which run a plug-in's replacement instead when the backend
// context holds one (the replacement may call the own methods in turn).
class UsersAPIService : public IUsersAPIService
{
public:
    UsersAPIService(std::shared_ptr<IEntityService> entityService,
                    std::shared_ptr<vexo::common::AsyncTaskService> taskService,
                    std::shared_ptr<BackendContext> context);

    std::shared_ptr<DataFunction> getDataForEditVisitorDialog(std::experimental::optional<int> userId,
                                                              CallerContext context) override;
    // In one transaction: every user of the change set (a user needs a last name;
    // one without fails the save and nothing is stored).
    std::shared_ptr<SaveFunction>
    saveDataForEditVisitorDialog(std::shared_ptr<DataSet> changes, std::experimental::optional<QByteArray> photo,
                                 bool sendWelcomeEmail, QString cardNumber, CallerContext context, int companyId,
                                 bool publishCard, bool uploadImmediately, bool activateUser) override;

    // The host's API: the replacement when one is installed, else the own method.
    std::shared_ptr<DataFunction> requestDataForEditVisitorDialog(std::experimental::optional<int> userId,
                                                                  CallerContext context);
    std::shared_ptr<SaveFunction>
    requestSaveDataForEditVisitorDialog(std::shared_ptr<DataSet> changes, std::experimental::optional<QByteArray> photo,
                                        bool sendWelcomeEmail, QString cardNumber, CallerContext context,
                                        int companyId, bool publishCard, bool uploadImmediately, bool activateUser);

    std::shared_ptr<BackendContext> getBackendContext() const { return context_; }
    std::shared_ptr<vexo::common::AsyncTaskService> getTaskService() const { return taskService_; }
    std::shared_ptr<IEntityService> getEntityService() const { return entityService_; }

private:
    std::shared_ptr<IEntityService> entityService_;
    std::shared_ptr<vexo::common::AsyncTaskService> taskService_;
    std::shared_ptr<BackendContext> context_;
};

} // namespace common
} // namespace vantor
