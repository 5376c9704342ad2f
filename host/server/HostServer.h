#pragma once

#include "host/dispatcher/IDispatcher.h"
#include "host/server/PluginDispatchHandler.h"

#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <mutex>
#include <thread>

namespace vantor {
namespace server {

// The host's HTTPS server (plain HTTP only when asked) on a pool of request threads.
//
// Remote calls: "POST /api/<service>/<method>" with the headers "auth-token",
// "request-id" (a UUID) and "company-id" go to the dispatcher registered under the
// service: unknown service 404 "Service not found", a method the dispatcher does not
// take 404 "Method not found", otherwise doDispatch on the request's thread. Every
// other request is offered to the plug-in routes in their order of registration;
// none takes it: 404 "Not found".
//
// Every request gets exactly one answer: the first a dispatcher gives (later ones are
// dropped), 500 "Internal server error." when a handler gives none or throws. Requests
// whose headers or body exceed the limits get 431 or 413.
class HostServer
{
public:
    struct Options {
        QString address = QStringLiteral("127.0.0.1");
        quint16 port = 0; // 0: any free port
        QString certificatePath;
        QString keyPath;
        bool plainHttp = false;
        int threads = 8;
        qint64 maxHeaderBytes = 16 * 1024;
        qint64 maxBodyBytes = 16 * 1024 * 1024;
        int readTimeoutMs = 10000;
        int writeTimeoutMs = 10000;
        int keepAliveTimeoutMs = 5000;
    };

    explicit HostServer(Options options);
    ~HostServer();

    HostServer(HostServer const&) = delete;
    HostServer& operator=(HostServer const&) = delete;

    // Register before start().
    void registerDispatcher(QString const& service, std::shared_ptr<IDispatcher> dispatcher);
    void addPluginDispatchHandler(std::shared_ptr<common::PluginDispatchHandler> handler);

    // Binds and starts serving; false with a reason in *error when it cannot.
    bool start(QString* error = nullptr);
    void stop();
    bool isRunning() const;
    quint16 port() const { return port_; }
    // "https://127.0.0.1:<port>" (or http).
    QString baseUrl() const;

    // What the host tells the dispatchers about its clients.
    void clientDisconnected(QString const& authToken);
    bool cancelTask(QString const& service, QUuid const& requestId, QString const& authToken);
    bool terminateTask(QString const& service, QUuid const& requestId, QString const& authToken);

private:
    struct Impl;
    Options options_;
    std::unique_ptr<Impl> impl_;
    std::thread thread_;
    quint16 port_ = 0;
};

} // namespace server
} // namespace vantor
