#include "backend/SelvaranAPIService.h"
#include "plugin/RequireService.h"

#include "backend/SelvaranSelfCheck.h"
#include "backend/SelvaranVisitor.h"
#include "backend/SelvaranWorkerPid.h"
#include "common/ISelvaranAPIServiceMeta.h"
#include "host/api/APIException.h"
#include "host/api/CallbackHolder.h"
#include "host/api/CallerContext.h"
#include "host/crypto/DatabaseHelper.h"
#include "host/entity/UserQuery.h"
#include "host/services/DataSet.h"
#include "host/services/PendingChangeLock.h"
#include "host/services/SignalTagLock.h"
#include "host/services/TransactionLock.h"
#include "host/entity/Entities.h"
#include "host/entity/EventQuery.h"
#include "host/services/EventTypeInfo.h"
#include "host/services/IEntityService.h"
#include "host/services/IEntitySignalService.h"
#include "host/services/IEventControlService.h"
#include "host/services/ILifecycleService.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QRandomGenerator>
#include <QRegExp>
#include <QSet>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslKey>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <tuple>

namespace vantor {
namespace backend {

using common::ConstantPredicate;
using common::PredicateOperator;
using common::SubjectPredicate;
using vexo::common::AsyncFunction;
using vexo::common::AsyncTask;

namespace {

constexpr int eventBatchSize = 1000;
// The turnstile event codes; a notification holding one of them starts the pushes too.
const QSet<int> turnstileCodes{503, 504, 432, 433};
// Of those, the codes of a passage in the entry direction.
const QSet<int> turnstileEntryCodes{503, 432};
// Seed of the self-check id: every check sends the same id.
constexpr quint32 selfCheckSeed = 0x5e1fc4ecU;

// The coalescing rule of the push and of the user synchronisation. A call that finds
// the work running only marks it requested again and returns; the running call, at
// every exit of its work, runs `atExit`, clears both marks and repeats once when asked.
// A failure ends the loop: a repetition asked for meanwhile is started anew
// (`restart`) and the failure goes on to this caller. `marks` gives the running and
// requested-again flags; it is called only while `mutex` is held.
template <typename Marks, typename Work, typename AtExit, typename Restart, typename Closed>
void runCoalesced(std::recursive_mutex& mutex, Marks marks, Work work, AtExit atExit, Restart restart,
                  Closed closed)
{
    for (;;) {
        {
            std::lock_guard<std::recursive_mutex> lock(mutex);
            auto flags = marks();
            if (std::get<0>(flags)) {
                std::get<1>(flags) = true;
                return;
            }
            std::get<0>(flags) = true;
        }
        std::exception_ptr failure;
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        try {
            atExit();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
        bool again = false;
        {
            std::lock_guard<std::recursive_mutex> lock(mutex);
            auto flags = marks();
            again = std::get<1>(flags);
            std::get<0>(flags) = false;
            std::get<1>(flags) = false;
        }
        if (failure) {
            if (again && !closed())
                restart(); // the repetition runs on; the failure goes to this caller
            std::rethrow_exception(failure);
        }
        if (!again || closed())
            return;
    }
}

} // namespace

// Counts the running work of the service; once closed, new work does nothing and the
// destructor waits until the running work has left.
struct SelvaranAPIService::Gate {
    std::mutex mutex;
    std::condition_variable left;
    int active = 0;
    bool closed = false;

    bool enter()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (closed)
            return false;
        ++active;
        return true;
    }
    void leave()
    {
        std::lock_guard<std::mutex> lock(mutex);
        --active;
        left.notify_all();
    }
    bool isClosed()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return closed;
    }
    void closeAndWait()
    {
        const bool onMainThread =
            QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
        std::unique_lock<std::mutex> lock(mutex);
        closed = true;
        while (active > 0) {
            left.wait_for(lock, std::chrono::milliseconds(5));
            if (onMainThread && active > 0) {
                // Work waiting for the main thread (handlers of tasks started there) goes on.
                lock.unlock();
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                lock.lock();
            }
        }
    }

