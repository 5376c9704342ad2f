/*
 * Serves the edit-visitor dialog's load and save calls as asynchronous task functions. Each
 * request method wraps its matching own method in a std::function and hands it, with its
 * arguments, to the backend context keyed by a tag's type id. The own methods build task-service
 * functions whose bodies work on a copy of the entity-service pointer and report through
 * setResult().
 */
#include "host/users/UsersAPIService.h"

#include "host/entity/Entities.h"
#include "host/plugin/BackendContext.h"
#include "host/plugin/UsersAPIMethods.h"
#include "host/services/DataSet.h"
#include "host/services/IEntityService.h"
#include "host/services/TransactionLock.h"
#include "host/tasks/AsyncTaskService.h"

#include <stdexcept>

namespace vantor {
namespace common {

using Optional = std::experimental::optional<int>;
using OptionalBytes = std::experimental::optional<QByteArray>;

UsersAPIService::UsersAPIService(std::shared_ptr<IEntityService> entityService,
                                 std::shared_ptr<vexo::common::AsyncTaskService> taskService,
                                 std::shared_ptr<BackendContext> context)
    : entityService_(std::move(entityService)), taskService_(std::move(taskService)), context_(std::move(context))
{
}

// Returns an empty DataSet when no id is given or no user has that id; otherwise the set holds
// that one user.
std::shared_ptr<IUsersAPIService::DataFunction> UsersAPIService::getDataForEditVisitorDialog(Optional userId,
                                                                                            CallerContext)
{
    // The lambda captures its own copy of the shared pointer, so the task keeps the entity service
    // alive by itself.
    auto entities = entityService_;
    return taskService_->createFunction<std::shared_ptr<DataSet>>(
        std::function<void(std::shared_ptr<DataFunction>)>([entities, userId](std::shared_ptr<DataFunction> function) {
            auto data = std::make_shared<DataSet>();
            if (userId) {
                if (auto user = entities->getById<db::User>(*userId))
                    data->addEntities(DataSet::EntitySet{user});
            }
            function->setResult(data);
        }));
}

std::shared_ptr<IUsersAPIService::SaveFunction>
UsersAPIService::saveDataForEditVisitorDialog(std::shared_ptr<DataSet> changes, OptionalBytes, bool, QString,
                                              CallerContext, int, bool, bool, bool)
{
    auto entities = entityService_;
    return taskService_->createFunction<SaveResult>(
        std::function<void(std::shared_ptr<SaveFunction>)>([entities, changes](std::shared_ptr<SaveFunction> function) {
            // A null change set throws inside the task, not when the function is created.
            if (!changes)
                throw std::runtime_error("No changes to save.");
            TransactionLock transaction(entities);
            const auto users = changes->getEntities(db::EntityType::User);
            // Every user that is not deleted needs a last name that is not blank after trimming.
            // The first failure throws before anything is saved.
            for (auto const& entity : users) {
                auto user = std::static_pointer_cast<db::User>(entity);
                if (!user->isDeleted() && user->getLastName().trimmed().isEmpty())
                    throw std::runtime_error("A user needs a last name.");
            }
            // Only the User entities of the change set are saved by this call.
            changes->getSaver(entities).entities({db::EntityType::User}).save();
            SaveResult result(QSet<int>(), true);
            // The ids are read after the save; the result's second member is always true here.
            for (auto const& user : users)
                result.first.insert(user->getId());
            function->setResult(result);
            // Commit is allowed only after the result is set, and a throw anywhere above never
            // reaches it.
            transaction.allowCommit();
        }));
}

std::shared_ptr<IUsersAPIService::DataFunction> UsersAPIService::requestDataForEditVisitorDialog(Optional userId,
                                                                                                CallerContext context)
{
    // The lambda captures this, so it must not be run after this service is destroyed.
    std::function<std::shared_ptr<DataFunction>(Optional, CallerContext)> own =
        [this](Optional id, CallerContext caller) { return getDataForEditVisitorDialog(id, caller); };
    return context_->call(typeid(UsersAPIService_GetDataForEditVisitorDialog), own, userId, std::move(context));
}

std::shared_ptr<IUsersAPIService::SaveFunction>
UsersAPIService::requestSaveDataForEditVisitorDialog(std::shared_ptr<DataSet> changes, OptionalBytes photo,
                                                     bool sendWelcomeEmail, QString cardNumber, CallerContext context,
                                                     int companyId, bool publishCard, bool uploadImmediately,
                                                     bool activateUser)
{
    std::function<std::shared_ptr<SaveFunction>(std::shared_ptr<DataSet>, OptionalBytes, bool, QString, CallerContext,
                                                int, bool, bool, bool)>
        own = [this](std::shared_ptr<DataSet> c, OptionalBytes p, bool s, QString n, CallerContext x, int i, bool b,
                     bool u, bool a) { return saveDataForEditVisitorDialog(c, p, s, n, x, i, b, u, a); };
    // All nine arguments are passed in the own method's order, together with the type id of the
    // save method's tag.
    return context_->call(typeid(UsersAPIService_SaveDataForEditVisitorDialog), own, std::move(changes),
                          std::move(photo), sendWelcomeEmail, std::move(cardNumber), std::move(context), companyId,
                          publishCard, uploadImmediately, activateUser);
}

} // namespace common
} // namespace vantor
