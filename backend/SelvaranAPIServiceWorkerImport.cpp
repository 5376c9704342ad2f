/*
 * Imports worker records as users, matched by tax number, inside one task that the service gate
 * guards. WorkerDataProxy returns an unstarted task. The task throws when the gate is closed and
 * otherwise runs the body. The body acts as the cached administrator with id 1. It holds a
 * signal-tag lock for its whole length, and a pending-change lock and a transaction around the
 * writes. After the writes, users that already existed are posted again as worker-PID records to
 * the HFEs whose stored user position is past them.
 */
#include "backend/SelvaranAPIService.h"

#include "backend/SelvaranAPIServiceGate.h"
#include "backend/SelvaranAPIServiceSending.h"
#include "common/SelvaranWorkerPid.h"
#include "host/core/api/APIException.h"
#include "host/core/api/CallerContext.h"
#include "host/core/entity/Entities.h"
#include "host/core/services/IEntityService.h"
#include "host/core/services/PendingChangeLock.h"
#include "host/core/services/SignalTagLock.h"
#include "host/core/services/TransactionLock.h"

#include <QDebug>

#include <stdexcept>

namespace vantor {
namespace backend {

using common::ConstantPredicate;
using common::PredicateOperator;
using common::SubjectPredicate;
using vexo::common::AsyncTask;

// ---- worker-data import -----------------------------------------------------------------

std::shared_ptr<AsyncTask> SelvaranAPIService::WorkerDataProxy(QList<SelvaranWorkerData> data)
{
    auto gate = gate_;
    // data is captured by value, so the task owns its list until it runs.
    return getTaskService()->createTask([this, gate, data](std::shared_ptr<AsyncTask>) {
        // A closed gate makes the task throw before anything is read or written.
        if (!gate->enter())
            throw std::runtime_error("The service is shutting down.");
        Gate::Entered entered{gate};
        workerDataProxyBody(data);
    });
}

void SelvaranAPIService::workerDataProxyBody(QList<SelvaranWorkerData> const& data)
{
    auto administrator = entityService_->getById<db::Administrator>(1, common::EntityQueryMethod::Cache);
    if (!administrator) {
        qCritical() << "Selvaran sync is not possible without the administrator.";
        throw common::APIException(common::APIException::NotSupported, QStringLiteral("Missing administrator."));
    }
    common::CallerContext context;
    context.token = QStringLiteral("QMW");
    context.userName = administrator->getUsername();
    context.companyId = -1;
    context.authState = 1;

    // Made before the inner block, so it outlives the pending-change and transaction locks, which
    // end when that block closes.
    common::SignalTagLock tag(entityService_, context, false);
    QList<std::shared_ptr<db::User>> announce;
    {
        common::PendingChangeLock pending(getPendingChangeService());
        common::TransactionLock transaction(entityService_, nullptr);
        // The default access group every imported worker gets, looked up once.
        std::shared_ptr<db::AccessGroup> defaultGroup;
        // When there is no config row or it has no access group, defaultGroup stays null and no
        // user's group is touched.
        if (auto config = entityService_->getOne<db::Selvaran_Config>(
                SubjectPredicate<db::Selvaran_Config>(ConstantPredicate::All)))
            defaultGroup = config->getAccessGroup<false>();
        for (auto const& record : data) {
            // An empty tax number would match any user without one.
            if (record.taxId_.trimmed().isEmpty()) {
                qWarning() << "[SELVARAN] Worker record without a tax number skipped; worker on construction id:"
                           << record.workerOnConstructionId_;
                continue;
            }
            // When several users share the tax number, only the first match is updated.
            auto matches = entityService_->getMany<db::User>(
                SubjectPredicate<db::User>(PredicateOperator::Equal, db::User::TaxNumber, QVariant(record.taxId_)));
            std::shared_ptr<db::User> user;
            if (!matches.isEmpty()) {
                user = matches.first();
                // Only users found by tax number are collected for announcing; newly created users
                // are not.
                announce << user;
            } else {
                user = entityService_->create<db::User>();
                user->postCreate();
            }
            // Stored as decimal text; the user sync and the announcement below read it back with
            // toInt.
            user->setExternalId(QString::number(record.workerOnConstructionId_, 10));
            user->setFirstName(record.givenName_);
            user->setLastName(record.surname_);
            user->setTaxNumber(record.taxId_);
            user->setIsActive(true);
            // The group is set only when it differs, so a user already in the default group keeps
            // its existing relation.
            if (defaultGroup && user->getAccessGroup<false>() != defaultGroup)
                user->setAccessGroup(defaultGroup, db::AccessGroupUserRelation());
            user->save();
        }
        // Reached only when every record was handled without an exception; a throw skips it and
        // leaves the block.
        transaction.allowCommit();
    }
    // Users the HFEs already know are announced again to those past them.
    const auto hfes = announce.isEmpty() ? QList<std::shared_ptr<db::Selvaran_HFE>>()
                                         : entityService_->getAll<db::Selvaran_HFE>();
    for (auto const& user : announce) {
        for (auto const& hfe : hfes) {
            // For example, an HFE at position 50 is sent user 30 again, while an HFE at 30 or at
            // 20 is not.
            if (hfe->getLastReceivedUserId() <= user->getId())
                continue;
            SelvaranWorkerPid record;
            record.pidValue_ = QString::number(user->getId(), 10);
            record.workerOnConstructionId_ = user->getExternalId().toInt(nullptr, 10);
            // Fire-and-forget: runUnmanaged neither waits for the post nor reads its result, and
            // no cause is collected.
            invoker_->postDataList<SelvaranWorkerPid>(endpoint(hfe->getBaseURL(), getAPICallFromDataType(DataTypeToSend::WorkerPid)),
                                                      QList<SelvaranWorkerPid>{record})
                ->runUnmanaged();
        }
    }
}

} // namespace backend
} // namespace vantor
