#pragma once

#include "host/core/api/AuthorizationHelper.h"
#include "host/core/api/CallerContext.h"
#include "host/net/dispatcher/DispatcherBase.h"
#include "host/net/dispatcher/IDispatcherMeta.h"
#include "host/core/tasks/AsyncFunction.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <typeindex>

namespace vantor {
namespace common {
class ClientServicesAuthorizator;
}

namespace server {

// The server side of the remote calls of one host client service
// ("/api/<service>/<method>"), with the steps of the plug-ins' dispatchers: the
// caller is resolved from the auth token (a company other than the session's only
// when the caller may act for it; a caller without a valid session is answered 401
// "Authentication required" before the body is read), the body is read (unreadable:
// 400 "Failed to parse JSON body."; a content beyond the limit: 413 "Payload too
// large."), the authorizator decides (no authorizator: 403 "Unable to authorize";
// refused: 403 "Access denied", or 401 should the session have ended meanwhile), and the
// operation's task runs to its end on the request's thread. Its result is the answer
// envelope (200); an APIException gives a 200 error envelope, any other failure 500
// "Internal server error.", a call ended by a cancellation or termination 204.
// Calls with a request id can be cancelled and terminated through the meta object.
class ClientServiceDispatcher : public QObject, public DispatcherBase<void, details::IDispatcherMeta>
{
    Q_OBJECT

public:
    using Authorizator = common::ClientServicesAuthorizator;

    // Who calls: the caller's context (the session's, never one a body names) and its
    // administrator and group.
    struct Caller {
        common::CallerContext context;
        common::AuthorizationHelper::AdminAndGroup adminAndGroup;
    };

    // One call, made from the body it read.
    struct Prepared {
        std::function<bool(Authorizator const&, common::CallerContext const&)> allowed;
        // An unstarted function whose result is the answer envelope's text.
        std::function<std::shared_ptr<vexo::common::AsyncFunction<QString>>(Caller const&)> obtain;
    };
    // Reads the body; throws when it cannot.
    using Operation = std::function<Prepared(QString const& body)>;

    ClientServiceDispatcher(QString serviceName, std::type_index serviceType, QMap<QString, Operation> operations,
                            std::shared_ptr<Authorizator> authorizator,
                            std::shared_ptr<common::IEntityService> entityService,
                            std::shared_ptr<common::IAuthenticationService> authenticationService,
                            std::shared_ptr<backend::ICompanyAccessService> companyAccessService);
    ~ClientServiceDispatcher() override;

    std::type_index getServiceType() const override { return serviceType_; }
    QString serviceName() const { return serviceName_; }

    void initSignalConnections() override {}
    bool canDispatch(QString const& verb, QString const& method) override;
    void doDispatch(QString const& authToken, QString const& method, QString const& body,
                    std::experimental::optional<QUuid> requestId, std::experimental::optional<int> companyId,
                    Responder responder) override;

public slots:
    void onClientDisconnected(QString const& authToken) override;
    void onAsyncTaskCancelled(QUuid const& taskId, QString const& authToken) override;
    void onAsyncTaskTerminated(QUuid const& taskId, QString const& authToken) override;

private:
    QString serviceName_;
    std::type_index serviceType_;
    QMap<QString, Operation> operations_;
    std::shared_ptr<Authorizator> authorizator_;
};

} // namespace server
} // namespace vantor
