/*
 * Builds an unstarted function task that sends one self-check to an HFE and gives whether it was
 * accepted. The task first enters the service gate, so once the service is closing it answers
 * false without any request, and the Entered guard leaves the gate on every return after that. The
 * post runs to its end in the task's thread through the invoker, and a failed check is reported
 * once through warnFailure with its cause before the result is set.
 */
#include "backend/SelvaranAPIService.h"

#include "backend/SelvaranAPIServiceGate.h"
#include "backend/SelvaranAPIServiceSending.h"
#include "common/SelvaranSelfCheck.h"
#include "host/core/entity/Entities.h"
#include "host/core/services/IEntityService.h"

#include <QDebug>
#include <QRandomGenerator>

#include <functional>
#include <memory>

namespace vantor {
namespace backend {

using vexo::common::AsyncFunction;

namespace {

// Seed of the self-check id: every check sends the same id.
constexpr quint32 selfCheckSeed = 0x5e1fc4ecU;

} // namespace

// ---- health check -------------------------------------------------------------------

std::shared_ptr<AsyncFunction<bool>> SelvaranAPIService::doHfeHealthCheck(int hfeId)
{
    // The task keeps its own copy of the shared pointer, so the gate still exists when the task
    // runs, whatever happens to the service's member.
    auto gate = gate_;
    return getTaskService()->createFunction<bool>(
        std::function<void(std::shared_ptr<AsyncFunction<bool>>)>([this, gate, hfeId](std::shared_ptr<AsyncFunction<bool>> function) {
            if (!gate->enter()) {
                function->setResult(false);
                return;
            }
            Gate::Entered entered{gate};
            bool flag = false;
            // The generator is built anew in each task from the one-word seed array, and
            // generate() takes its first value, written as decimal text.
            quint32 seed[1] = {selfCheckSeed};
            QRandomGenerator generator(seed);
            SelvaranSelfCheck check;
            check.selfCheckId_ = QString::number(generator.generate(), 10);
            auto hfe = entityService_->getById<db::Selvaran_HFE>(hfeId);
            if (!hfe) {
                qWarning() << "[SELVARAN] HealthCheck: no HFE with id" << hfeId;
                function->setResult(false);
                return;
            }
            const QString url = endpoint(hfe->getBaseURL(), QStringLiteral("/api/SelfCheck"));
            auto cause = std::make_shared<QString>();
            // flag is captured by reference; that holds only because runSync finishes the check
            // here, so the handler has written it before the next line reads it.
            invoker_->healthCheck(url, check, cause)->onResultAvailable([&flag](bool ok) { flag = ok; }, true)->runSync(false);
            // flag starts false and only the handler sets it, so a check whose handler never ran
            // counts as failed.
            if (!flag)
                warnFailure(hfe, QStringLiteral("health check"), *cause);
            function->setResult(flag);
        }));
}

} // namespace backend
} // namespace vantor
