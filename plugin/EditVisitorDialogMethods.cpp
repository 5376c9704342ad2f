/*
 * Builds async functions that replace the host's edit-visitor-dialog get and save. Each function's
 * body runs the host's own function synchronously and reads its outcome. When no result came,
 * failLike turns this into the host's stored error or a fixed message. The get then only adds
 * reason data to the data set the host returned. The save writes the reason relation while holding
 * the same locks as the host's save, and it permits the commit last.
 */
#include "plugin/EditVisitorDialogMethods.h"

#include "host/core/entity/Entities.h"
#include "host/core/services/DataSet.h"
#include "host/core/services/IEntityService.h"
#include "host/core/services/SignalTagLock.h"
#include "host/core/services/TransactionLock.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "host/core/services/IUsersAPIService.h"

#include <exception>
#include <stdexcept>

namespace vantor {
namespace plugins {

using common::DataSet;
using DataFunction = vexo::common::AsyncFunction<std::shared_ptr<DataSet>>;
using SaveFunction = vexo::common::AsyncFunction<EditVisitorDialogMethods::SaveResult>;

namespace {

// After a host function ran: its error when it failed, `fallback` when it ended
// without a result in another way.
[[noreturn]] void failLike(std::shared_ptr<vexo::common::AsyncTask> const& task, char const* fallback)
{
    // A null task, or one with no stored exception, falls through to the fallback message, so the
    // caller always leaves by an exception.
    if (task) {
        if (std::exception_ptr error = task->getStoredException())
            std::rethrow_exception(error);
    }
    throw std::runtime_error(fallback);
}

} // namespace

EditVisitorDialogMethods::GetReplacement
EditVisitorDialogMethods::makeGet(std::shared_ptr<vexo::common::AsyncTaskService> tasks,
                                  std::shared_ptr<common::IUsersAPIService> users,
                                  std::shared_ptr<common::IEntityService> entities)
{
    // The services are captured as shared_ptr copies, so each returned replacement keeps them
    // alive for as long as it exists.
    return [tasks, users, entities](std::experimental::optional<int> userId, common::CallerContext context) {
        return tasks->createFunction<std::shared_ptr<DataSet>>(std::function<void(std::shared_ptr<DataFunction>)>(
            [userId, users, context, entities](std::shared_ptr<DataFunction> function) {
                auto own = users->getDataForEditVisitorDialog(userId, context)->asFunction<std::shared_ptr<DataSet>>();
                // The host function is run within this body before its result is read. The check
                // below covers any end without a result.
                auto ran = own->runSync(false, {})->asFunction<std::shared_ptr<DataSet>>();
                if (!ran->resultAvailable())
                    failLike(ran, "Result has not been set.");
                std::shared_ptr<DataSet> data = ran->getResult();
                // addEntities below dereferences the data set, so a null result fails here with
                // its own message.
                if (!data)
                    throw std::runtime_error("The host's edit-visitor data is empty.");

                // All categories are read from the database and added whether or not a userId is
                // given, so the data always carries the full list to choose from.
                const auto categories =
                    entities->getAll(db::EntityType::Selvaran_VisitorReasonCategory, common::EntityQueryMethod::Database);
                data->addEntities(DataSet::EntitySet(categories.begin(), categories.end()));
                // Without a user id no relation set is added. With one, an empty set is still
                // added when the user is not found or has no reason.
                if (userId) {
                    auto user = std::static_pointer_cast<db::User>(
                        entities->getById(db::EntityType::User, *userId, common::EntityQueryMethod::Database));
                    DataSet::RelationSet relations;
                    if (user) {
                        // The relation is keyed with the user's id first and the reason's id
                        // second.
                        if (auto reason = user->getSelvaranVisitorReason<false>())
                            relations.insert(common::RelationWithKeys(std::make_shared<db::Selvaran_VisitorReasonRelation>(),
                                                                      user->getId(), reason->getId()));
                    }
                    data->addRelations(relations);
                }
                function->setResult(data);
            }));
    };
}

EditVisitorDialogMethods::SaveReplacement
EditVisitorDialogMethods::makeSave(std::shared_ptr<vexo::common::AsyncTaskService> tasks,
                                   std::shared_ptr<common::IUsersAPIService> users,
                                   std::shared_ptr<common::IEntityService> entities)
{
    return [tasks, users, entities](std::shared_ptr<DataSet> changes, std::experimental::optional<QByteArray> photo,
                                    bool sendWelcomeEmail, QString cardNumber, common::CallerContext context,
                                    int companyId, bool publishCard, bool uploadImmediately, bool activateUser) {
        return tasks->createFunction<SaveResult>(std::function<void(std::shared_ptr<SaveFunction>)>(
            [=](std::shared_ptr<SaveFunction> function) {
                // Both locks are declared first, so they outlive every step below and are released
                // only when the body returns or throws. The transaction gets permission to commit
                // only at the very end.
                common::SignalTagLock tag(entities, context, false);
                common::TransactionLock transaction(entities.get(), nullptr);
                // This placeholder is never returned as it stands: it is either overwritten by the
                // host's result, or the missing delivery fails below.
                SaveResult result(QSet<int>(), false);
                bool delivered = false;
                auto own = users->saveDataForEditVisitorDialog(changes, photo, sendWelcomeEmail, cardNumber, context,
                                                               companyId, publishCard, uploadImmediately,
                                                               activateUser);
                // The callback writes into these locals by reference. That holds because the
                // host's save is run synchronously here, before the locals go out of scope.
                auto ran = own->onResultAvailable(
                                  [&result, &delivered](SaveResult pair) {
                                      result = pair;
                                      delivered = true;
                                  },
                                  true)
                               ->runSync(false, {});
                if (!delivered)
                    failLike(ran, "Task finished without providing a result.");
                // This check comes after the host's save, so null changes end the body before
                // permission to commit is given.
                if (!changes)
                    throw std::runtime_error("No changes to save.");
                // Only the visitor-reason relation type is saved from the change set, with every
                // operation allowed on that type.
                changes->getSaver(entities)
                    .relations({db::RelationType::Selvaran_VisitorReasonRelation},
                               DataSet::AllowedOperations(DataSet::AllowedOperations::All))
                    .save();
                function->setResult(result);
                // A function that was cancelled meanwhile dropped its result: its
                // caller counts the save as not done, so nothing is committed.
                if (function->resultAvailable())
                    transaction.allowCommit();
            }));
    };
}

} // namespace plugins
} // namespace vantor
