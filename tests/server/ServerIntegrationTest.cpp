// The dispatcher and the worker-data route on the host's HTTPS server over loopback,
// with the real synchronisation service, authentication and a SQLite file.
#include "host/core/api/AdminPrivilegeStore.h"
#include "host/core/api/AuthorizationHelper.h"
#include "host/client/ui/IUsersAndDepartmentsPage.h"
#include "host/core/entity/Entities.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/TransactionLock.h"
#include "serialization/Envelope.h"
#include "tests/host/support/LogCapture.h"
#include "tests/host/support/DiskFull.h"
#include "tests/host/support/TestCertificates.h"
#include "tests/server/support/ServerTestBed.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <QUuid>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <random>

namespace db = vantor::db;
namespace common = vantor::common;

namespace {

// Path of the plug-in route the test bed adds with addPluginDispatchHandler; it takes the bare
// worker array, whereas "/api/SelvaranAPIService/WorkerDataProxy" goes through the registered
// dispatcher and wants the array under "data".
const char* routePath = "/plugin/selvaran/hfe/SelvaranAPIService/WorkerDataProxy";

// Each test gets its own ServerTestBed, so every test starts with a fresh SQLite file, a fresh
// server on its own port, and freshly issued adminToken and hfeToken.
class ServerIntegrationTest : public ::testing::Test
{
protected:
    // Every test talks to the server over the network, so a server that is not listening stops the
    // test here rather than in each request.
    void SetUp() override { ASSERT_TRUE(world.server->isRunning()); }

    // Opens a new TLS connection for each call and verifies the server against the test CA. A
    // header is sent only when its value is given: an empty token, no company id or a null request
    // id leaves that header out. The returned Result is false when no response arrived at all,
    // which the tests check before reading the status.
    httplib::Result post(const char* path, std::string const& body, QString const& token = QString(),
                         std::experimental::optional<int> companyId = std::experimental::nullopt,
                         QUuid const& requestId = QUuid())
    {
        httplib::SSLClient client("127.0.0.1", world.server->port());
        client.set_ca_cert_path(vantor::testing::TestCertificates::shared().serverCaCertificate.toStdString().c_str());
        client.enable_server_certificate_verification(true);
        // Twenty seconds lets a reply that is held at a CommitGate still arrive instead of timing
        // out.
        client.set_read_timeout(20, 0);
        httplib::Headers headers;
        if (!token.isEmpty())
            headers.emplace("auth-token", token.toStdString());
        if (companyId)
            headers.emplace("company-id", std::to_string(*companyId));
        if (!requestId.isNull())
            headers.emplace("request-id", requestId.toString().toStdString());
        return client.Post(path, headers, body, "application/json");
    }

    // Counts users whose tax number equals tax exactly, through the host's own entity service,
    // which shows what an import left behind.
    int usersWithTaxNumber(QString const& tax)
    {
        return world.bed.env->entityService
            ->getMany<db::User>(common::SubjectPredicate<db::User>(common::PredicateOperator::Equal,
                                                                   db::User::TaxNumber, QVariant(tax)))
            .size();
    }

    // count workers with the tax numbers prefix0 ... prefix(count - 1).
    static std::string workers(int count, QString const& prefix)
    {
        QStringList records;
        // Example: workers(2, "77") gives [{"taxId": "770", ..., "workerOnConstructionId": 0},
        // {"taxId": "771", ..., "workerOnConstructionId": 1}], because %2 appears twice and both
        // take i.
        for (int i = 0; i < count; ++i)
            records << QStringLiteral("{\"taxId\": \"%1%2\", \"surname\": \"Worker\", \"workerOnConstructionId\": %2}")
                           .arg(prefix)
                           .arg(i);
        return QStringLiteral("[%1]").arg(records.join(", ")).toStdString();
    }

    // The SQLite file inside the test bed's folder; DiskFull and the integrity check open it by
    // this path.
    QString databasePath() const { return world.bed.folder.filePath(QStringLiteral("host.sqlite")); }

