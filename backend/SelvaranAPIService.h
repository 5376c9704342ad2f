#pragma once

#include "common/SelvaranCardRead.h"
#include "backend/SelvaranInvokerService.h"
#include "common/SelvaranMovement.h"
#include "common/SelvaranWorkerData.h"
#include "common/ISelvaranAPIService.h"
#include "common/UserDataResponse.h"
#include "host/core/api/Callback.h"
#include "host/core/entity/EventQuery.h"
#include "host/core/services/BackendServices.h"
#include "host/core/tasks/AsyncFunction.h"
#include "host/core/tasks/AsyncTask.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <experimental/optional>
#include <functional>
#include <memory>
#include <mutex>

namespace vantor {
namespace db {
class Door;
class Selvaran_HFE;
} // namespace db
namespace common {
class CallbackHolder;
class IEntitySignalService;
class ILifecycleService;
class IEventControlService;
} // namespace common

namespace backend {

// The server side of the registry synchronisation: forwards every card read at an
// HFE's door to that HFE, announces new users, runs health checks, returns and saves
// the configuration and imports the workers that HFEs post.
//
// One push per HFE and one user synchronisation run at a time; a request that arrives
// meanwhile makes the running one repeat once when it ends. The object waits for the
// work it started before it goes away.
class SelvaranAPIService : public QObject,
                           public APIServiceBase,
                           public SideEffectServiceBase,
                           public common::ISelvaranAPIService
{
    Q_OBJECT

public:
    enum class DataTypeToSend : int { CardRead = 0, Movement = 1, Visitor = 2, WorkerPid = 3 };

    SelvaranAPIService(std::shared_ptr<IBackendServiceBundle> bundle,
                       std::shared_ptr<common::IEntitySignalService> entitySignalService,
                       std::shared_ptr<common::ILifecycleService> lifecycleService,
                       std::shared_ptr<common::IEventControlService> eventControlService);
    ~SelvaranAPIService() override;

    // The key of the ignore-SSL flag in the configuration's user data.
    static const QString ignoreSsl;

    std::shared_ptr<vexo::common::AsyncFunction<common::UserDataResponse>> getConfig() override;
    std::shared_ptr<vexo::common::AsyncTask> synchronizeDataWithHfes() override;
    std::shared_ptr<vexo::common::AsyncTask> saveConfig(common::UserDataResponse dataSetAndIgnoreError) override;
    std::shared_ptr<vexo::common::AsyncFunction<bool>> doHfeHealthCheck(int hfeId) override;
    std::shared_ptr<vexo::common::AsyncTask> WorkerDataProxy(QList<SelvaranWorkerData> data) override;

    // The HTTPS client every request to an HFE goes through.
    std::shared_ptr<SelvaranInvokerService> getInvoker() const { return invoker_; }

private slots:
    void onEventsReceived(QList<int> pushedEventIds, QList<int> polledEventIds);
    void onInitialized();
    void onDeinitialized();
    common::CallbackPtr<QList<int>> onUserPersistedOrUpdated();

private:
    struct Gate;
    using Row = db::EventQuery::getProjectionForEventFromIdWithLimitRow;

    void sendEventDataToHFE(std::shared_ptr<db::Selvaran_HFE> hfe);
    std::experimental::optional<SelvaranCardRead> processCardReadEvent(Row row, std::shared_ptr<db::Selvaran_HFE> hfe);
    // Within one pass a reader's door and a user's existence are looked up once.
    struct ReaderInfo;
    struct PassCache {
        QHash<int, ReaderInfo> readers;
        QHash<int, bool> users;
        QHash<qint64, QString> zoneNames; // local hour -> time-zone abbreviation, where it holds all hour
    };
    std::experimental::optional<SelvaranCardRead> processCardReadEvent(Row const& row,
                                                                       std::shared_ptr<db::Selvaran_HFE> const& hfe,
                                                                       PassCache& cache);
    ReaderInfo lookUpReader(int readerId, int hfeId);
    // A turnstile movement of the row at a door of this HFE: entry (1) for the codes
    // 503 and 432, exit (2) otherwise; empty when the row is none. No pass sends
    // movements yet.
    std::experimental::optional<SelvaranMovement> processTripodEvent(Row row, std::shared_ptr<db::Selvaran_HFE> hfe);
    // Whether an HFE lists the door among its doors.
    bool isListedDoor(std::shared_ptr<db::Door> const& door);
    static QString getAPICallFromDataType(DataTypeToSend type);
    void sendUserDataToHFEs();
    void updateSslConfiguration();
    void ignoreSslErrors();

    void getConfigBody(std::shared_ptr<vexo::common::AsyncFunction<common::UserDataResponse>> const& function);
    void saveConfigBody(common::UserDataResponse const& response);
    void workerDataProxyBody(QList<SelvaranWorkerData> const& data);

    // One pass of the push: posts the HFE's card reads after its position in order and
    // moves the position past each one sent (or passed over); it stops at the first
    // failed post (one warning), leaving the position before that event.
    void pushPass(std::shared_ptr<db::Selvaran_HFE> const& hfe);
    void userSyncRun();
    // Posts one record and waits for the transport's answer; a failure's cause goes to cause.
    template <typename T>
    bool postAndWait(QString const& url, T const& record, std::function<void(bool)> onResult = nullptr,
                     QString* cause = nullptr);
    // The warning an operator sees when a request to an HFE fails: the HFE (id and base
    // URL), what was sent and why it failed.
    static void warnFailure(std::shared_ptr<db::Selvaran_HFE> const& hfe, QString const& what, QString const& cause);
    // Changes and saves of one HFE entity are serialised (pushes and user runs share it).
    std::shared_ptr<std::mutex> hfeStoreMutex(int hfeId);
    // Starts an unmanaged task that pushes the HFE's backlog.
    void startPush(std::shared_ptr<db::Selvaran_HFE> hfe);
    void startPushesForAllHfes();
    // A task body that runs only while the service is alive, and that the destructor
    // waits for.
    std::function<void(std::shared_ptr<vexo::common::AsyncTask>)> guarded(std::function<void()> body);

    std::shared_ptr<common::IEntitySignalService> entitySignalService_;
    std::shared_ptr<common::ILifecycleService> lifecycleService_;
    std::shared_ptr<common::IEventControlService> eventControlService_;
    std::shared_ptr<SelvaranInvokerService> invoker_;
    std::shared_ptr<common::CallbackHolder> callbackHolder_;

    std::recursive_mutex hfeSendMutex_;
    QMap<int, bool> hfeSendRunning_;
    QMap<int, bool> hfeSendRequestedAgain_;

    std::recursive_mutex userSyncMutex_;
    bool userSyncRunning_ = false;
    bool userSyncRequestedAgain_ = false;

    std::mutex hfeStoreMutexesMutex_;
    QMap<int, std::shared_ptr<std::mutex>> hfeStoreMutexes_;

    std::shared_ptr<Gate> gate_;

    // Tests reach the private steps through this class (defined by the tests).
    friend class SelvaranAPIServiceTestSeam;
};

} // namespace backend
} // namespace vantor
