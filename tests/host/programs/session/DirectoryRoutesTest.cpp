// The client directory routes called directly: who may ask what, and the answers.
#include "host/programs/session/DirectoryRoutes.h"

#include "host/core/api/AuthorizationHelper.h"
#include "host/net/auth/AuthenticationService.h"
#include "host/client/ui/DirectoryListing.h"
#include "host/testing/seed/DemoSeed.h"
#include "host/core/entity/Entities.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/HostEnvironment.h"
#include "host/core/tasks/AsyncTaskService.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vantor;

// Builds a seeded host database with administrators of differing rights, logs them in, then sends
// each case as a request straight to the routes through canRouteRequest and service, with no
// server in between, and checks the status, the body and, for a granted listing, its size.
TEST(DirectoryRoutes, AnswersByCaller)
{
    QTemporaryDir dir;
    auto env = host::HostEnvironment::create(dir.filePath(QStringLiteral("host.sqlite")));
    auto es = env->entityService;
    // The 15 users and 4 departments expected of a listing below depend on what this seed creates.
    ASSERT_TRUE(host::DemoSeed::seed(es));
    auto auth = std::make_shared<common::AuthenticationService>(es, 1000);
    // Added with the default access level, which the cases below expect to answer as level 2; the
    // reader's Read level answers as 1.
    host::DemoSeed::addAdministrator(es, *auth, QStringLiteral("writer"), QStringLiteral("writer-password"));
    host::DemoSeed::addAdministrator(es, *auth, QStringLiteral("reader"), QStringLiteral("reader-password"),
                                     db::AdminPrivilegeAccessLevel::Read);
    // "nobody" is in a group that grants nothing: the log-in succeeds, the rights are none.
    auth->createAdministrator(QStringLiteral("nobody"), QStringLiteral("nobody-password"));
    // The group is saved with no privilege granted, so "nobody" logs in but every level query
    // answers 0 and the listing is refused.
    auto rightless = es->createInitialized<db::AdminGroup>();
    rightless->setName(QStringLiteral("No rights"));
    rightless->save();
    es->link(db::RelationType::AdminGroupRelation, common::AuthorizationHelper::getAdmin(es, "nobody")->getId(),
             rightless->getId(), nullptr);
    // An administrator in no group may act for no company: the log-in is refused.
    auth->createAdministrator(QStringLiteral("stranger"), QStringLiteral("stranger-password"));
    // login yields a false value instead of a session, so the test gets no token for "stranger" to
    // use.
    EXPECT_FALSE(auth->login(QStringLiteral("stranger"), QStringLiteral("stranger-password")));

    const auto writerSession = auth->login(QStringLiteral("writer"), QStringLiteral("writer-password"));
    const auto readerSession = auth->login(QStringLiteral("reader"), QStringLiteral("reader-password"));
    const auto nobodySession = auth->login(QStringLiteral("nobody"), QStringLiteral("nobody-password"));
    ASSERT_TRUE(writerSession);
    ASSERT_TRUE(readerSession);
    ASSERT_TRUE(nobodySession);
    const QByteArray writer = writerSession->token.toUtf8();
    const QByteArray reader = readerSession->token.toUtf8();
    const QByteArray nobody = nobodySession->token.toUtf8();
    // A service token, not an administrator's session: the cases expect it to reach level 0 and a
    // 403 for the listing, not a 401.
    const QByteArray hfe = auth->issueServiceToken(QStringLiteral("HFE-1")).token.toUtf8();
    host::DirectoryRoutes routes(auth, es);

    const QByteArray page = R"({"privilege": "vantor::common::IUsersAndDepartmentsPage"})";
    struct Case {
        const char* name;
        QByteArray verb;
        QByteArray path;
        QByteArray token;
        QByteArray body;
        int status;
        QByteArray answer; // empty: not compared
    };
    // "unknown token, no JSON" answering 401 rather than 400 shows the token is checked before the
    // body is parsed; "reader's listing" with an empty body answering 200 shows the listing reads
    // no body.
    const QList<Case> cases = {
        {"wrong verb", "GET", "/client/directory", writer, "", 405, "Method not allowed"},
        {"no token", "POST", "/client/directory", "", "{}", 401, "Authentication required"},
        {"unknown token", "POST", "/client/privilege", "nope", page, 401, "Authentication required"},
        {"unknown token, no JSON", "POST", "/client/privilege", "nope", "[1", 401, "Authentication required"},
        {"body no object", "POST", "/client/privilege", writer, "[1]", 400, "Failed to parse JSON body."},
        {"writer's level", "POST", "/client/privilege", writer, page, 200, R"({"level":2})"},
        {"reader's level", "POST", "/client/privilege", reader, page, 200, R"({"level":1})"},
        {"nobody's level", "POST", "/client/privilege", nobody, page, 200, R"({"level":0})"},
        {"an HFE's level", "POST", "/client/privilege", hfe, page, 200, R"({"level":0})"},
        {"no privilege named", "POST", "/client/privilege", writer, R"({"privilege": 5})", 200, R"({"level":0})"},
        {"reader's listing", "POST", "/client/directory", reader, "", 200, ""},
        {"nobody's listing", "POST", "/client/directory", nobody, "{}", 403, "Access denied"},
        {"an HFE's listing", "POST", "/client/directory", hfe, "{}", 403, "Access denied"},
    };
    for (auto const& c : cases) {
        common::PluginHttpRequest request;
        request.verb = c.verb;
        request.path = c.path;
        request.body = c.body;
        // An empty token sends no header at all, which is what the "no token" case answers 401
        // for.
        if (!c.token.isEmpty())
            request.headers.insert("auth-token", c.token);
        // Every case must be claimed by these routes, so the status checked below is the routes'
        // own answer and not another handler's.
        ASSERT_TRUE(routes.canRouteRequest(request)) << c.name;
        common::PluginHttpResponse response;
        routes.service(request, response);
        EXPECT_EQ(response.status, c.status) << c.name;
        if (!c.answer.isEmpty()) {
            EXPECT_EQ(response.body, c.answer) << c.name;
        }
        // Only a granted listing is parsed, since refusals carry a plain text body rather than
        // JSON.
        if (c.status == 200 && c.path == "/client/directory") {
            const auto listing =
                client::DirectoryListing::fromJson(QJsonDocument::fromJson(response.body).object());
            EXPECT_EQ(listing.users.size(), 15) << c.name;
            EXPECT_EQ(listing.departments.size(), 4) << c.name;
        }
    }
    // A path under /client that the routes do not serve, with no verb set, must not be claimed.
    common::PluginHttpRequest other;
    other.path = "/client/other";
    EXPECT_FALSE(routes.canRouteRequest(other));
    // The test ends only after the environment's background tasks go idle within 10 s, before dir
    // and its database file are removed at scope exit.
    EXPECT_TRUE(env->taskService->waitForIdle(10000));
}