    // Users stored in the file, read on a connection of their own.
    int storedUsers() const
    {
        // Counts every row of User, including the administrators the test bed created, so tests
        // compare against an earlier count rather than zero.
        return vantor::testing::DiskFull::scalar(databasePath(), QStringLiteral("SELECT COUNT(*) FROM User")).toInt();
    }

    vantor::testing::ServerTestBed world;
};

// Holds the thread that commits a transaction at one side of the commit until opened.
class CommitGate
{
public:
    // Installs a global commit observer that runs on the committing thread. Only the side matching
    // afterCommit stops it: false matches the call made before the commit, and true matches the
    // one made after it. That thread marks reached_, wakes waitUntilReached and then blocks until
    // open().
    explicit CommitGate(bool afterCommit)
    {
        common::TransactionLock::setCommitObserver([this, afterCommit](bool committed) {
            if (committed != afterCommit)
                return;
            std::unique_lock<std::mutex> lock(mutex_);
            reached_ = true;
            changed_.notify_all();
            // The wait releases the mutex while blocked so that open() can take it; if open() ran
            // first, the predicate is already true and the thread goes straight on.
            changed_.wait(lock, [this] { return open_; });
        });
    }
    // Opening before clearing the observer releases any thread still parked inside it; clearing
    // first would leave that thread blocked with nothing left to wake it.
    ~CommitGate()
    {
        open();
        common::TransactionLock::setCommitObserver(nullptr);
    }
    bool waitUntilReached()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // False when no commit reaches the gate within 60 seconds, so the test fails instead of
        // hanging.
        return changed_.wait_for(lock, std::chrono::seconds(60), [this] { return reached_; });
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool reached_ = false;
    bool open_ = false;
};

// Worker data is refused without a token (401, nothing stored). With the HFE's service token both
// workers are stored, and a body that is an object rather than an array is rejected with 400.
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

    auto taken = post(routePath, workers, world.hfeToken);
    ASSERT_TRUE(taken);
    EXPECT_EQ(200, taken->status);
    // An envelope code of 0 marks success inside a 200 reply.
    EXPECT_EQ(0, vexo::serialization::deserializeFromEnvelope<void>(QString::fromStdString(taken->body)).code);
    EXPECT_EQ(1, usersWithTaxNumber(QStringLiteral("8111111111")));
    EXPECT_EQ(1, usersWithTaxNumber(QStringLiteral("8222222222")));

    auto broken = post(routePath, "{\"taxId\": 1}", world.hfeToken);
    ASSERT_TRUE(broken);
    EXPECT_EQ(400, broken->status);
}

TEST_F(ServerIntegrationTest, AChunkedPostImportsAndATokenWithANulByteIsRefused)
{
    const std::string workers =
        "[{\"taxId\": \"8333333333\", \"surname\": \"Szabo\", \"givenName\": \"Cili\", \"workerOnConstructionId\": 3}]";
    httplib::SSLClient client("127.0.0.1", world.server->port());
    client.set_ca_cert_path(vantor::testing::TestCertificates::shared().serverCaCertificate.toStdString().c_str());
    client.enable_server_certificate_verification(true);
    client.set_read_timeout(20, 0);
    // Sent in pieces without a length (Transfer-Encoding: chunked).
    auto chunked = client.Post(
        routePath, {{"auth-token", world.hfeToken.toStdString()}},
        [&workers](size_t, httplib::DataSink& sink) {
            // The body goes out in 10-byte pieces, and the last piece is min(10, remaining). For a
            // 95-byte body that is nine pieces of 10 and one of 5, with no Content-Length.
            for (size_t at = 0; at < workers.size(); at += 10)
                sink.write(workers.data() + at, std::min<size_t>(10, workers.size() - at));
            sink.done();
            return true;
        },
        "application/json");
    ASSERT_TRUE(chunked);
    EXPECT_EQ(200, chunked->status);
    EXPECT_EQ(1, usersWithTaxNumber(QStringLiteral("8333333333")));

    // The token followed by a NUL and more (percent-encoded: the server decodes header
    // values) is no token.
    const std::string other =
        "[{\"taxId\": \"8444444444\", \"surname\": \"Toth\", \"givenName\": \"Dora\", \"workerOnConstructionId\": 4}]";
    // The expected answer is 400, not 401: the decoded header holds a NUL byte, and the request is
    // refused before any import, so 8444444444 is never stored.
    auto nul = client.Post(routePath, {{"auth-token", world.hfeToken.toStdString() + "%00more"}}, other,
                           "application/json");
    ASSERT_TRUE(nul);
    EXPECT_EQ(400, nul->status);
    EXPECT_EQ(0, usersWithTaxNumber(QStringLiteral("8444444444")));
}

