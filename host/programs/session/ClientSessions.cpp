/*
 * Builds the signal server with every given dispatcher, sends its client-disconnect notices to the
 * host server, and adds the session routes, which share that signal server, to the host server as
 * a dispatch handler.
 */
#include "host/programs/session/ClientSessions.h"

#include "host/net/auth/AuthenticationService.h"
#include "host/net/server/HostServer.h"
#include "host/programs/session/SessionRoutes.h"

namespace vantor {
namespace host {

ClientSessions::ClientSessions(SignalServer::Options signalOptions,
                               std::shared_ptr<common::AuthenticationService> authenticationService,
                               server::HostServer* server,
                               QMap<QString, std::shared_ptr<server::IDispatcher>> const& dispatchers)
    : server_(server)
{
    signalServer_ = std::make_shared<SignalServer>(signalOptions, authenticationService);
    for (auto it = dispatchers.begin(); it != dispatchers.end(); ++it)
        signalServer_->addDispatcher(it.key(), it.value());
    // The lambda holds the raw server pointer, so a null server simply drops disconnect notices.
    signalServer_->setDisconnectHandler([server](QString const& token) {
        if (server)
            server->clientDisconnected(token);
    });
    routes_ = std::make_shared<SessionRoutes>(std::move(authenticationService), server, signalServer_);
    if (server)
        server->addPluginDispatchHandler(routes_);
}

ClientSessions::~ClientSessions()
{
    // Stopping in the destructor ends the signal channel whether or not stop was called before.
    stop();
}

bool ClientSessions::start(QString* error)
{
    // The server's bound address is reused only while it runs; otherwise the channel listens as
    // its options say.
    if (server_ && server_->isRunning())
        return signalServer_->start(server_->boundAddress(), error);
    return signalServer_->start(error);
}

void ClientSessions::stop()
{
    signalServer_->stop();
}

QString ClientSessions::signalUrl() const
{
    return signalServer_->url();
}

} // namespace host
} // namespace vantor
