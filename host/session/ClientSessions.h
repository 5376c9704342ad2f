#pragma once

#include <QMap>
#include <QString>

#include <memory>

namespace vantor {
namespace common {
class AuthenticationService;
}
namespace server {
class HostServer;
class IDispatcher;
} // namespace server

namespace host {

class SessionRoutes;
class SignalServer;

// What the host server offers its clients besides the remote calls themselves: the
// session routes (log-in, log-out, cancel and terminate by request id) and the signal
// channel, which relays the dispatchers' signals and tells them when a client went away.
class ClientSessions
{
public:
    struct Options {
        QString address = QStringLiteral("127.0.0.1");
        quint16 signalPort = 0; // 0: any free port
        QString certificatePath;
        QString keyPath;
        bool plain = false; // only with a plain HTTP server
        int pingIntervalMs = 10000;
    };

    // Call before the server starts: the session routes are added to it. The server
    // must outlive this object.
    ClientSessions(Options options, std::shared_ptr<common::AuthenticationService> authenticationService,
                   server::HostServer* server, QMap<QString, std::shared_ptr<server::IDispatcher>> const& dispatchers);
    ~ClientSessions();

    ClientSessions(ClientSessions const&) = delete;
    ClientSessions& operator=(ClientSessions const&) = delete;

    // Starts the signal channel; false with a reason in *error when it cannot.
    bool start(QString* error = nullptr);
    void stop();
    // Where clients open the signal channel ("wss://address:port").
    QString signalUrl() const;

    std::shared_ptr<SignalServer> signalServer() const { return signalServer_; }

private:
    std::shared_ptr<SignalServer> signalServer_;
    std::shared_ptr<SessionRoutes> routes_;
};

} // namespace host
} // namespace vantor