// An administrator's getConfig returns exactly one Selvaran_Config. Its Password field is blank
// while SslKeyLocation is filled, which shows that only the password is stripped, not the whole
// record.
TEST_F(ServerIntegrationTest, AnAdministratorReadsTheConfigurationWithoutItsPassword)
{
    auto reply = post("/api/SelvaranAPIService/getConfig", "{}", world.adminToken);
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
    auto service = post("/api/SelvaranAPIService/getConfig", "{}", world.hfeToken);
    ASSERT_TRUE(service);
    EXPECT_EQ(403, service->status);
    auto anonymous = post("/api/SelvaranAPIService/getConfig", "{}");
    ASSERT_TRUE(anonymous);
    EXPECT_EQ(401, anonymous->status);
    // An unknown method name gives 404 even with a valid administrator token.
    auto unknown = post("/api/SelvaranAPIService/nothing", "{}", world.adminToken);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(404, unknown->status);
    EXPECT_EQ("Method not found", unknown->body);
}

TEST_F(ServerIntegrationTest, GarbageNeverTakesTheServerDown)
{
    // A fixed seed makes the 40 bodies the same on every run: each is 0 to 299 random bytes, which
    // can include NUL.
    std::mt19937 random(12345);
    for (int i = 0; i < 40; ++i) {
        std::string body(static_cast<size_t>(random() % 300), '\0');
        for (auto& c : body)
            c = static_cast<char>(random() % 256);
        // Odd rounds begin with "[", so the body looks like the start of an array and the parser
        // gets further into the garbage.
        if (i % 2)
            body = "[" + body;
        for (const char* path : {routePath, "/api/SelvaranAPIService/saveConfig",
                                 "/api/SelvaranAPIService/WorkerDataProxy"}) {
            // The token alternates: i divisible by 3 (0, 3, 6, ...) uses the HFE token, and every
            // other round uses the administrator's. Each of the three paths must answer with 400
            // or 403, never an error status or a dropped connection.
            auto result = post(path, body, i % 3 ? world.adminToken : world.hfeToken);
            ASSERT_TRUE(result) << path;
            EXPECT_TRUE(result->status == 400 || result->status == 403) << path << " " << result->status;
        }
    }
    // An empty array still imports with 200 afterwards, so the server survived all 120 requests.
    auto alive = post(routePath, "[]", world.hfeToken);
    ASSERT_TRUE(alive);
    EXPECT_EQ(200, alive->status);
}

