/*
 * Connects the service to the host and turns its notifications into background work. The
 * constructor builds the HTTPS invoker and a callback holder, then hooks lifecycle, event and
 * user-change notifications; each becomes tasks that send users and card reads to HFEs. Every task
 * body is wrapped by guarded, which enters the shared gate and does nothing when entry is refused.
 * The destructor cuts the notifications, clears the callbacks, then closes the gate and waits.
 * Initialisation applies the timeout and TLS settings before the first user run and the first
 * pushes.
 */
#include "backend/SelvaranAPIService.h"
#include "common/RequireService.h"

#include "backend/SelvaranAPIServiceGate.h"
#include "common/ISelvaranAPIServiceMeta.h"
#include "host/core/api/CallbackHolder.h"
#include "host/core/entity/Entities.h"
#include "host/core/services/EventTypeInfo.h"
#include "host/core/services/IEntityService.h"
#include "host/core/services/IEntitySignalService.h"
#include "host/core/services/IEventControlService.h"
#include "host/core/services/ILifecycleService.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSet>
#include <QSettings>
#include <QThread>

#include <mutex>

namespace vantor {
namespace backend {

using common::ConstantPredicate;
using common::PredicateOperator;
using common::SubjectPredicate;
using vexo::common::AsyncTask;

namespace {

// The turnstile event codes; a notification holding one of them starts the pushes too.
const QSet<int> turnstileCodes{503, 504, 432, 433};

} // namespace

const QString SelvaranAPIService::ignoreSsl = QStringLiteral("ignoreSsl");

SelvaranAPIService::SelvaranAPIService(std::shared_ptr<IBackendServiceBundle> bundle,
                                       std::shared_ptr<common::IEntitySignalService> entitySignalService,
                                       std::shared_ptr<common::ILifecycleService> lifecycleService,
                                       std::shared_ptr<common::IEventControlService> eventControlService)
    : QObject(nullptr),
      APIServiceBase(bundle),
      SideEffectServiceBase(bundle->getEntityService()),
      entitySignalService_(plugins::requireService(std::move(entitySignalService), "vantor::common::IEntitySignalService")),
      lifecycleService_(plugins::requireService(std::move(lifecycleService), "vantor::common::ILifecycleService")),
      eventControlService_(plugins::requireService(std::move(eventControlService), "vantor::common::IEventControlService")),
      gate_(std::make_shared<Gate>())
{
    setMeta(new common::details::ISelvaranAPIServiceMeta());
    // Without a QCoreApplication, the calling thread is used as the invoker's main thread instead.
    QThread* mainThread = QCoreApplication::instance() ? QCoreApplication::instance()->thread() : QThread::currentThread();
    invoker_ = std::make_shared<SelvaranInvokerService>(getTaskService(), mainThread);
    callbackHolder_ = std::make_shared<common::CallbackHolder>(true);

    if (lifecycleService_) {
        connect(lifecycleService_->meta(), &common::details::ILifecycleServiceMeta::initializeServices, this,
                &SelvaranAPIService::onInitialized, Qt::DirectConnection);
        connect(lifecycleService_->meta(), &common::details::ILifecycleServiceMeta::deinitializeServices, this,
                &SelvaranAPIService::onDeinitialized, Qt::DirectConnection);
    }
    if (eventControlService_) {
        // AutoConnection queues the call to this object's thread when the signal comes from
        // another thread, unlike the lifecycle hooks' direct calls; the third signal argument is
        // ignored.
        connect(eventControlService_->meta(), &common::details::IEventControlServiceMeta::eventsReceived, this,
                [this](QList<int> pushed, QList<int> polled, bool) { onEventsReceived(pushed, polled); },
                Qt::AutoConnection);
    }
    if (entitySignalService_) {
        // The predicate matches every User, so any persisted or updated user reaches the callback
        // with the changed ids.
        entitySignalService_
            ->subscribePersistedOrUpdated(onUserPersistedOrUpdated(), db::EntityType::User,
                                          SubjectPredicate<db::User>(ConstantPredicate::All))
            ->runUnmanaged();
    }
}

common::CallbackPtr<QList<int>> SelvaranAPIService::onUserPersistedOrUpdated()
{
    // The callback keeps its own reference to the gate, so it can still test the gate even while
    // the service is being torn down.
    auto gate = gate_;
    return common::Callback<QList<int>>::createInCustomContext(
        callbackHolder_.get(),
        [this, gate](QList<int> ids) {
            if (!gate->enter())
                return;
            // Entered keeps the gate entered until this scope ends.
            Gate::Entered entered{gate};
            // One task per id; a task that finds a run in progress only asks it to repeat.
            for (int i = 0; i < ids.size(); ++i)
                getTaskService()->createTask(guarded([this] { sendUserDataToHFEs(); }))->runUnmanaged();
        },
        nullptr, std::experimental::nullopt);
}

SelvaranAPIService::~SelvaranAPIService()
{
    // Tasks refer to this object: let the running ones end and the later ones do nothing.
    if (lifecycleService_)
        QObject::disconnect(lifecycleService_->meta(), nullptr, this, nullptr);
    if (eventControlService_)
        QObject::disconnect(eventControlService_->meta(), nullptr, this, nullptr);
    callbackHolder_->clear(); // no more user-change calls
    // This runs after every source of new calls has been cut. Later guarded bodies and callbacks
    // return at enter(), and the wait covers those already inside.
    gate_->closeAndWait();
}

std::function<void(std::shared_ptr<AsyncTask>)> SelvaranAPIService::guarded(std::function<void()> body)
{
    auto gate = gate_;
    // The task argument is not used.
    return [gate, body](std::shared_ptr<AsyncTask>) {
        if (!gate->enter())
            return;
        Gate::Entered entered{gate};
        body();
    };
}

// ---- triggers -------------------------------------------------------------------

void SelvaranAPIService::onInitialized()
{
    // The time limit of one request to an HFE, when the server's settings hold one.
    const int requestTimeoutMs = QSettings().value(QStringLiteral("SelvaranPlugin/RequestTimeoutMs"), 0).toInt();
    // Zero, a missing key or a non-numeric value (toInt gives 0) leaves the invoker's own timeout
    // in place.
    if (requestTimeoutMs > 0)
        invoker_->setRequestTimeout(requestTimeoutMs);
    // The TLS configuration and ignorable errors are set before the first requests below go out.
    updateSslConfiguration();
    ignoreSslErrors();
    sendUserDataToHFEs();
    startPushesForAllHfes();
}

void SelvaranAPIService::onDeinitialized() {}

void SelvaranAPIService::onEventsReceived(QList<int> pushedEventIds, QList<int> polledEventIds)
{
    QList<int> ids = pushedEventIds + polledEventIds;
    // Checking the gate first skips the database query once shutdown has begun.
    if (ids.isEmpty() || gate_->isClosed())
        return;
    QVariantList values;
    for (int id : ids)
        values << QVariant(id);
    const auto events = entityService_->getMany<db::Event>(
        SubjectPredicate<db::Event>(PredicateOperator::InList, db::Event::Id, QVariant(values)));
    if (events.isEmpty())
        return;
    // Relevant codes are the host's valid codes plus the turnstile codes.
    QSet<int> relevant = common::EventTypeInfo::getValidCodes();
    relevant.unite(turnstileCodes);
    for (auto const& event : events) {
        if (relevant.contains(event->getCode())) {
            // For example, three relevant events in one notification still start only one push per
            // HFE.
            startPushesForAllHfes(); // once per notification
            return;
        }
    }
}

void SelvaranAPIService::startPushesForAllHfes()
{
    for (auto const& hfe : entityService_->getAll<db::Selvaran_HFE>())
        startPush(hfe);
}

void SelvaranAPIService::startPush(std::shared_ptr<db::Selvaran_HFE> hfe)
{
    // The HFE is captured by shared pointer, so the entity stays alive until the task runs.
    getTaskService()->createTask(guarded([this, hfe] { sendEventDataToHFE(hfe); }))->runUnmanaged();
}

std::shared_ptr<AsyncTask> SelvaranAPIService::synchronizeDataWithHfes()
{
    // Unlike startPush, the task is returned to the caller instead of being run unmanaged here. In
    // one task it does the user run and then each HFE's push in turn.
    return getTaskService()->createTask(guarded([this] {
        sendUserDataToHFEs();
        for (auto const& hfe : entityService_->getAll<db::Selvaran_HFE>())
            sendEventDataToHFE(hfe);
    }));
}

// ---- sending ----------------------------------------------------------------------

QString SelvaranAPIService::getAPICallFromDataType(DataTypeToSend type)
{
    switch (type) {
    case DataTypeToSend::CardRead:
        return QStringLiteral("/api/CardRead");
    case DataTypeToSend::Movement:
        return QStringLiteral("/api/Movement");
    case DataTypeToSend::Visitor:
        return QStringLiteral("/api/Visitor");
    case DataTypeToSend::WorkerPid:
        return QStringLiteral("/api/WorkerPid");
    }
    // This is reached only for a value outside the enumerators, which gets an empty path.
    return QString();
}

void SelvaranAPIService::warnFailure(std::shared_ptr<db::Selvaran_HFE> const& hfe, QString const& what,
                                     QString const& cause)
{
    // For id 7 this gives "HFE 7 (base): what failed: cause", with "unknown error" when the cause
    // is empty.
    qWarning().noquote() << QStringLiteral("[SELVARAN] HFE %1 (%2): %3 failed: %4")
                                .arg(hfe->getId())
                                .arg(hfe->getBaseURL(), what, cause.isEmpty() ? QStringLiteral("unknown error") : cause);
}

std::shared_ptr<std::mutex> SelvaranAPIService::hfeStoreMutex(int hfeId)
{
    std::lock_guard<std::mutex> lock(hfeStoreMutexesMutex_);
    // operator[] inserts a null entry for an unseen id. The mutex is made once and never removed,
    // so every caller for that id gets the same one.
    auto& mutex = hfeStoreMutexes_[hfeId];
    if (!mutex)
        mutex = std::make_shared<std::mutex>();
    return mutex;
}

} // namespace backend
} // namespace vantor
