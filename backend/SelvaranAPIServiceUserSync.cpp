/*
 * Sends users newer than the furthest HFE's stored position to the HFEs, one user at a time in
 * ascending id order. sendUserDataToHFEs hands userSyncRun to runCoalesced together with the
 * running and requested-again flags under userSyncMutex_. Each guest becomes a visitor record and
 * each other user a worker-PID record. Each record is offered to the HFEs, highest position first,
 * until one accepts. That HFE's position is set to the user's id and saved. A user that no HFE
 * accepts ends the run, so the users after it wait.
 */
#include "backend/SelvaranAPIService.h"

#include "backend/RunCoalesced.h"
#include "backend/SelvaranAPIServiceGate.h"
#include "backend/SelvaranAPIServiceSending.h"
#include "common/SelvaranVisitor.h"
#include "common/SelvaranWorkerPid.h"
#include "host/core/entity/Entities.h"
#include "host/core/services/IEntityService.h"

#include <QDebug>
#include <QRegExp>
#include <QSet>

#include <algorithm>
#include <functional>
#include <mutex>
#include <tuple>

namespace vantor {
namespace backend {

using common::PredicateOperator;
using common::SubjectPredicate;

// ---- user synchronisation -----------------------------------------------------------

void SelvaranAPIService::sendUserDataToHFEs()
{
    // The arguments are the mutex, both flags as references via std::tie, the work, an empty exit
    // step, a step that queues the whole call again as a guarded unmanaged task, and the gate's
    // closed check.
    runCoalesced(
        userSyncMutex_, [this] { return std::tie(userSyncRunning_, userSyncRequestedAgain_); },
        [this] { userSyncRun(); }, [] {},
        [this] { getTaskService()->createTask(guarded([this] { sendUserDataToHFEs(); }))->runUnmanaged(); },
        [this] { return gate_->isClosed(); });
}

void SelvaranAPIService::userSyncRun()
{
    auto hfes = entityService_->getAll<db::Selvaran_HFE>();
    if (hfes.isEmpty())
        return;
    // Sorted descending, so the first HFE holds the highest position. For example, HFEs at 40 and
    // 25 give highest 40, and only users with ids above 40 are fetched.
    std::sort(hfes.begin(), hfes.end(), [](auto const& a, auto const& b) {
        return a->getLastReceivedUserId() > b->getLastReceivedUserId();
    });
    const int highest = hfes.first()->getLastReceivedUserId();
    auto users = entityService_->getMany<db::User>(
        SubjectPredicate<db::User>(PredicateOperator::GreaterThan, db::User::Id, QVariant(highest)));
    // Ascending ids mean that a stored position only grows as users are accepted within a run.
    std::sort(users.begin(), users.end(), [](auto const& a, auto const& b) { return a->getId() < b->getId(); });
    // Any single digit matches, so every digit is removed from a guest's names before sending.
    const QRegExp digits(QStringLiteral("[0-9]"));
    QSet<int> warned; // HFEs whose failure was reported in this run

    for (auto const& user : users) {
        if (gate_->isClosed())
            return;
        std::function<bool(std::shared_ptr<db::Selvaran_HFE> const&, QString*)> offer;
        // A guest without a visitor reason is skipped; the run goes on with the next user.
        if (user->getIsGuest()) {
            auto category = user->getSelvaranVisitorReason<false>();
            if (!category) {
                qWarning() << "[SELVARAN] Added guest without reason. We can not sync with HFE";
                continue;
            }
            SelvaranVisitor visitor;
            visitor.givenName_ = user->getFirstName().replace(digits, QString());
            visitor.identificationTypeId_ = user->getIdentificationTypeId();
            visitor.identityCardNumber_ = user->getIdentityCardNumber();
            visitor.pidValue_ = QString::number(user->getId(), 10);
            visitor.reasonOfEntryTypeId_ = category->getCode();
            visitor.surname_ = user->getLastName().replace(digits, QString());
            offer = [this, visitor](std::shared_ptr<db::Selvaran_HFE> const& hfe, QString* cause) {
                return postAndWait(endpoint(hfe->getBaseURL(), getAPICallFromDataType(DataTypeToSend::Visitor)),
                                   visitor, nullptr, cause);
            };
        } else {
            // The external id is sent as workerOnConstructionId_ after a decimal toInt, which
            // gives 0 for text that is not a number.
            if (user->getExternalId().isEmpty()) {
                qWarning() << "[SELVARAN] A user added without external id. We can not sync with HFE. You probably "
                              "added a user manually.";
                continue;
            }
            SelvaranWorkerPid worker;
            worker.pidValue_ = QString::number(user->getId(), 10);
            worker.workerOnConstructionId_ = user->getExternalId().toInt(nullptr, 10);
            offer = [this, worker](std::shared_ptr<db::Selvaran_HFE> const& hfe, QString* cause) {
                return postAndWait(endpoint(hfe->getBaseURL(), getAPICallFromDataType(DataTypeToSend::WorkerPid)),
                                   worker, nullptr, cause);
            };
        }
        bool accepted = false;
        // The HFEs are tried in position order, and the loop breaks at the first acceptance, so
        // each user goes to one HFE at most.
        for (auto const& hfe : hfes) {
            QString cause;
            if (!offer(hfe, &cause)) {
                // One warning per HFE and run: a refusing HFE is asked again for later users.
                if (!warned.contains(hfe->getId())) {
                    warned.insert(hfe->getId());
                    warnFailure(hfe,
                                QStringLiteral("sending user %1 to %2")
                                    .arg(user->getId())
                                    .arg(getAPICallFromDataType(user->getIsGuest() ? DataTypeToSend::Visitor
                                                                                   : DataTypeToSend::WorkerPid)),
                                cause);
                }
            } else {
                // The position is written and saved under that HFE's store mutex, the same one the
                // event push holds around its own position and save.
                auto mutex = hfeStoreMutex(hfe->getId());
                std::lock_guard<std::mutex> lock(*mutex);
                hfe->setLastReceivedUserId(user->getId());
                hfe->save();
                accepted = true;
                break;
            }
        }
        // Going on would let a later user raise an HFE's position past this one. The next run
        // fetches only ids above the highest position, so this user would never be returned again.
        if (!accepted)
            return; // offered again first on the next run
    }
}

} // namespace backend
} // namespace vantor
