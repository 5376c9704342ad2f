/*
 * Builds a running host for the server tests in three stages: configuration data (an administrator
 * "admin", an access group tied to the client-certificate configuration, and the requested HFEs
 * with two doors each), then the synchronisation service with its lifecycle services initialised,
 * then authentication with "bob" in a "Writers" group holding write rights on the users and
 * departments page. The dispatcher and the worker-data route share the same service, entity
 * service, authentication service and one entity cache. The HTTPS server is started last with the
 * test certificates. The constructor throws std::runtime_error if bob's log-in or the server start
 * fails, and the destructor stops the server before settling the bed.
 */
#include "tests/server/support/ServerTestBed.h"

#include "common/SelvaranAPIServiceAuthorizator.h"
#include "host/core/api/AdminPrivilegeStore.h"
#include "host/core/api/AuthorizationHelper.h"
#include "host/client/ui/IUsersAndDepartmentsPage.h"
#include "host/core/services/CompanyAccessService.h"
#include "host/core/services/EntityCacheService.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/ILifecycleService.h"
#include "tests/host/support/TestCertificates.h"

#include <stdexcept>

namespace vantor {
namespace testing {

ServerTestBed::ServerTestBed(int hfes, int passwordIterations)
{
    auto es = bed.env->entityService;
    auto importer = es->create<db::Administrator>();
    importer->setUsername("admin");
    importer->save();
    auto group = es->create<db::AccessGroup>();
    group->save();
    auto config = bed.configureClientCertificate();
    config->setAccessGroup(group);
    config->save();
    // hfes is 0 by default, which adds no HFE; otherwise HFE h gets an address ending in /hfe<h>
    // and doors GATE-<h>-A and GATE-<h>-B.
    for (int h = 0; h < hfes; ++h) {
        auto hfe = bed.addHfe(QStringLiteral("https://127.0.0.1:9/hfe%1").arg(h));
        bed.addDoor(hfe, QStringLiteral("GATE-%1-A").arg(h));
        bed.addDoor(hfe, QStringLiteral("GATE-%1-B").arg(h));
    }
    service = bed.makeService(1500);
    // The lifecycle services are initialised and the bed settled before any authentication objects
    // exist.
    bed.env->lifecycleService->initializeServices();
    bed.settle();

    auth = std::make_shared<common::AuthenticationService>(es, passwordIterations);
    auth->createAdministrator(QStringLiteral("bob"), QStringLiteral("bob's password"));
    auto writers = es->create<db::AdminGroup>();
    writers->setName(QStringLiteral("Writers"));
    writers->save();
    es->link(db::RelationType::AdminGroupRelation, common::AuthorizationHelper::getAdmin(es, "bob")->getId(),
             writers->getId(), nullptr);
    common::AdminPrivilegeStore(es).grant(writers->getId(), common::Privilege(typeid(common::IUsersAndDepartmentsPage)),
                                          db::AdminPrivilegeAccessLevel::Write);
    // bob logs in without a company, so adminToken is a company-less session; the company test
    // relies on this when it sends a company-id header with it.
    const auto session = auth->login(QStringLiteral("bob"), QStringLiteral("bob's password"));
    if (!session)
        throw std::runtime_error("the administrator's log-in was refused");
    adminToken = session->token;
    // The service token issued for "HFE-1" is what the tests send as hfeToken.
    hfeToken = auth->issueServiceToken(QStringLiteral("HFE-1")).token;

    // One cache is shared by the dispatcher and the route, while each of them gets its own
    // authorizator.
    auto cache = std::make_shared<common::EntityCacheService>(es);
    dispatcher = std::make_shared<server::SelvaranAPIServiceDispatcher>(
        service, es, auth, cache, std::make_shared<backend::CompanyAccessService>(es));
    dispatcher->setAuthorizator(std::make_shared<common::SelvaranAPIServiceAuthorizator>(es));
    dispatcher->initSignalConnections();
    route = std::make_shared<server::SelvaranAPIServiceDispatchHandler>(
        auth, service, std::make_shared<common::SelvaranAPIServiceAuthorizator>(es), es, cache);

    auto const& certs = TestCertificates::shared();
    server::HostServer::Options options;
    options.certificatePath = certs.serverCertificate;
    options.keyPath = certs.serverKey;
    server.reset(new server::HostServer(options));
    server->registerDispatcher(QStringLiteral("SelvaranAPIService"), dispatcher);
    server->addPluginDispatchHandler(route);
    QString error;
    // The server's own error text becomes the exception message.
    if (!server->start(&error))
        throw std::runtime_error(error.toStdString());
}

ServerTestBed::~ServerTestBed()
{
    // The server is stopped before the members are destroyed, so no request can reach the service,
    // dispatcher or route while they are torn down; the bed is then settled.
    server->stop();
    bed.settle();
}

} // namespace testing
} // namespace vantor
