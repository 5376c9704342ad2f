// The worker-data route called directly: path test, the answers of every check,
// decoding of the body, the answer to the import's end, and its log lines.
#include "server/SelvaranAPIServiceDispatchHandler.h"
#include "tests/host/support/LogCapture.h"
#include "tests/server/DispatcherTestSupport.h"

#include "serialization/Envelope.h"

using namespace dispatchtest;
using vantor::common::PluginHttpRequest;
using vantor::common::PluginHttpResponse;
using vantor::server::SelvaranAPIServiceDispatchHandler;

namespace {

// A five-part path whose last two parts are the service and the method.
const QByteArray routePath("/plugin/selvaran/hfe/SelvaranAPIService/WorkerDataProxy");

class RouteTest : public DispatcherFixture
{
protected:
    void SetUp() override
    {
        DispatcherFixture::SetUp();
        // A service token for "HFE-1", sent in the auth-token header by hfe().
        hfeToken = auth->issueServiceToken(QStringLiteral("HFE-1")).token;
        route = makeRoute(std::make_shared<vantor::common::SelvaranAPIServiceAuthorizator>(es));
    }

    // Builds a route with the given authorizator, sharing auth, service and es with the fixture,
    // so tests can swap the authorizator.
    std::shared_ptr<SelvaranAPIServiceDispatchHandler> makeRoute(
        std::shared_ptr<vantor::common::ISelvaranAPIServiceAuthorizator> authorizator)
    {
        return std::make_shared<SelvaranAPIServiceDispatchHandler>(
            auth, service, std::move(authorizator), es, std::make_shared<vantor::common::EntityCacheService>(es));
    }

    // A null token or request id leaves that header out. An empty but non-null value such as ""
    // sends an empty header.
    PluginHttpResponse serve(QByteArray const& body, QByteArray const& token, QByteArray const& path = routePath,
                             QByteArray const& verb = "POST", QByteArray const& requestId = QByteArray())
    {
        PluginHttpRequest request;
        request.path = path;
        request.verb = verb;
        request.body = body;
        if (!token.isNull())
            request.headers.insert("auth-token", token);
        if (!requestId.isNull())
            request.headers.insert("request-id", requestId);
        PluginHttpResponse response;
        route->service(request, response);
        // Every request must leave no invocation context open.
        EXPECT_EQ(0, vantor::backend::InvocationContext::depth());
        return response;
    }

    QByteArray hfe() const { return hfeToken.toUtf8(); }

