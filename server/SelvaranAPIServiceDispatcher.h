#pragma once

#include "common/SelvaranWorkerData.h"
#include "common/ISelvaranAPIService.h"
#include "common/ISelvaranAPIServiceAuthorizator.h"
#include "common/UserDataResponse.h"
#include "host/core/api/CallerContext.h"
#include "host/core/api/IAuthorizationSubject.h"
#include "host/net/dispatcher/DispatcherBase.h"
#include "host/net/dispatcher/IDispatcherMeta.h"
#include "host/core/tasks/AsyncFunction.h"
#include "host/core/tasks/AsyncTask.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <experimental/optional>
#include <functional>
#include <memory>
#include <mutex>

namespace vantor {
namespace common {
class IEntityService;
class IAuthenticationService;
class EntityCacheService;
} // namespace common
namespace backend {
class ICompanyAccessService;
}

namespace server {

// The server side of the remote calls of ISelvaranAPIService ("SelvaranAPIService").
//
// Each call resolves the caller from its auth token (a caller without a valid session
// is answered 401 before the body is read), reads the operation's argument record
// from the body, asks the authorizator and runs the core service's task to its
// end on the calling thread, answering once through the responder: 200 with an
// envelope for every completed call (also an API error), otherwise 204, 400, 401, 403,
// 404 or 500 with a fixed text. Calls that carry a request id are kept as pending
// tasks, which the host cancels or terminates through the meta object's signals;
// their progress is relayed to the client. The core service's configUpdated signal is
// relayed to the clients.
class SelvaranAPIServiceDispatcher
    : public QObject,
      public DispatcherBase<common::ISelvaranAPIService, details::IDispatcherMeta>,
      public common::ITypedAuthorizationSubject<common::ISelvaranAPIServiceAuthorizator>
{
    Q_OBJECT

public:
    using Authorizator = common::ISelvaranAPIServiceAuthorizator;
    using Base = DispatcherBase<common::ISelvaranAPIService, details::IDispatcherMeta>;

    SelvaranAPIServiceDispatcher(std::shared_ptr<common::ISelvaranAPIService> service,
                                 std::shared_ptr<common::IEntityService> entityService,
                                 std::shared_ptr<common::IAuthenticationService> authenticationService,
                                 std::shared_ptr<common::EntityCacheService> entityCacheService,
                                 std::shared_ptr<backend::ICompanyAccessService> companyAccessService);
    ~SelvaranAPIServiceDispatcher() override;

    void initSignalConnections() override;
    bool canDispatch(QString const& verb, QString const& method) override;
    void doDispatch(QString const& authToken, QString const& method, QString const& body,
                    std::experimental::optional<QUuid> requestId, std::experimental::optional<int> companyId,
                    Responder responder) override;

    std::shared_ptr<Authorizator> getAuthorizator() override;
    void setAuthorizator(std::shared_ptr<Authorizator> authorizator) override;

public slots:
    void onClientDisconnected(QString const& authToken) override;
    void onAsyncTaskCancelled(QUuid const& taskId, QString const& authToken) override;
    void onAsyncTaskTerminated(QUuid const& taskId, QString const& authToken) override;

signals:
    // Declared for the host's signal table; everything goes out through meta().
    void signalDispatch(QString service, QString message);
    void asyncTaskProgress(QString service, QString authToken, QString message);
    void callbackDispatch(QString service, QString authToken, QString message);
    void callbackRemoved(QString service, QString authToken, QString message);
    void datasetPersisting(QString service, QString authToken, QString message);
    void datasetPersisted(QString service, QString authToken, QString message);

private slots:
    void on_configUpdated();

private:
    // Who calls: the caller context and its administrator pair, decided once per call.
    struct Caller;

    void dispatchGetConfig(QString const& authToken, QString const& method, QString const& body,
                           std::experimental::optional<QUuid> requestId, std::experimental::optional<int> companyId,
                           Responder responder);
    void dispatchSynchronizeDataWithHfes(QString const& authToken, QString const& method, QString const& body,
                                         std::experimental::optional<QUuid> requestId,
                                         std::experimental::optional<int> companyId, Responder responder);
    void dispatchSaveConfig(QString const& authToken, QString const& method, QString const& body,
                            std::experimental::optional<QUuid> requestId, std::experimental::optional<int> companyId,
                            Responder responder);
    void dispatchDoHfeHealthCheck(QString const& authToken, QString const& method, QString const& body,
                                  std::experimental::optional<QUuid> requestId,
                                  std::experimental::optional<int> companyId, Responder responder);
    void dispatchWorkerDataProxy(QString const& authToken, QString const& method, QString const& body,
                                 std::experimental::optional<QUuid> requestId,
                                 std::experimental::optional<int> companyId, Responder responder);
    void removeCallback(QString const& authToken, QString const& body, Responder const& responder);

    // The steps every operation shares. prepare reads the arguments (throws when the
    // body cannot be read), check asks the authorizator, obtain makes the task and
    // registers its finish handler.
    void dispatchOperation(QString const& authToken, QString const& method,
                           std::experimental::optional<QUuid> requestId, std::experimental::optional<int> companyId,
                           Responder const& responder, std::function<void()> const& prepare,
                           std::function<bool(Authorizator&, common::CallerContext const&)> const& check,
                           std::function<std::shared_ptr<vexo::common::AsyncTask>(
                               Caller const&, std::shared_ptr<bool> const& replied)> const& obtain);

    std::shared_ptr<Authorizator> authorizator_;
    std::mutex authorizatorMutex_;
    std::function<std::shared_ptr<vexo::common::AsyncFunction<common::UserDataResponse>>()> getConfigOverride_;
    std::function<std::shared_ptr<vexo::common::AsyncTask>()> synchronizeDataWithHfesOverride_;
    std::function<std::shared_ptr<vexo::common::AsyncTask>(common::UserDataResponse)> saveConfigOverride_;
    std::function<std::shared_ptr<vexo::common::AsyncFunction<bool>>(int)> doHfeHealthCheckOverride_;
    std::function<std::shared_ptr<vexo::common::AsyncTask>(QList<backend::SelvaranWorkerData>)>
        WorkerDataProxyOverride_;
};

} // namespace server
} // namespace vantor