    struct Entered {
        std::shared_ptr<Gate> gate;
        ~Entered() { gate->leave(); }
    };
};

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
        connect(eventControlService_->meta(), &common::details::IEventControlServiceMeta::eventsReceived, this,
                [this](QList<int> pushed, QList<int> polled, bool) { onEventsReceived(pushed, polled); },
                Qt::AutoConnection);
    }
    if (entitySignalService_) {
        entitySignalService_
            ->subscribePersistedOrUpdated(onUserPersistedOrUpdated(), db::EntityType::User,
                                          SubjectPredicate<db::User>(ConstantPredicate::All))
            ->runUnmanaged();
    }
}

common::CallbackPtr<QList<int>> SelvaranAPIService::onUserPersistedOrUpdated()
{
    auto gate = gate_;
    return common::Callback<QList<int>>::createInCustomContext(
        callbackHolder_.get(),
        [this, gate](QList<int> ids) {
            if (!gate->enter())
                return;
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
    gate_->closeAndWait();
}

std::function<void(std::shared_ptr<AsyncTask>)> SelvaranAPIService::guarded(std::function<void()> body)
{
    auto gate = gate_;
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
    if (requestTimeoutMs > 0)
        invoker_->setRequestTimeout(requestTimeoutMs);
    updateSslConfiguration();
    ignoreSslErrors();
    sendUserDataToHFEs();
    startPushesForAllHfes();
}

void SelvaranAPIService::onDeinitialized() {}

void SelvaranAPIService::onEventsReceived(QList<int> pushedEventIds, QList<int> polledEventIds)
{
    QList<int> ids = pushedEventIds + polledEventIds;
    if (ids.isEmpty() || gate_->isClosed())
        return;
    QVariantList values;
    for (int id : ids)
        values << QVariant(id);
    const auto events = entityService_->getMany<db::Event>(
        SubjectPredicate<db::Event>(PredicateOperator::InList, db::Event::Id, QVariant(values)));
    if (events.isEmpty())
        return;
    QSet<int> relevant = common::EventTypeInfo::getValidCodes();
    relevant.unite(turnstileCodes);
    for (auto const& event : events) {
        if (relevant.contains(event->getCode())) {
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
    getTaskService()->createTask(guarded([this, hfe] { sendEventDataToHFE(hfe); }))->runUnmanaged();
}

std::shared_ptr<AsyncTask> SelvaranAPIService::synchronizeDataWithHfes()
{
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
    return QString();
}

namespace {
// Writes "yyyy-MM-dd<separator>hh:mm:ss.zzz" (23 characters) for a year of four digits.
void writeDateTime(char* text, QDate const& date, QTime const& clock, char separator)
{
    auto put = [text](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + i] = char('0' + value % 10);
    };
    put(0, date.year(), 4);
    text[4] = '-';
    put(5, date.month(), 2);
    text[7] = '-';
    put(8, date.day(), 2);
    text[10] = separator;
    put(11, clock.hour(), 2);
    text[13] = ':';
    put(14, clock.minute(), 2);
    text[16] = ':';
    put(17, clock.second(), 2);
    text[19] = '.';
    put(20, clock.msec(), 3);
}

bool hasFourDigitYear(QDateTime const& time)
{
    const int year = time.date().year();
    return year >= 1000 && year <= 9999;
}

// The time text of a card read: what QDateTime::toString("yyyy-MM-ddThh:mm:ss.zzzZ")
// writes (the time's own zone, T and Z as they stand), without parsing that format
// again for every read.
QString cardReadTime(QDateTime const& time)
{
    if (!hasFourDigitYear(time))
        return time.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzzZ"));
    char text[24];
    writeDateTime(text, time.date(), time.time(), 'T');
    text[23] = 'Z';
    return QString::fromLatin1(text, sizeof text);
}

// The abbreviation of the local time zone at a local time, as QDateTime gives it. It
// takes the C library's time-zone look-up, so it is kept per local hour when the hour
// starts and ends with the same abbreviation (so not across a change to or from
// daylight-saving time).
QString zoneName(QDateTime const& time, QHash<qint64, QString>& known)
{
    const qint64 hour = time.date().toJulianDay() * 24 + time.time().hour();
    auto found = known.constFind(hour);
    if (found != known.constEnd())
        return found.value();
    const QString name = time.timeZoneAbbreviation();
    const QDateTime start(time.date(), QTime(time.time().hour(), 0), Qt::LocalTime);
    const QDateTime end(time.date(), QTime(time.time().hour(), 59, 59, 999), Qt::LocalTime);
    if (start.timeZoneAbbreviation() == name && end.timeZoneAbbreviation() == name)
        known.insert(hour, name);
    return name;
}

// The line "[Selvaran] event received with ID: <id> at: <time>", the id (a QVariant)
// and the time (a QDateTime) as Qt's debug stream writes them. The usual case, an int
// id and a local time, is put together directly: the stream's generic path (format
// parsing, type and enumeration names looked up by name, the time zone) cost more than
// the rest of preparing the read.
void logEventReceived(QVariant const& id, QDateTime const& time, QHash<qint64, QString>& zoneNames)
{
    if (id.userType() != QMetaType::Int || !time.isValid() || time.timeSpec() != Qt::LocalTime ||
        !hasFourDigitYear(time)) {
        qInfo() << "[Selvaran] event received with ID:" << id << "at:" << time;
        return;
    }
    char text[23];
    writeDateTime(text, time.date(), time.time(), ' ');
    qInfo().noquote().nospace() << "[Selvaran] event received with ID: QVariant(int, " << id.toInt()
                                << ") at: QDateTime(" << QLatin1String(text, sizeof text) << ' '
                                << zoneName(time, zoneNames) << " Qt::LocalTime)";
}

// The base URL directly followed by the path. (Joined, not filled into a pattern: a
// base URL with an escape such as "%2F" stays as it is.)
QString endpoint(QString const& baseUrl, QString const& path)
{
    return baseUrl + path;
}
} // namespace

template <typename T>
bool SelvaranAPIService::postAndWait(QString const& url, T const& record, std::function<void(bool)> onResult)
{
    bool accepted = false;
    invoker_->postDataList<T>(url, QList<T>{record})
        ->onResultAvailable(
            [&accepted, onResult](bool ok) {
                accepted = ok;
                if (onResult)
                    onResult(ok);
            },
            true)
        ->runSync(false);
    return accepted;
}

std::shared_ptr<std::mutex> SelvaranAPIService::hfeStoreMutex(int hfeId)
{
    std::lock_guard<std::mutex> lock(hfeStoreMutexesMutex_);
    auto& mutex = hfeStoreMutexes_[hfeId];
    if (!mutex)
        mutex = std::make_shared<std::mutex>();
    return mutex;
}

// ---- event push -------------------------------------------------------------------

void SelvaranAPIService::sendEventDataToHFE(std::shared_ptr<db::Selvaran_HFE> hfe)
{
    if (!hfe)
        return;
    const int id = hfe->getId();
    runCoalesced(
        hfeSendMutex_, [this, id] { return std::tie(hfeSendRunning_[id], hfeSendRequestedAgain_[id]); },
        [this, &hfe] { pushPass(hfe); },
        [this, &hfe, id] {
            // Exit guard: store the position reached.
            auto mutex = hfeStoreMutex(id);
            std::lock_guard<std::mutex> lock(*mutex);
            hfe->save();
        },
        [this, &hfe] { startPush(hfe); }, [this] { return gate_->isClosed(); });
}

void SelvaranAPIService::pushPass(std::shared_ptr<db::Selvaran_HFE> const& hfe)
{
    const QSet<int> validCodes = common::EventTypeInfo::getValidCodes();
    db::EventQuery query(entityService_);
    auto rows = query.getProjectionForEventFromIdWithLimit(common::Integer(hfe->getLastReceivedEventId() + 1),
                                                           common::Limit(eventBatchSize));
    std::sort(rows.begin(), rows.end(),
              [](Row const& a, Row const& b) { return std::get<0>(a).toInt() < std::get<0>(b).toInt(); });
    auto mutex = hfeStoreMutex(hfe->getId());
    PassCache cache;
    for (auto const& row : rows) {
        if (gate_->isClosed())
            return; // the service goes away: the rest waits for the next start
        const int code = std::get<1>(row).toInt();
        if (validCodes.contains(code)) {
            if (auto record = processCardReadEvent(row, hfe, cache)) {
                const QString url = endpoint(hfe->getBaseURL(), getAPICallFromDataType(DataTypeToSend::CardRead));
                if (!postAndWait(url, *record))
                    return; // the position stays before this event: it is sent again first
            }
        }
        std::lock_guard<std::mutex> lock(*mutex);
        hfe->setLastReceivedEventId(std::get<0>(row).toInt());
    }
}

// What a pass needs to know of a reader; looked up once per reader and pass.
struct SelvaranAPIService::ReaderInfo {
    bool readerFound = false;
    std::shared_ptr<db::Door> door; // null: not a door of this HFE that an HFE lists
    int direction = 2;
};

SelvaranAPIService::ReaderInfo SelvaranAPIService::lookUpReader(int readerId, int hfeId)
{
    ReaderInfo info;
    auto reader = entityService_->getById<db::Reader>(readerId);
    if (!reader)
        return info;
    info.readerFound = true;
    auto doorAndRelation = reader->getDoor<true>();
    auto door = doorAndRelation.first;
    if (!door)
        return info;
    auto doorHfe = door->getSelvaran_HFE<false>();
    if (!doorHfe || doorHfe->getId() != hfeId)
        return info;
    if (!isListedDoor(door))
        return info;
    info.door = door;
    info.direction = doorAndRelation.second && doorAndRelation.second->getDirection() == 1 ? 1 : 2;
    return info;
}

bool SelvaranAPIService::isListedDoor(std::shared_ptr<db::Door> const& door)
{
    // The entity service hands out one instance per entity: instances compare.
    for (auto const& any : entityService_->getAll<db::Selvaran_HFE>())
        for (auto const& listedDoor : any->getDoors<false>())
            if (listedDoor == door)
                return true;
    return false;
}

std::experimental::optional<SelvaranMovement> SelvaranAPIService::processTripodEvent(
    Row row, std::shared_ptr<db::Selvaran_HFE> hfe)
{
    if (!hfe)
        return {};
    auto reader = entityService_->getById<db::Reader>(std::get<5>(row).toInt());
    if (!reader)
        return {};
    auto door = reader->getDoor<false>();
    if (!door)
        return {};
    auto doorHfe = door->getSelvaran_HFE<false>();
    if (!doorHfe || doorHfe->getId() != hfe->getId())
        return {};
    const int direction = turnstileEntryCodes.contains(std::get<1>(row).toInt()) ? 1 : 2;
    const QDateTime time = std::get<4>(row).toDateTime();
    if (!time.isValid())
        return {};
    if (!isListedDoor(door))
        return {};
    SelvaranMovement movement;
    movement.dateTime_ = cardReadTime(time);
    movement.gateSerialNumber_ = door->getExternalId();
    movement.directionId_ = direction;
    return movement;
}

std::experimental::optional<SelvaranCardRead> SelvaranAPIService::processCardReadEvent(
    Row row, std::shared_ptr<db::Selvaran_HFE> hfe)
{
    PassCache cache;
    return processCardReadEvent(row, hfe, cache);
}

std::experimental::optional<SelvaranCardRead> SelvaranAPIService::processCardReadEvent(
    Row const& row, std::shared_ptr<db::Selvaran_HFE> const& hfe, PassCache& cache)
{
    const int readerId = std::get<5>(row).toInt();
    if (readerId <= 0)
        return {};
    const QDateTime time = std::get<4>(row).toDateTime();
    logEventReceived(std::get<0>(row), time, cache.zoneNames);
    auto known = cache.readers.find(readerId);
    if (known == cache.readers.end())
        known = cache.readers.insert(readerId, lookUpReader(readerId, hfe->getId()));
    ReaderInfo const& info = known.value();
    if (!info.readerFound) {
        qInfo() << "[Selvaran] event with ID:" << std::get<0>(row) << "has invalid reader";
        return {};
    }
    if (!info.door || !time.isValid())
        return {};
    const int userId = std::get<3>(row).toInt();
    auto user = cache.users.find(userId);
    if (user == cache.users.end())
        user = cache.users.insert(userId, bool(entityService_->getById<db::User>(userId)));
    if (!user.value())
        return {};
    SelvaranCardRead record;
    // The HFEs expect the local time with a literal Z: no conversion to UTC.
    record.dateTime_ = cardReadTime(time);
    record.directionId_ = info.direction;
    record.gateSerialNumber_ = info.door->getExternalId();
    record.pidValue_ = QString::number(userId, 10);
    return record;
}

// ---- user synchronisation -----------------------------------------------------------

void SelvaranAPIService::sendUserDataToHFEs()
{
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
    std::sort(hfes.begin(), hfes.end(), [](auto const& a, auto const& b) {
        return a->getLastReceivedUserId() > b->getLastReceivedUserId();
    });
    const int highest = hfes.first()->getLastReceivedUserId();
    auto users = entityService_->getMany<db::User>(
        SubjectPredicate<db::User>(PredicateOperator::GreaterThan, db::User::Id, QVariant(highest)));
    std::sort(users.begin(), users.end(), [](auto const& a, auto const& b) { return a->getId() < b->getId(); });
    const QRegExp digits(QStringLiteral("[0-9]"));

    for (auto const& user : users) {
        if (gate_->isClosed())
            return;
        std::function<bool(std::shared_ptr<db::Selvaran_HFE> const&)> offer;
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
            offer = [this, visitor](std::shared_ptr<db::Selvaran_HFE> const& hfe) {
                return postAndWait(endpoint(hfe->getBaseURL(), getAPICallFromDataType(DataTypeToSend::Visitor)),
                                   visitor);
            };
        } else {
            if (user->getExternalId().isEmpty()) {
                qWarning() << "[SELVARAN] A user added without external id. We can not sync with HFE. You probably "
                              "added a user manually.";
                continue;
            }
            SelvaranWorkerPid worker;
            worker.pidValue_ = QString::number(user->getId(), 10);
            worker.workerOnConstructionId_ = user->getExternalId().toInt(nullptr, 10);
            offer = [this, worker](std::shared_ptr<db::Selvaran_HFE> const& hfe) {
                return postAndWait(endpoint(hfe->getBaseURL(), getAPICallFromDataType(DataTypeToSend::WorkerPid)),
                                   worker);
            };
        }
        bool accepted = false;
        for (auto const& hfe : hfes) {
            if (offer(hfe)) {
                auto mutex = hfeStoreMutex(hfe->getId());
                std::lock_guard<std::mutex> lock(*mutex);
                hfe->setLastReceivedUserId(user->getId());
                hfe->save();
                accepted = true;
                break;
            }
        }
        if (!accepted)
            return; // offered again first on the next run
    }
}

// ---- health check -------------------------------------------------------------------

std::shared_ptr<AsyncFunction<bool>> SelvaranAPIService::doHfeHealthCheck(int hfeId)
{
    auto gate = gate_;
    return getTaskService()->createFunction<bool>(
        std::function<void(std::shared_ptr<AsyncFunction<bool>>)>([this, gate, hfeId](std::shared_ptr<AsyncFunction<bool>> function) {
            if (!gate->enter()) {
                function->setResult(false);
                return;
            }
            Gate::Entered entered{gate};
            bool flag = false;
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
            invoker_->healthCheck(url, check)->onResultAvailable([&flag](bool ok) { flag = ok; }, true)->runSync(false);
            function->setResult(flag);
        }));
}

// ---- TLS settings ---------------------------------------------------------------------

void SelvaranAPIService::updateSslConfiguration()
{
    auto config = entityService_->getOne<db::Selvaran_Config>(SubjectPredicate<db::Selvaran_Config>(ConstantPredicate::All));
    if (!config) {
        invoker_->setSslConfiguration(nullptr);
        qWarning() << "[SELVARAN] plugin not configured yet, skipping SSL configuration";
        return;
    }
    QFile file(config->getSslKeyLocation());
    if (config->getSslKeyLocation().isEmpty() || !file.open(QIODevice::ReadOnly)) {
        invoker_->setSslConfiguration(nullptr);
        qWarning() << "[SELVARAN] SSL files not configured yet, skipping SSL configuration";
        return;
    }
    const QByteArray passPhrase = common::DatabaseHelper::dechipper(config->getPassword()).toUtf8();
    QSslKey key;
    QSslCertificate certificate;
    QList<QSslCertificate> additional;
    if (!QSslCertificate::importPkcs12(&file, &key, &certificate, &additional, passPhrase)) {
        invoker_->setSslConfiguration(nullptr);
        qWarning() << "[SELVARAN] could not import SSL files, skipping SSL configuration";
        return;
    }
    // The web-service base takes the configuration over (held by value, copied into
    // every request).
    auto configuration = std::make_unique<QSslConfiguration>();
    configuration->setPrivateKey(key);
    if (additional.size() <= 1)
        configuration->setLocalCertificate(certificate);
    else
        // The presented chain starts with the bundle's own certificate, which goes
        // with the private key, followed by the bundle's other certificates.
        configuration->setLocalCertificateChain(QList<QSslCertificate>{certificate} + additional);
    invoker_->setSslConfiguration(configuration.release());
}

void SelvaranAPIService::ignoreSslErrors()
{
    QSettings settings;
    // Off unless the administrator turned it on: the HFEs' certificates are checked.
    const bool ignore = settings.value(QStringLiteral("SelvaranPlugin/IgnoreSslErrors"), false).toBool();
    QList<QSslError> errors;
    if (ignore) {
        for (auto code :
             {QSslError::UnableToGetIssuerCertificate, QSslError::UnableToDecryptCertificateSignature,
              QSslError::UnableToDecodeIssuerPublicKey, QSslError::CertificateSignatureFailed,
              QSslError::CertificateNotYetValid, QSslError::CertificateExpired, QSslError::InvalidNotBeforeField,
              QSslError::InvalidNotAfterField, QSslError::UnableToGetLocalIssuerCertificate,
              QSslError::UnableToVerifyFirstCertificate, QSslError::CertificateRevoked, QSslError::InvalidCaCertificate,
              QSslError::PathLengthExceeded, QSslError::InvalidPurpose, QSslError::CertificateUntrusted,
              QSslError::CertificateRejected, QSslError::SubjectIssuerMismatch,
              QSslError::AuthorityIssuerSerialNumberMismatch, QSslError::NoPeerCertificate, QSslError::HostNameMismatch,
              QSslError::UnspecifiedError, QSslError::NoSslSupport, QSslError::CertificateBlacklisted})
            errors << QSslError(code);
    }
    invoker_->setIgnorableSslErrors(errors);
}

} // namespace backend
} // namespace vantor

