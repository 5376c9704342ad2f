/*
 * Builds the host side of an end-to-end test and hands out logged-in clients. The constructor
 * creates the service and the authentication service with two administrators who share one
 * password, and gives each one a privilege group. It then wires the dispatcher to its authorizator
 * and signal connections, and starts the session routes before the host server; either start
 * failing throws. clientFor() initialises the host's services on its first call only, then logs a
 * ServerControlService in at the host server's URL, can open a signal channel, and wraps both in a
 * remote proxy. The destructor drops the sessions before it stops the host server.
 */
#include "tests/remote/endtoend/RemoteTestBed.h"

#include "backend/SelvaranAPIService.h"
#include "common/SelvaranAPIServiceAuthorizator.h"
#include "host/core/api/AdminPrivilegeStore.h"
#include "host/client/ui/IUsersAndDepartmentsPage.h"
#include "host/core/api/Privilege.h"
#include "host/net/auth/AuthenticationService.h"
#include "host/core/entity/Entities.h"
#include "host/net/remote/ServerControlService.h"
#include "host/net/remote/SignalClient.h"
#include "host/net/server/HostServer.h"
#include "host/core/services/CompanyAccessService.h"
#include "host/core/services/EntityCacheService.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/ILifecycleService.h"
#include "host/programs/session/ClientSessions.h"
#include "host/net/signal/SignalServer.h"
#include "remote/RemoteSelvaranAPIService.h"
#include "server/SelvaranAPIServiceDispatcher.h"
#include "tests/host/support/TestCertificates.h"

#include <stdexcept>

namespace vantor {
namespace testing {

// Every administrator the constructor creates gets this one password, and clientFor() logs in with
// it, so only the user name tells clients apart.
QString const RemoteTestBed::password = QStringLiteral("correct horse battery");

namespace {

// Gives each administrator whose name is userName a new group of its own, linked to that
// administrator, with level on the users-and-departments page privilege. A name with no
// administrator gets nothing, and if two administrators share the name, each gets its own group.
void grant(std::shared_ptr<common::IEntityService> const& es, QString const& userName,
           db::AdminPrivilegeAccessLevel level)
{
    auto administrator = es->getAll<db::Administrator>();
    for (auto const& admin : administrator) {
        if (admin->getUsername() != userName)
            continue;
        auto group = es->create<db::AdminGroup>();
        group->setName(userName + QStringLiteral(" group"));
        // The group is saved before the link and the grant, which both refer to it by its id.
        group->save();
        es->link(db::RelationType::AdminGroupRelation, admin->getId(), group->getId(), nullptr);
        // The privilege is identified by the type of the page interface, so the level applies to
        // that page.
        common::AdminPrivilegeStore(es).grant(group->getId(), common::Privilege(typeid(common::IUsersAndDepartmentsPage)),
                                              level);
    }
}

} // namespace

RemoteTestBed::RemoteTestBed(int serviceRequestTimeoutMs, int pingIntervalMs)
{
    auto const& certificates = TestCertificates::shared();
    service = makeService(serviceRequestTimeoutMs);
    // The one entity service is shared by authentication, the caches, the company access service
    // and the authorizator below.
    auto es = env->entityService;
    authentication = std::make_shared<common::AuthenticationService>(es, 1000);
    authentication->createAdministrator(QStringLiteral("admin"), password);
    authentication->createAdministrator(QStringLiteral("reader"), password);
    // The administrators must already exist here, because grant() finds them by user name.
    grant(es, QStringLiteral("admin"), db::AdminPrivilegeAccessLevel::Write);
    grant(es, QStringLiteral("reader"), db::AdminPrivilegeAccessLevel::Read);

    dispatcher = std::make_shared<server::SelvaranAPIServiceDispatcher>(
        service, es, authentication, std::make_shared<common::EntityCacheService>(es),
        std::make_shared<backend::CompanyAccessService>(es));
    dispatcher->setAuthorizator(std::make_shared<common::SelvaranAPIServiceAuthorizator>(es));
    dispatcher->initSignalConnections();

    server::HostServer::Options options;
    options.certificatePath = certificates.serverCertificate;
    options.keyPath = certificates.serverKey;
    // Both servers use the same test certificate and key, so a client trusts both through the
    // single test CA that clientFor() passes.
    hostServer.reset(new server::HostServer(options));
    hostServer->registerDispatcher(QStringLiteral("SelvaranAPIService"), dispatcher);
    host::SignalServer::Options sessionOptions;
    sessionOptions.certificatePath = certificates.serverCertificate;
    sessionOptions.keyPath = certificates.serverKey;
    sessionOptions.pingIntervalMs = pingIntervalMs;
    // The sessions register the dispatcher under the same name the host server uses, and get a raw
    // pointer to the host server, which hostServer still owns.
    sessions.reset(new host::ClientSessions(sessionOptions, authentication, hostServer.get(),
                                            {{QStringLiteral("SelvaranAPIService"), dispatcher}}));
    signalServer = sessions->signalServer();
    QString error;
    // The signal channel starts before the host server. If either fails, the constructor throws
    // with the error text, and because the constructor did not finish, the destructor does not
    // run.
    if (!sessions->start(&error))
        throw std::runtime_error("signal channel: " + error.toStdString());
    if (!hostServer->start(&error))
        throw std::runtime_error("host server: " + error.toStdString());
}

RemoteTestBed::~RemoteTestBed()
{
    // The sessions are destroyed first because they hold a raw pointer to the host server.
    // settle() runs once both are shut down.
    sessions.reset();
    hostServer->stop();
    settle();
}

RemoteTestBed::Client RemoteTestBed::clientFor(QString const& userName, bool openSignals)
{
    // Only the first client calls initializeServices(). Later calls skip it, so configuration
    // written after the first client is not read at that point.
    if (!initialized_) {
        // The service reads its configuration when the host's services are ready.
        initialized_ = true;
        env->lifecycleService->initializeServices();
        settle();
    }
    Client client;
    client.server = std::make_shared<common::ServerControlService>(QUrl(hostServer->baseUrl()),
                                                                  TestCertificates::shared().serverCaCertificate);
    // Every user name logs in with the shared password.
    client.server->login(userName, password);
    client.signalClient = std::make_shared<remote::SignalClient>(client.server);
    // With openSignals false, the signal client is created but never opened.
    if (openSignals && !client.signalClient->open())
        throw std::runtime_error("the signal channel did not open");
    // The proxy runs its requests through the base bed's task service, over the logged-in
    // connection and the signal client.
    client.proxy = std::make_shared<remote::RemoteSelvaranAPIService>(env->taskService, client.server, client.signalClient);
    return client;
}

} // namespace testing
} // namespace vantor
