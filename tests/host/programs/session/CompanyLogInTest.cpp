// A log-in for a company through the host's server over loopback TLS: which
// administrators the session routes let in for which company, under both settings of
// the company-admin query, and that each session let in acts for the company asked; a
// right password for a company the administrator may not act for answered exactly as a
// wrong one; a "companyId" that is no company id refused before any check.
#include "host/programs/session/DirectoryRoutes.h"
#include "host/programs/session/SessionRoutes.h"

#include "host/client/ui/IUsersAndDepartmentsPage.h"
#include "host/core/api/AdminPrivilegeStore.h"
#include "host/core/api/AuthorizationHelper.h"
#include "host/core/api/Privilege.h"
#include "host/core/entity/Entities.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/HostEnvironment.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "host/net/auth/AuthenticationService.h"
#include "host/net/auth/LoginThrottle.h"
#include "host/net/server/HostServer.h"
#include "tests/host/net/server/RawTlsClient.h"
#include "tests/host/support/LogCapture.h"
#include "tests/host/support/TestCertificates.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace vantor;

namespace {

const std::string kPassword = "s3cret-pa55word";

// The session routes and the client directory routes on the host's server over TLS,
// with companies Acme and Beta and three administrators of the password kPassword:
// "every" in a group that manages no company (the users page to read), "acme-only" in
// a group that manages Acme (the users page to write), "nobody" in no group. The
// throttle's clock stands still.
struct CompanyServer {
    CompanyServer()
        : env(host::HostEnvironment::create(dir.filePath(QStringLiteral("host.sqlite"))))
        , auth(std::make_shared<common::AuthenticationService>(env->entityService, 1000))
        , throttle(std::make_shared<common::LoginThrottle>([start = common::LoginThrottle::Clock::now()] {
            return start;
        }))
    {
        auto const& es = env->entityService;
        acme = company("Acme");
        beta = company("Beta");
        const common::Privilege page(typeid(common::IUsersAndDepartmentsPage));
        common::AdminPrivilegeStore privileges(es);
        privileges.grant(group("Everyone", administrator("every")), page, db::AdminPrivilegeAccessLevel::Read);
        const int acmeGroup = group("Acme admins", administrator("acme-only"));
        es->link(db::RelationType::ManagedCompanyAdminGroupsRelation, acme, acmeGroup, nullptr);
        privileges.grant(acmeGroup, page, db::AdminPrivilegeAccessLevel::Write);
        administrator("nobody");

        auto const& certificates = vantor::testing::TestCertificates::shared();
        server::HostServer::Options options;
        options.certificatePath = certificates.serverCertificate;
        options.keyPath = certificates.serverKey;
        server = std::make_unique<server::HostServer>(options);
        server->addPluginDispatchHandler(std::make_shared<host::SessionRoutes>(auth, server.get(), nullptr, throttle));
        server->addPluginDispatchHandler(std::make_shared<host::DirectoryRoutes>(auth, es));
    }
    ~CompanyServer()
    {
        server->stop();
        EXPECT_TRUE(env->taskService->waitForIdle(10000));
    }

    ::testing::AssertionResult started()
    {
        QString error;
        if (server->start(&error))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << error.toStdString();
    }

    int company(const char* name)
    {
        auto made = env->entityService->create<db::ManagedCompany>();
        made->setName(QString::fromLatin1(name));
        made->save();
        return made->getId();
    }
    int administrator(const char* userName)
    {
        auth->createAdministrator(QString::fromLatin1(userName), QString::fromStdString(kPassword));
        return common::AuthorizationHelper::getAdmin(env->entityService, QString::fromLatin1(userName))->getId();
    }
    int group(const char* name, int adminId)
    {
        auto made = env->entityService->create<db::AdminGroup>();
        made->setName(QString::fromLatin1(name));
        made->save();
        env->entityService->link(db::RelationType::AdminGroupRelation, adminId, made->getId(), nullptr);
        return made->getId();
    }

