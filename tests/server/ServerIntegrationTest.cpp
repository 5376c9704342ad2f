// The dispatcher and the worker-data route on the host's HTTPS server over loopback,
// with the real synchronisation service, authentication and a SQLite file.
#include "backend/SelvaranAPIService.h"
#include "common/SelvaranAPIServiceAuthorizator.h"
#include "host/api/AdminPrivilegeStore.h"
#include "host/api/AuthorizationHelper.h"
#include "host/api/IUsersAndDepartmentsPage.h"
#include "host/auth/AuthenticationService.h"
#include "host/server/HostServer.h"
#include "host/services/CompanyAccessService.h"
#include "host/services/EntityCacheService.h"
#include "host/services/EntityService.h"
#include "host/services/ILifecycleService.h"
#include "serialization/Envelope.h"
#include "server/SelvaranAPIServiceDispatchHandler.h"
#include "server/SelvaranAPIServiceDispatcher.h"
#include "tests/backend/support/SyncTestBed.h"
#include "tests/host/support/TestCertificates.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <random>

namespace db = vantor::db;
namespace common = vantor::common;
using vantor::server::HostServer;

namespace {

const char* routePath = "/plugin/selvaran/hfe/SelvaranAPIService/WorkerDataProxy";

class ServerIntegrationTest : public ::testing::Test
{
protected:
    void SetUp() override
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
        service = bed.makeService(1500);
        bed.env->lifecycleService->initializeServices();
        bed.settle();

        auth = std::make_shared<common::AuthenticationService>(es, 1000);
        auth->createAdministrator(QStringLiteral("bob"), QStringLiteral("bob's password"));
        auto writers = es->create<db::AdminGroup>();
        writers->setName(QStringLiteral("Writers"));
        writers->save();
        es->link(db::RelationType::AdminGroupRelation, common::AuthorizationHelper::getAdmin(es, "bob")->getId(),
                 writers->getId(), nullptr);
        common::AdminPrivilegeStore(es).grant(writers->getId(),
                                              common::Privilege(typeid(common::IUsersAndDepartmentsPage)),
                                              db::AdminPrivilegeAccessLevel::Write);
        adminToken = auth->login(QStringLiteral("bob"), QStringLiteral("bob's password"))->token;
        hfeToken = auth->issueServiceToken(QStringLiteral("HFE-1")).token;

        auto cache = std::make_shared<common::EntityCacheService>(es);
        auto dispatcher = std::make_shared<vantor::server::SelvaranAPIServiceDispatcher>(
            service, es, auth, cache, std::make_shared<vantor::backend::CompanyAccessService>(es));
        dispatcher->setAuthorizator(std::make_shared<common::SelvaranAPIServiceAuthorizator>(es));
        dispatcher->initSignalConnections();
        auto route = std::make_shared<vantor::server::SelvaranAPIServiceDispatchHandler>(
            auth, service, std::make_shared<common::SelvaranAPIServiceAuthorizator>(es), es, cache);

        auto const& certs = vantor::testing::TestCertificates::shared();
        HostServer::Options options;
        options.certificatePath = certs.serverCertificate;
        options.keyPath = certs.serverKey;
        server.reset(new HostServer(options));
        server->registerDispatcher(QStringLiteral("SelvaranAPIService"), dispatcher);
        server->addPluginDispatchHandler(route);
        QString error;
        ASSERT_TRUE(server->start(&error)) << error.toStdString();
    }

    void TearDown() override
    {
        server->stop();
        bed.settle();
    }

    httplib::Result post(const char* path, std::string const& body, QString const& token = QString())
    {
        httplib::SSLClient client("127.0.0.1", server->port());
        client.set_ca_cert_path(vantor::testing::TestCertificates::shared().serverCaCertificate.toStdString().c_str());
        client.enable_server_certificate_verification(true);
        client.set_read_timeout(20, 0);
        httplib::Headers headers;
        if (!token.isEmpty())
            headers.emplace("auth-token", token.toStdString());
        return client.Post(path, headers, body, "application/json");
    }

    int usersWithTaxNumber(QString const& tax)
    {
        return bed.env->entityService
            ->getMany<db::User>(common::SubjectPredicate<db::User>(common::PredicateOperator::Equal,
                                                                   db::User::TaxNumber, QVariant(tax)))
            .size();
    }