namespace vantor {
namespace backend {

// ---- configuration --------------------------------------------------------------------

std::shared_ptr<AsyncFunction<common::UserDataResponse>> SelvaranAPIService::getConfig()
{
    auto gate = gate_;
    return getTaskService()->createFunction<common::UserDataResponse>(
        std::function<void(std::shared_ptr<AsyncFunction<common::UserDataResponse>>)>(
            [this, gate](std::shared_ptr<AsyncFunction<common::UserDataResponse>> function) {
                if (!gate->enter())
                    throw std::runtime_error("The service is shutting down.");
                Gate::Entered entered{gate};
                getConfigBody(function);
            }));
}

void SelvaranAPIService::getConfigBody(std::shared_ptr<AsyncFunction<common::UserDataResponse>> const& function)
{
    auto dataSet = std::make_shared<common::DataSet>();
    const auto doors = entityService_->getMany<db::Door>(
        SubjectPredicate<db::Door>(PredicateOperator::Equal, db::Door::Kind, QVariant(int(db::Door::TurnstileKind))));
    const auto hfes = entityService_->getAll<db::Selvaran_HFE>();
    common::DataSet::RelationSet relations;
    for (auto const& hfe : hfes) {
        QList<common::RelationWithKeys> ofHfe;
        for (auto const& door : hfe->getDoors<false>())
            ofHfe << common::RelationWithKeys(std::make_shared<db::Selvaran_HFEDoorsRelation>(), hfe->getId(), door->getId());
        relations.unite(QSet<common::RelationWithKeys>(ofHfe.begin(), ofHfe.end()));
    }
    auto configs = entityService_->getAll<db::Selvaran_Config>();
    std::shared_ptr<db::Selvaran_Config> config = configs.isEmpty() ? nullptr : configs.first();
    if (!config) {
        config = entityService_->create<db::Selvaran_Config>();
        config->postCreate();
    }
    if (auto group = config->getAccessGroup<false>())
        relations.unite({common::RelationWithKeys(std::make_shared<db::Selvaran_ConfigAccessGroupRelation>(),
                                                  config->getId(), group->getId())});
    // The configuration goes out without its certificate password: a detached copy of
    // the entity carries an empty one (saveConfig keeps the stored password then).
    auto outgoing = std::make_shared<db::Selvaran_Config>();
    outgoing->setId(config->getId());
    outgoing->assignFieldValues(config->fieldValues());
    outgoing->setPassword(QString());

    auto asSet = [](auto const& list) {
        common::DataSet::EntitySet set;
        for (auto const& entity : list)
            set.insert(entity);
        return set;
    };
    dataSet->addEntities(common::DataSet::EntitySet{outgoing});
    dataSet->addEntities(asSet(entityService_->getAll<db::Selvaran_VisitorReasonCategory>()));
    dataSet->addEntities(asSet(entityService_->getAll<db::AccessGroup>()));
    dataSet->addEntities(asSet(doors));
    dataSet->addEntities(asSet(hfes));
    dataSet->addRelations(relations);

    common::UserDataResponse response;
    response.dataSet = dataSet;
    response.userData.insert(ignoreSsl, !invoker_->getIgnorableSslErrors().isEmpty());
    function->setResult(response);
}

std::shared_ptr<AsyncTask> SelvaranAPIService::saveConfig(common::UserDataResponse dataSetAndIgnoreError)
{
    auto gate = gate_;
    return getTaskService()->createTask([this, gate, dataSetAndIgnoreError](std::shared_ptr<AsyncTask>) {
        if (!gate->enter())
            throw std::runtime_error("The service is shutting down.");
        Gate::Entered entered{gate};
        saveConfigBody(dataSetAndIgnoreError);
    });
}

void SelvaranAPIService::saveConfigBody(common::UserDataResponse const& response)
{
    if (!response.dataSet)
        throw common::APIException(common::APIException::InvalidData, QStringLiteral("Invalid data."));
    auto const& dataSet = response.dataSet;
    {
        common::TransactionLock transaction(entityService_, nullptr);

        // New HFEs receive only the events and users that come after them.
        const auto created = dataSet->filterCreated<db::Selvaran_HFE>();
        if (!created.isEmpty()) {
            const int eventId = db::EventQuery(entityService_).maxId();
            const int userId = db::UserQuery(entityService_).maxId();
            for (auto const& hfe : created) {
                hfe->setLastReceivedEventId(eventId);
                hfe->setLastReceivedUserId(userId);
            }
        }

        // The positions of existing HFEs belong to the service: a change set read
        // earlier carries old ones, which would send events and users again. The
        // HFEs' stores are held until the save is done.
        QList<std::shared_ptr<std::mutex>> held;
        QList<int> ids;
        for (auto const& entity : dataSet->getEntities(db::EntityType::Selvaran_HFE))
            if (entity && !entity->isNew() && !entity->isDeleted())
                ids << entity->getId();
        std::sort(ids.begin(), ids.end());
        for (int id : ids)
            held << hfeStoreMutex(id);
        for (auto const& mutex : held)
            mutex->lock();
        struct Unlock {
            QList<std::shared_ptr<std::mutex>>& held;
            ~Unlock()
            {
                for (auto const& mutex : held)
                    mutex->unlock();
            }
        } unlock{held};
        for (auto const& entity : dataSet->getEntities(db::EntityType::Selvaran_HFE)) {
            if (!entity || entity->isNew() || entity->isDeleted())
                continue;
            auto incoming = std::static_pointer_cast<db::Selvaran_HFE>(entity);
            auto live = entityService_->getById<db::Selvaran_HFE>(incoming->getId());
            if (live && live != incoming) {
                incoming->setLastReceivedEventId(live->getLastReceivedEventId());
                incoming->setLastReceivedUserId(live->getLastReceivedUserId());
            }
        }
        // The configuration comes back without its password: keep the stored one. A
        // password typed on a client of this server arrives in the request form and is
        // encoded here with the host's key; nothing is stored in the clear.
        for (auto const& entity : dataSet->getEntities(db::EntityType::Selvaran_Config)) {
            if (!entity || entity->isDeleted())
                continue;
            auto incoming = std::static_pointer_cast<db::Selvaran_Config>(entity);
            if (!incoming->getPassword().isEmpty()) {
                try {
                    incoming->setPassword(common::DatabaseHelper::toStoredForm(incoming->getPassword()));
                } catch (std::exception const& e) {
                    throw common::APIException(common::APIException::InvalidData,
                                               QStringLiteral("The certificate password cannot be stored: %1")
                                                   .arg(QString::fromUtf8(e.what())));
                }
                continue;
            }
            if (entity->isNew())
                continue;
            auto live = entityService_->getById<db::Selvaran_Config>(incoming->getId());
            if (live && live != incoming)
                incoming->setPassword(live->getPassword());
        }

        const common::DataSet::AllowedOperations all(0x1f);
        dataSet->getSaver(entityService_)
            .entities({db::EntityType::Door}, all)
            .entities({db::EntityType::Selvaran_HFE}, all)
            .entities({db::EntityType::Selvaran_Config}, all)
            .entities({db::EntityType::Selvaran_VisitorReasonCategory}, all)
            .relations({db::RelationType::Selvaran_HFEDoorsRelation}, all)
            .relations({db::RelationType::Selvaran_ConfigAccessGroupRelation}, all)
            .save();
        transaction.allowCommit();
        // Stored first: a commit that fails leaves the setting and the TLS settings
        // as they were, and fails the save.
        transaction.commit();

        updateSslConfiguration();
        {
            QSettings settings;
            // A process without an organisation name starts with an access error although
            // its settings file is written; only a status that the write itself changed, or
            // a store that cannot be written at all, is a failure.
            const bool statusBefore = settings.status() == QSettings::NoError;
            settings.setValue(QStringLiteral("SelvaranPlugin/IgnoreSslErrors"), response.userData.value(ignoreSsl).toBool());
            settings.sync();
            if (!settings.isWritable() || (statusBefore && settings.status() != QSettings::NoError)) {
                ignoreSslErrors(); // what the settings still hold
                throw std::runtime_error("The setting of ignored TLS errors could not be written.");
            }
        }
        ignoreSslErrors();
    }
}

// ---- worker-data import -----------------------------------------------------------------

std::shared_ptr<AsyncTask> SelvaranAPIService::WorkerDataProxy(QList<SelvaranWorkerData> data)
{
    auto gate = gate_;
    return getTaskService()->createTask([this, gate, data](std::shared_ptr<AsyncTask>) {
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

    common::SignalTagLock tag(entityService_, context, false);
    QList<std::shared_ptr<db::User>> announce;
    {
        common::PendingChangeLock pending(getPendingChangeService());
        common::TransactionLock transaction(entityService_, nullptr);
        // The default access group every imported worker gets, looked up once.
        std::shared_ptr<db::AccessGroup> defaultGroup;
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
            auto matches = entityService_->getMany<db::User>(
                SubjectPredicate<db::User>(PredicateOperator::Equal, db::User::TaxNumber, QVariant(record.taxId_)));
            std::shared_ptr<db::User> user;
            if (!matches.isEmpty()) {
                user = matches.first();
                announce << user;
            } else {
                user = entityService_->create<db::User>();
                user->postCreate();
            }
            user->setExternalId(QString::number(record.workerOnConstructionId_, 10));
            user->setFirstName(record.givenName_);
            user->setLastName(record.surname_);
            user->setTaxNumber(record.taxId_);
            user->setIsActive(true);
            if (defaultGroup && user->getAccessGroup<false>() != defaultGroup)
                user->setAccessGroup(defaultGroup, db::AccessGroupUserRelation());
            user->save();
        }
        transaction.allowCommit();
    }
    // Users the HFEs already know are announced again to those past them.
    const auto hfes = announce.isEmpty() ? QList<std::shared_ptr<db::Selvaran_HFE>>()
                                         : entityService_->getAll<db::Selvaran_HFE>();
    for (auto const& user : announce) {
        for (auto const& hfe : hfes) {
            if (hfe->getLastReceivedUserId() <= user->getId())
                continue;
            SelvaranWorkerPid record;
            record.pidValue_ = QString::number(user->getId(), 10);
            record.workerOnConstructionId_ = user->getExternalId().toInt(nullptr, 10);
            invoker_->postDataList<SelvaranWorkerPid>(endpoint(hfe->getBaseURL(), getAPICallFromDataType(DataTypeToSend::WorkerPid)),
                                                      QList<SelvaranWorkerPid>{record})
                ->runUnmanaged();
        }
    }
}

} // namespace backend
} // namespace vantor