    // A POST over TLS from a loopback address, on a connection of its own.
    vantor::testing::RawTlsClient::Answer post(std::string const& from, std::string const& path,
                                               std::string const& body, std::string const& token = {})
    {
        vantor::testing::RawTlsClient client;
        vantor::testing::RawSocketOptions options;
        options.from = from.c_str();
        if (!client.connect(server->port(), 20000, options))
            return {};
        client.send("POST " + path + " HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n" +
                    (token.empty() ? std::string() : "auth-token: " + token + "\r\n") +
                    "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        return client.readAnswer();
    }

    // A log-in; companyId: the member's JSON text (empty: no member).
    vantor::testing::RawTlsClient::Answer logIn(std::string const& from, std::string const& userName,
                                                std::string const& password, std::string const& companyId)
    {
        std::string body = R"({"userName": ")" + userName + R"(", "password": ")" + password + '"';
        if (!companyId.empty())
            body += R"(, "companyId": )" + companyId;
        return post(from, "/session/login", body + '}');
    }

    QTemporaryDir dir;
    std::shared_ptr<host::HostEnvironment> env;
    std::shared_ptr<common::AuthenticationService> auth;
    std::shared_ptr<common::LoginThrottle> throttle;
    std::unique_ptr<server::HostServer> server;
    int acme = 0;
    int beta = 0;
};

TEST(CompanyLogIn, WhoIsLetInForWhichCompanyUnderBothSettingsAndTheSessionActsForIt)
{
    CompanyServer host;
    ASSERT_TRUE(host.started());
    enum Company { None, Theirs, Another };
    struct Row {
        const char* admin;
        Company company;
        bool companyAdminQuery;
        int status;
    };
    // "every" acts for a single company only where a group that manages no company acts
    // for every company (the company-admin query); "acme-only" for Acme alone; "nobody"
    // for none. Theirs: Acme; another: Beta.
    const std::vector<Row> rows = {
        {"every", None, false, 200},      {"every", Theirs, false, 401},     {"every", Another, false, 401},
        {"every", None, true, 200},       {"every", Theirs, true, 200},      {"every", Another, true, 200},
        {"acme-only", None, false, 401},  {"acme-only", Theirs, false, 200}, {"acme-only", Another, false, 401},
        {"acme-only", None, true, 401},   {"acme-only", Theirs, true, 200},  {"acme-only", Another, true, 401},
        {"nobody", None, false, 401},     {"nobody", Theirs, false, 401},    {"nobody", Another, false, 401},
        {"nobody", None, true, 401},      {"nobody", Theirs, true, 401},     {"nobody", Another, true, 401},
    };
    const char* companyNames[] = {"none", "Acme", "Beta"};
    const std::string page = R"({"privilege": "vantor::common::IUsersAndDepartmentsPage"})";
    int address = 0;
    for (auto const& row : rows) {
        const std::string what = std::string(row.admin) + ", company " + companyNames[row.company] +
                                 ", company-admin query " + (row.companyAdminQuery ? "on" : "off");
        host.env->entityService->setUsesCompanyAdminQuery(row.companyAdminQuery);
        const int companyId = row.company == None ? -1 : row.company == Theirs ? host.acme : host.beta;
        // Each from an address of its own: the refusals slow no other row.
        const auto answer = host.logIn("127.0.3." + std::to_string(++address), row.admin, kPassword,
                                       row.company == None ? std::string() : std::to_string(companyId));
        ASSERT_EQ(row.status, answer.status) << what << ": " << answer.body;
        if (row.status != 200) {
            EXPECT_EQ("Authentication failed", answer.body) << what;
            continue;
        }
        const std::string token =
            QJsonDocument::fromJson(QByteArray::fromStdString(answer.body)).object().value("token").toString().toStdString();
        ASSERT_FALSE(token.empty()) << what;
        EXPECT_EQ(companyId, host.auth->getCallerContext(QString::fromStdString(token)).companyId) << what;
        // A call of the session: its rights are those of the groups acting for that company.
        const auto call = host.post("127.0.4.1", "/client/privilege", page, token);
        EXPECT_EQ(200, call.status) << what;
        EXPECT_EQ(std::string(R"({"level":)") + (row.admin == std::string("every") ? "1" : "2") + "}", call.body)
            << what;
    }
}

TEST(CompanyLogIn, ARightPasswordForACompanyNotOfTheAdministratorIsAnsweredAsAWrongOne)
{
    CompanyServer host;
    ASSERT_TRUE(host.started());
    const std::string beta = std::to_string(host.beta);
    // Step by step, a guesser of wrong passwords and one with the right password for Beta,
    // each from an address of its own: the same answers, heads and log lines, up to the
    // 429 after the free checks, which neither the right password for Acme nor a
    // success passes.
    vantor::testing::LogCapture log;
    for (int i = 0; i <= common::LoginThrottle::freeChecks; ++i) {
        const auto wrong = host.logIn("127.0.5.1", "acme-only", "wrong-password", beta);
        const auto forBeta = host.logIn("127.0.5.2", "acme-only", kPassword, beta);
        const int status = i < common::LoginThrottle::freeChecks ? 401 : 429;
        EXPECT_EQ(status, wrong.status) << i;
        EXPECT_EQ(wrong.status, forBeta.status) << i;
        EXPECT_EQ(wrong.head, forBeta.head) << i;
        EXPECT_EQ(wrong.body, forBeta.body) << i;
    }
    EXPECT_EQ(429, host.logIn("127.0.5.2", "acme-only", kPassword, std::to_string(host.acme)).status);
    const QStringList lines = log.lines();
    EXPECT_EQ(2 * common::LoginThrottle::freeChecks, log.count(QStringLiteral("Log-in refused for \"acme-only\"")))
        << lines.join('\n').toStdString();
    EXPECT_EQ(0, log.count(QStringLiteral("Log-in of"))) << lines.join('\n').toStdString();
    EXPECT_EQ(1, log.count(QStringLiteral("log-ins from 127.0.5.1 refused")));
    EXPECT_EQ(1, log.count(QStringLiteral("log-ins from 127.0.5.2 refused")));
    // Another address with the right password for Acme is let in.
    EXPECT_EQ(200, host.logIn("127.0.5.3", "acme-only", kPassword, std::to_string(host.acme)).status);
}

TEST(CompanyLogIn, ACompanyIdThatIsNoCompanyIdIsRefusedBeforeAnyCheck)
{
    CompanyServer host;
    ASSERT_TRUE(host.started());
    const std::string acme = std::to_string(host.acme);
    // Whole numbers only, from -1 (every company) to the largest int: a JSON number
    // written with a fraction or exponent that is such a number is that number.
    struct Case {
        const char* what;
        std::string companyId;
        int status;
    };
    const std::vector<Case> cases = {
        {"a text", R"(")" + acme + R"(")", 400},
        {"a fraction", acme + ".5", 400},
        {"below -1", "-2", 400},
        {"past the largest int", "2147483648", 400},
        {"far past it (past what the JSON reader takes)", "1e400", 400},
        {"null", "null", 400},
        {"true", "true", 400},
        {"an object", R"({"id": 1})", 400},
        {"an array", "[" + acme + "]", 400},
        {"-1, every company", "-1", 401},
        {"a company no administrator acts for", "2147483647", 401},
        {"Acme written with a fraction", acme + ".0", 200},
        {"Acme", acme, 200},
    };
    int address = 0;
    for (auto const& c : cases) {
        const qint64 checks = host.auth->passwordChecks();
        const auto answer = host.logIn("127.0.6." + std::to_string(++address), "acme-only", kPassword, c.companyId);
        EXPECT_EQ(c.status, answer.status) << c.what << ": " << answer.body;
        if (c.status == 400) {
            EXPECT_EQ(c.companyId == "1e400" ? "Failed to parse JSON body."
                                             : "Bad request: companyId must be a whole number, -1 or more.",
                      answer.body)
                << c.what;
            EXPECT_EQ(checks, host.auth->passwordChecks()) << c.what;
        } else {
            EXPECT_EQ(checks + 1, host.auth->passwordChecks()) << c.what;
        }
    }
    // The refusals were no failures of the address.
    for (int i = 0; i < common::LoginThrottle::freeChecks + 1; ++i)
        ASSERT_EQ(400, host.logIn("127.0.6.100", "acme-only", "wrong-password", "null").status) << i;
    EXPECT_EQ(200, host.logIn("127.0.6.100", "acme-only", kPassword, acme).status);
}

} // namespace