    QString hfeToken;
    std::shared_ptr<SelvaranAPIServiceDispatchHandler> route;
};

// The cases pin that empty parts before the service are accepted. A trailing slash, a path that is
// too short, or a name in the wrong case is refused.
TEST_F(RouteTest, RoutesExactlyFivePartsEndingInTheServiceAndMethod)
{
    struct Case {
        const char* path;
        bool routed;
    } cases[] = {
        {"x/y/z/SelvaranAPIService/WorkerDataProxy", true},
        {"//x/y/z/SelvaranAPIService/WorkerDataProxy", true},
        {"/x//z/SelvaranAPIService/WorkerDataProxy", true},
        {"/plugin/selvaran/hfe/SelvaranAPIService/WorkerDataProxy", true},
        {"/x/y/z/SelvaranAPIService/WorkerDataProxy/", false},
        {"/SelvaranAPIService/WorkerDataProxy", false},
        {"/x/y/z/selvaranapiservice/WorkerDataProxy", false},
        {"/x/y/z/SelvaranAPIService/workerdataproxy", false},
        {"", false},
        {"///", false},
    };
    for (auto const& c : cases) {
        PluginHttpRequest request;
        request.path = c.path;
        EXPECT_EQ(c.routed, route->canRouteRequest(request)) << c.path;
    }
}

// Path errors name the part that is wrong, while body errors share one text. The body must be the
// worker array itself, so an object is refused here, as is a worker naming a member twice.
// lastWorkerCount staying at -1 shows that no record reached the service.
TEST_F(RouteTest, AnswersOfThePathAndTheBody)
{
    struct Case {
        const char* name;
        QByteArray path;
        QByteArray body;
        int status;
        QString text;
    } cases[] = {
        {"too few parts", "/SelvaranAPIService/WorkerDataProxy", "[]", 400, "Bad request"},
        {"wrong service", "/a/b/c/Other/WorkerDataProxy", "[]", 400, "Bad request: Invalid service."},
        {"wrong method", "/a/b/c/SelvaranAPIService/Other", "[]", 400, "Bad request: Invalid method."},
        {"not JSON", routePath, "workers", 400, "Failed to parse JSON body."},
        {"an object", routePath, "{}", 400, "Failed to parse JSON body."},
        {"empty body", routePath, "", 400, "Failed to parse JSON body."},
        {"a number element", routePath, "[5]", 400, "Failed to parse JSON body."},
        {"wrong member type", routePath, "[{\"workerOnConstructionId\": \"x\"}]", 400, "Failed to parse JSON body."},
        {"second element bad", routePath, "[{\"taxId\": \"1\"}, [1]]", 400, "Failed to parse JSON body."},
        {"truncated", routePath, "[{\"taxId\": \"1\"}", 400, "Failed to parse JSON body."},
        {"a name twice in one worker", routePath, "[{\"hfeSerialNumber\": {}, \"hfeSerialNumber\": \"SN-1\"}]", 400,
         "Failed to parse JSON body."},
    };
    for (auto const& c : cases) {
        // Reset before each case so that the last check sees only this case.
        service->lastWorkerCount = -1;
        PluginHttpResponse response = serve(c.body, hfe(), c.path);
        EXPECT_EQ(c.status, response.status) << c.name;
        EXPECT_EQ(c.text, QString::fromUtf8(response.body)) << c.name;
        EXPECT_EQ(-1, service->lastWorkerCount.load()) << c.name << ": no record reaches the service";
    }
}

TEST_F(RouteTest, AuthorizationAnswers)
{
    // The token is checked before the body is decoded: without a valid one every post is
    // answered 401, whatever it carries.
    auto revoked = auth->issueServiceToken(QStringLiteral("HFE-2"));
    // Revoked by its id, which gives a token that was once valid.
    auth->revoke(revoked.id);
    // A missing header, an empty header, a value never issued, and a revoked token.
    const QByteArray tokens[] = {QByteArray(), "", "forged", revoked.token.toUtf8()};
    const QByteArray bodies[] = {
        "[]",
        "workers",
        "",
        "{}",
        "[{\"taxId\": \"1\"}",
        "[{\"hfeSerialNumber\": {}, \"hfeSerialNumber\": \"SN-1\"}]",
        QByteArray(5000, '['),
    };
    for (QByteArray const& token : tokens) {
        for (QByteArray const& body : bodies) {
            PluginHttpResponse answer = serve(body, token);
            EXPECT_EQ(401, answer.status) << token.toStdString() << " " << body.left(40).toStdString();
            EXPECT_EQ("Authentication required", answer.body);
        }
    }

    // A refusing authorizator with a valid token: 403.
    struct Refusing : vantor::common::SelvaranAPIServiceAuthorizator {
        using SelvaranAPIServiceAuthorizator::SelvaranAPIServiceAuthorizator;
        // Refuses every worker import, whatever the caller or the records.
        bool WorkerDataProxy(vantor::common::CallerContext, QList<vantor::backend::SelvaranWorkerData>) override
        {
            return false;
        }
    };
    route = makeRoute(std::make_shared<Refusing>(es));
    PluginHttpResponse refused = serve("[]", hfe());
    EXPECT_EQ(403, refused.status);
    EXPECT_EQ("Access denied", refused.body);

    // A null authorizator answers 403 with its own text, which differs from a refusal.
    route = makeRoute(nullptr);
    PluginHttpResponse none = serve("[]", hfe());
    EXPECT_EQ(403, none.status);
    EXPECT_EQ("Unable to authorize", none.body);
    // Neither 403 reached the service.
    EXPECT_EQ(-1, service->lastWorkerCount.load());
}

TEST_F(RouteTest, AnswersOfTheImport)
{
    const QString ok = vexo::serialization::serializeToEnvelope(0, QString());
    // Members a worker record does not know, even nested ones, are accepted, and both workers
    // reach the service.
    PluginHttpResponse finished =
        serve("[{\"taxId\": \"1\", \"surname\": \"A\"}, {\"taxId\": \"2\", \"unknown\": [1, {\"x\": 2}]}]", hfe());
    EXPECT_EQ(200, finished.status);
    EXPECT_EQ(ok, QString::fromUtf8(finished.body));
    EXPECT_EQ(2, service->lastWorkerCount.load());

    // The empty array is a valid empty import, with or without a request id.
    EXPECT_EQ(200, serve("[]", hfe()).status);
    EXPECT_EQ(0, service->lastWorkerCount.load());
    EXPECT_EQ(200, serve("[]", hfe(), routePath, "POST", QUuid::createUuid().toByteArray()).status);

    // As with the dispatcher, an APIException from the task answers 200 with the exception's code
    // in the envelope.
    service->mode = Mode::ApiError;
    PluginHttpResponse api = serve("[]", hfe());
    EXPECT_EQ(200, api.status);
    EXPECT_EQ(4711, vexo::serialization::deserializeFromEnvelope<void>(QString::fromUtf8(api.body)).code);

    service->mode = Mode::OtherError;
    PluginHttpResponse other = serve("[]", hfe());
    EXPECT_EQ(500, other.status);
    EXPECT_EQ("Internal server error.", other.body);
}

// A terminated import answers 503 here, where the dispatcher answers 204, and it does so with or
// without a request id.
TEST_F(RouteTest, ATerminatedImportIsNoSuccess)
{
    service->mode = Mode::Block;
    for (QByteArray requestId : {QUuid::createUuid().toByteArray(), QByteArray()}) {
        // Reset before each round so that waitForRunning(1) waits for this round's task.
        service->running = 0;
        // serve runs on its own thread because it blocks until the task ends.
        auto answer = std::async(std::launch::async, [this, requestId] {
            return serve("[]", hfe(), routePath, "POST", requestId);
        });
        waitForRunning(1);
        {
            std::lock_guard<std::mutex> lock(service->lastTaskMutex);
            // The task is terminated directly, which works whether or not the request carried an
            // id.
            service->lastTask.lock()->terminate();
        }
        PluginHttpResponse response = answer.get();
        EXPECT_EQ(503, response.status);
        EXPECT_EQ("Request has been terminated.", response.body);
    }
}

// Three requests with different verbs and request id headers. The token may appear only through
// its length.
TEST_F(RouteTest, LogLinesShowNoToken)
{
    vantor::testing::LogCapture log;
    serve("", hfe(), routePath, "POST", "00000000-0000-0000-0000-000000000000");
    serve("[]", hfe(), routePath, "GET", "not a uuid");
    const QUuid id = QUuid::createUuid();
    serve("[]", hfe(), routePath, "PUT", id.toByteArray());
    const QString all = log.lines().join(QLatin1Char('\n'));
    EXPECT_FALSE(all.contains(hfeToken));
    // The token is logged only as this length placeholder.
    EXPECT_TRUE(all.contains(QStringLiteral("<present, %1 characters>").arg(hfeToken.size())));
    EXPECT_EQ(2, log.count(QStringLiteral("Request ID: \"-\"")));
    // The generated id appears in the log exactly once.
    EXPECT_EQ(1, log.count(id.toString()));
    // Only the first request has an empty body.
    EXPECT_EQ(1, log.count(QStringLiteral("Request body is empty.")));
    // Exactly one of the three requests logs a result code.
    EXPECT_EQ(1, log.count(QStringLiteral("resulted code:")));
}

} // namespace