// A session is admitted for a company exactly when its calls may act for it: bob's
// only group manages no company and carol's manages Acme. Without the company-admin
// query bob is refused Acme already at log-in (and a call of his company-less session
// asking for Acme); with it he acts for Acme through his group. Either way an
// admitted session's calls go through.
TEST_F(ServerIntegrationTest, ACompanySessionIsAdmittedExactlyWhenItsCallsMayActForTheCompany)
{
    auto es = world.bed.env->entityService;
    // Creates and saves a ManagedCompany with the given name and returns its id.
    auto company = [&es](const char* name) {
        auto c = es->create<db::ManagedCompany>();
        c->setName(QString::fromLatin1(name));
        c->save();
        return c->getId();
    };
    const int acme = company("Acme"), other = company("Other");
    world.auth->createAdministrator(QStringLiteral("carol"), QStringLiteral("carol's password"));
    auto acmeAdmins = es->create<db::AdminGroup>();
    acmeAdmins->setName(QStringLiteral("Acme admins"));
    acmeAdmins->save();
    // carol joins "Acme admins", that group manages Acme, and it gets write rights on the users
    // and departments page; bob's "Writers" group from the test bed manages no company.
    es->link(db::RelationType::AdminGroupRelation, common::AuthorizationHelper::getAdmin(es, "carol")->getId(),
             acmeAdmins->getId(), nullptr);
    es->link(db::RelationType::ManagedCompanyAdminGroupsRelation, acme, acmeAdmins->getId(), nullptr);
    common::AdminPrivilegeStore(es).grant(acmeAdmins->getId(),
                                          common::Privilege(typeid(common::IUsersAndDepartmentsPage)),
                                          db::AdminPrivilegeAccessLevel::Write);

    struct Case {
        const char* user;
        int company;
        bool plain;
        // plain is the expected log-in result without the company-admin query, and companyAdmin
        // the one with it; company -1 asks for no company.
        bool companyAdmin; // with the company-admin query
    };
    const QList<Case> cases{
        {"bob", -1, true, true},       {"bob", acme, false, true},     {"bob", other, false, true},
        {"carol", -1, false, false},   {"carol", acme, true, true},    {"carol", other, false, false},
    };
    const char* config = "/api/SelvaranAPIService/getConfig";
    for (bool companyAdmin : {false, true}) {
        // The same six log-ins are tried first without the query, then with it.
        es->setUsesCompanyAdminQuery(companyAdmin);
        for (auto const& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1 for %2, company-admin query %3").arg(c.user).arg(c.company).arg(companyAdmin)
                             .toStdString());
            const QString user = QString::fromLatin1(c.user);
            auto session = world.auth->login(user, user + QStringLiteral("'s password"), c.company);
            // Example: bob for Acme is refused when companyAdmin is false (plain is false) and
            // admitted when it is true (companyAdmin is true).
            ASSERT_EQ(bool(session), companyAdmin ? c.companyAdmin : c.plain);
            if (!session)
                continue;
            // Every admitted session's getConfig call must go through with 200.
            auto reply = post(config, "{}", session->token);
            ASSERT_TRUE(reply);
            EXPECT_EQ(200, reply->status) << reply->body;
        }
        // bob's session for every company asks for Acme in one call.
        auto asked = post(config, "{}", world.adminToken, acme);
        ASSERT_TRUE(asked);
        EXPECT_EQ(companyAdmin ? 200 : 403, asked->status);
        if (!companyAdmin) {
            EXPECT_EQ("Access denied", asked->body);
        }
    }
}

} // namespace

