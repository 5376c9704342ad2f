#pragma once

#include "host/net/dispatcher/HTTPStatusCode.h"
#include "host/net/dispatcher/IDispatcherMeta.h"

#include <QString>
#include <QUuid>

#include <experimental/optional>
#include <functional>
#include <typeindex>

namespace vantor {
namespace server {

// The server side of one service's remote calls. The host asks canDispatch(verb,
// method) for each request addressed to the service and, when it answers true, calls
// doDispatch on one of its request threads. Every answer is one call of the responder.
class IDispatcher
{
public:
    using Responder = std::function<void(HTTPStatusCode, QString const&)>;

    virtual ~IDispatcher();

    virtual std::type_index getServiceType() const;
    virtual bool canDispatch(QString const& verb, QString const& method) = 0;
    virtual void doDispatch(QString const& authToken, QString const& method, QString const& body,
                            std::experimental::optional<QUuid> requestId,
                            std::experimental::optional<int> companyId, Responder responder) = 0;
    virtual void initSignalConnections() = 0;

    // The signal carrier (made and owned by the dispatcher base).
    details::IDispatcherMeta* meta() const { return meta_; }

protected:
    details::IDispatcherMeta* meta_ = nullptr;
};

} // namespace server
} // namespace vantor