    vantor::testing::SyncTestBed bed;
    std::shared_ptr<vantor::backend::SelvaranAPIService> service;
    std::shared_ptr<common::AuthenticationService> auth;
    std::unique_ptr<HostServer> server;
    QString adminToken, hfeToken;
};

TEST_F(ServerIntegrationTest, AnHfePostsWorkersWithItsToken)
{
    const std::string workers =
        "[{\"taxId\": \"8111111111\", \"surname\": \"Kovacs\", \"givenName\": \"Anna\", \"workerOnConstructionId\": 1},"
        " {\"taxId\": \"8222222222\", \"surname\": \"Nagy\", \"givenName\": \"Bela\", \"workerOnConstructionId\": 2}]";
    auto missing = post(routePath, workers);
    ASSERT_TRUE(missing);
    EXPECT_EQ(401, missing->status);
    EXPECT_EQ("Authentication required", missing->body);
    EXPECT_EQ(0, usersWithTaxNumber(QStringLiteral("8111111111")));

    auto taken = post(routePath, workers, hfeToken);
    ASSERT_TRUE(taken);
    EXPECT_EQ(200, taken->status);
    EXPECT_EQ(0, vexo::serialization::deserializeFromEnvelope<void>(QString::fromStdString(taken->body)).code);
    EXPECT_EQ(1, usersWithTaxNumber(QStringLiteral("8111111111")));
    EXPECT_EQ(1, usersWithTaxNumber(QStringLiteral("8222222222")));

    auto broken = post(routePath, "{\"taxId\": 1}", hfeToken);
    ASSERT_TRUE(broken);
    EXPECT_EQ(400, broken->status);
}

TEST_F(ServerIntegrationTest, AnAdministratorReadsTheConfigurationWithoutItsPassword)
{
    auto reply = post("/api/SelvaranAPIService/getConfig", "{}", adminToken);
    ASSERT_TRUE(reply);
    ASSERT_EQ(200, reply->status);
    auto envelope = vexo::serialization::deserializeFromEnvelope<common::UserDataResponse>(
        QString::fromStdString(reply->body));
    EXPECT_EQ(0, envelope.code);
    ASSERT_TRUE(envelope.data.dataSet);
    const auto configs = envelope.data.dataSet->getEntities(db::Selvaran_Config::staticEntityType);
    ASSERT_EQ(1, configs.size());
    EXPECT_TRUE((*configs.begin())->fieldValue(QStringLiteral("Password")).toString().isEmpty());
    EXPECT_FALSE((*configs.begin())->fieldValue(QStringLiteral("SslKeyLocation")).toString().isEmpty());

    // The HFE's service token gives no administrator rights; no token gives none at all.
    auto service = post("/api/SelvaranAPIService/getConfig", "{}", hfeToken);
    ASSERT_TRUE(service);
    EXPECT_EQ(403, service->status);
    auto anonymous = post("/api/SelvaranAPIService/getConfig", "{}");
    ASSERT_TRUE(anonymous);
    EXPECT_EQ(401, anonymous->status);
    auto unknown = post("/api/SelvaranAPIService/nothing", "{}", adminToken);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(404, unknown->status);
    EXPECT_EQ("Method not found", unknown->body);
}

TEST_F(ServerIntegrationTest, GarbageNeverTakesTheServerDown)
{
    std::mt19937 random(12345);
    for (int i = 0; i < 40; ++i) {
        std::string body(static_cast<size_t>(random() % 300), '\0');
        for (auto& c : body)
            c = static_cast<char>(random() % 256);
        if (i % 2)
            body = "[" + body;
        for (const char* path : {routePath, "/api/SelvaranAPIService/saveConfig",
                                 "/api/SelvaranAPIService/WorkerDataProxy"}) {
            auto result = post(path, body, i % 3 ? adminToken : hfeToken);
            ASSERT_TRUE(result) << path;
            EXPECT_TRUE(result->status == 400 || result->status == 403) << path << " " << result->status;
        }
    }
    auto alive = post(routePath, "[]", hfeToken);
    ASSERT_TRUE(alive);
    EXPECT_EQ(200, alive->status);
}

} // namespace