TEST_F(ServerIntegrationTest, AnImportThatCannotBeStoredIsAFailureAndSucceedsOnceThereIsRoom)
{
    // 300 workers with tax numbers 770 to 77299 and ids 0 to 299.
    const std::string batch = workers(300, QStringLiteral("77"));
    const int before = storedUsers();
    // The two routes to the same import: the plug-in route with the HFE token and the bare array,
    // and the dispatcher route with the administrator token and the array under "data". operation
    // is the text the single warning must contain.
    const struct {
        const char* path;
        QString token;
        std::string body;
        QString operation; // as the log names it
    } routes[] = {{routePath, world.hfeToken, batch, QStringLiteral("HTTP request \"%1\" failed:").arg(routePath)},
                  {"/api/SelvaranAPIService/WorkerDataProxy", world.adminToken, "{\"data\": " + batch + "}",
                   QStringLiteral("SelvaranAPIServiceDispatcher: SelvaranAPIService/WorkerDataProxy failed:")}};
    {
        // While full is in scope, the test expects storing into the file to fail; leaving the
        // block at its closing brace ends that.
        vantor::testing::DiskFull full(databasePath());
        for (auto const& route : routes) {
            SCOPED_TRACE(route.path);
            // A fresh capture for each route, so each route's log lines are checked on their own.
            vantor::testing::LogCapture log;
            auto reply = post(route.path, route.body, route.token);
            ASSERT_TRUE(reply);
            EXPECT_EQ(500, reply->status);
            EXPECT_EQ("Internal server error.", reply->body);
            // One warning names the operation and the database's own error; the
            // database had ended the transaction itself, so no rollback is reported.
            QStringList warnings;
            for (auto const& line : log.lines()) {
                if (line.startsWith(QLatin1String("warning: ")) || line.startsWith(QLatin1String("critical: ")))
                    warnings << line;
                EXPECT_FALSE(line.contains(QLatin1String("rollback"), Qt::CaseInsensitive) ||
                             line.contains(QLatin1String("rolling back"), Qt::CaseInsensitive))
                    << line.toStdString();
                // No logged line may contain the caller's token.
                EXPECT_FALSE(line.contains(route.token)) << line.toStdString();
            }
            // Exactly one warning or critical line is written per failed request.
            ASSERT_EQ(1, warnings.size()) << warnings.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(warnings.first().contains(route.operation)) << warnings.first().toStdString();
            EXPECT_TRUE(warnings.first().contains(QLatin1String("database or disk is full")) ||
                        warnings.first().contains(QLatin1String("disk I/O error")))
                << warnings.first().toStdString();
            // The warning must carry no part of the request body, such as a "taxId" key.
            EXPECT_FALSE(warnings.first().contains(QLatin1String("taxId"))) << "no part of the body";
        }
        // The server goes on answering.
        auto config = post("/api/SelvaranAPIService/getConfig", "{}", world.adminToken);
        ASSERT_TRUE(config);
        EXPECT_EQ(200, config->status);
    }
    // After the failed writes the file passes the integrity check, and it holds the same number of
    // users as before; 770 is the batch's first tax number.
    EXPECT_EQ("ok", vantor::testing::DiskFull::integrity(databasePath()));
    EXPECT_EQ(before, storedUsers());
    EXPECT_EQ(0, usersWithTaxNumber(QStringLiteral("770")));

    // The same batch succeeds once there is room, adding all 300 users.
    auto stored = post(routePath, batch, world.hfeToken);
    ASSERT_TRUE(stored);
    EXPECT_EQ(200, stored->status);
    EXPECT_EQ(0, vexo::serialization::deserializeFromEnvelope<void>(QString::fromStdString(stored->body)).code);
    EXPECT_EQ(before + 300, storedUsers());
}

TEST_F(ServerIntegrationTest, ACancelBeforeTheCommitRollsBackAndOneAfterItKeepsTheFinishedAnswer)
{
    const struct {
        bool afterCommit;
        const char* prefix;
        int status;
        int stored;
    } cases[] = {{false, "51", 204, 0}, {true, "52", 200, 40}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.afterCommit ? "cancel after the commit" : "cancel before the commit");
        const int before = storedUsers();
        const QUuid requestId = QUuid::createUuid();
        // A new gate for each case; its destruction at the end of the iteration opens it and
        // removes the observer.
        CommitGate gate(c.afterCommit);
        // The request runs on its own thread because the server's thread will be parked in the
        // gate while this thread cancels.
        auto reply = std::async(std::launch::async, [&] {
            return post("/api/SelvaranAPIService/WorkerDataProxy",
                        "{\"data\": " + workers(40, QString::fromLatin1(c.prefix)) + "}", world.adminToken,
                        std::experimental::nullopt, requestId);
        });
        // From here on, the server's import thread is held at the chosen side of the commit.
        ASSERT_TRUE(gate.waitUntilReached());
        // The cancel names the same service, request id and token that the parked request carries,
        // and it must be accepted.
        EXPECT_TRUE(world.server->cancelTask(QStringLiteral("SelvaranAPIService"), requestId, world.adminToken));
        // Releases the parked thread so it can finish or roll back and send its reply.
        gate.open();
        auto result = reply.get();
        ASSERT_TRUE(result);
        EXPECT_EQ(c.status, result->status);
        if (c.status == 200) { // a 204 ("Request has been terminated.") carries no body
            EXPECT_EQ(0, vexo::serialization::deserializeFromEnvelope<void>(QString::fromStdString(result->body)).code);
        }
        EXPECT_EQ(before + c.stored, storedUsers());
    }
}
