// The remote-call dispatcher called directly: routing, the answers of every
// operation, authorization, pending calls, progress and signal relay, callbacks.
#include "tests/server/DispatcherTestSupport.h"
#include "tests/host/support/LogCapture.h"

#include "serialization/Envelope.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace dispatchtest;

namespace {

// Adds nothing to DispatcherFixture; it only gives the tests below their own suite name.
class DispatcherTest : public DispatcherFixture
{
};

// canDispatch compares both the verb and the method case-sensitively. Each of the six names is
// accepted only with the exact verb "POST". The last four checks pin the service type and the
// cooldown values the dispatcher reports: 10, 1 and 3.
TEST_F(DispatcherTest, CanDispatchTheSixMethodsByPostOnly)
{
    // The loop variable is a QString, so each literal in the braced list converts once, and
    // toStdString can label a failing case.
    for (QString method : {"_removeCallback", "getConfig", "synchronizeDataWithHfes", "saveConfig", "doHfeHealthCheck",
                           "WorkerDataProxy"}) {
        EXPECT_TRUE(dispatcher->canDispatch(QStringLiteral("POST"), method)) << method.toStdString();
        EXPECT_FALSE(dispatcher->canDispatch(QStringLiteral("post"), method));
        EXPECT_FALSE(dispatcher->canDispatch(QStringLiteral("GET"), method));
    }
    // A lower-cased name and a name outside the six are both refused, so method lookup is an exact
    // match.
    EXPECT_FALSE(dispatcher->canDispatch(QStringLiteral("POST"), QStringLiteral("getconfig")));
    EXPECT_FALSE(dispatcher->canDispatch(QStringLiteral("POST"), QStringLiteral("other")));
    EXPECT_EQ(std::type_index(typeid(vantor::common::ISelvaranAPIService)), dispatcher->getServiceType());
    EXPECT_EQ(10, dispatcher->getCooldownSecs());
    EXPECT_EQ(1, dispatcher->getCooldownQueryPerToken());
    EXPECT_EQ(3, dispatcher->getCooldownTokenPerUser());
}

// Each operation that succeeds answers status 200, with the service's result wrapped in an
// envelope whose code is 0.
TEST_F(DispatcherTest, SuccessfulOperationsAnswerTheirEnvelopes)
{
    // getConfig takes no parameters, so even a body that is not JSON is expected to be answered
    // 200.
    Answer config = dispatch(QStringLiteral("getConfig"), QStringLiteral("not even JSON"));
    EXPECT_EQ(200, config.status);
    auto envelope = vexo::serialization::deserializeFromEnvelope<vantor::common::UserDataResponse>(config.text);
    EXPECT_EQ(0, envelope.code);
    EXPECT_TRUE(envelope.data.userData.value(QStringLiteral("ignoreSsl")).toBool());
    // A call without a request id leaves no pending entry behind.
    EXPECT_EQ(0, dispatcher->pendingTokenCount());

    // The service answers true only for hfeId 7, so a true result shows that the member reached
    // the service.
    Answer health = dispatch(QStringLiteral("doHfeHealthCheck"), QStringLiteral("{\"hfeId\": 7}"));
    EXPECT_EQ(200, health.status);
    EXPECT_TRUE(vexo::serialization::deserializeFromEnvelope<bool>(health.text).data);
    // An empty object leaves hfeId at its default. The service sees 0 and answers false.
    health = dispatch(QStringLiteral("doHfeHealthCheck"), QStringLiteral("{}"));
    EXPECT_EQ(0, service->lastHfeId.load());
    EXPECT_FALSE(vexo::serialization::deserializeFromEnvelope<bool>(health.text).data);

    // This is the expected text for operations without a result: an envelope with code 0 and a
    // null QString.
    const QString ok = vexo::serialization::serializeToEnvelope(0, QString());
    EXPECT_EQ(ok, dispatch(QStringLiteral("synchronizeDataWithHfes")).text);
    EXPECT_EQ(ok, dispatch(QStringLiteral("saveConfig"),
                           QStringLiteral("{\"dataSetAndIgnoreError\": {\"userData\": {}}}")).text);
    // A WorkerDataProxy body without "data" gives an empty list, so lastWorkerCount moves from -1
    // to 0.
    Answer workers = dispatch(QStringLiteral("WorkerDataProxy"), QStringLiteral("{}"));
    EXPECT_EQ(200, workers.status);
    EXPECT_EQ(ok, workers.text);
    EXPECT_EQ(0, service->lastWorkerCount.load());
    // Two elements under "data" reach the service as two records.
    workers = dispatch(QStringLiteral("WorkerDataProxy"),
                       QStringLiteral("{\"data\": [{\"taxId\": \"1\"}, {\"taxId\": \"2\"}]}"));
    EXPECT_EQ(2, service->lastWorkerCount.load());
    // Every answer once, every invocation context closed.
    EXPECT_EQ(1, workers.count);
    EXPECT_EQ(0, workers.openContextsAfter);
}

// Each refusal is checked for its status and text, for closed contexts, and for an unchanged
// service call count, so no refused request reaches the service.
TEST_F(DispatcherTest, FailureAnswers)
{
    struct Case {
        const char* name;
        QString method;
        QString body;
        QString token;
        int status;
        QString text;
    };
    // This token was issued and then revoked, unlike "forged", which the authentication service
    // never issued.
    const QString expiredToken = login("alice");
    auth->revokeToken(expiredToken);
    // Bodies are decoded per operation: a string where hfeId needs a number is as unreadable as
    // text that is not JSON. A valid token without privilege, such as login("dave"), gives 403
    // rather than 401. A reading session asking for saveConfig gets 403 as well.
    const Case cases[] = {
        {"unknown method", "nothing", "{}", bobToken, 404, "Method not found"},
        {"unreadable record", "saveConfig", "not JSON", bobToken, 400, "Failed to parse JSON body."},
        {"wrong member type", "doHfeHealthCheck", "{\"hfeId\": \"seven\"}", bobToken, 400, "Failed to parse JSON body."},
        {"no token", "getConfig", "{}", "", 401, "Authentication required"},
        {"unknown token", "getConfig", "{}", "forged", 401, "Authentication required"},
        {"revoked token", "getConfig", "{}", expiredToken, 401, "Authentication required"},
        {"no privilege", "getConfig", "{}", login("dave"), 403, "Access denied"},
        {"reader may not save", "saveConfig", "{}", login("alice"), 403, "Access denied"},
        {"workers without token", "WorkerDataProxy", "{}", "", 401, "Authentication required"},
        // The session is checked before the body is read.
        {"unreadable record without token", "saveConfig", "not JSON", "", 401, "Authentication required"},
        {"deep record with a revoked token", "saveConfig", QString(5000, QLatin1Char('[')), expiredToken, 401,
         "Authentication required"},
        {"callback removal without token", "_removeCallback", "nope", "forged", 401, "Authentication required"},
    };
    for (auto const& c : cases) {
        // Taken before each case so that the last check catches any call the refused request made.
        const int callsBefore = service->calls.load();
        Answer answer = dispatch(c.method, c.body, c.token);
        EXPECT_EQ(c.status, answer.status) << c.name;
        EXPECT_EQ(c.text, answer.text) << c.name;
        // openContextsAfter is the InvocationContext depth read after doDispatch returned, so 0
        // means each refusal path closed whatever it opened.
        EXPECT_EQ(0, answer.openContextsAfter) << c.name;
        EXPECT_EQ(callsBefore, service->calls.load()) << c.name << ": the service is not asked";
    }

    // An APIException thrown by a task is an answer, not a server failure. The status is 200, and
    // the exception's code and message go into the envelope.
    service->mode = Mode::ApiError;
    Answer api = dispatch(QStringLiteral("synchronizeDataWithHfes"));
    EXPECT_EQ(200, api.status);
    // deserializeFromEnvelope<void> reads only the code and the message.
    auto envelope = vexo::serialization::deserializeFromEnvelope<void>(api.text);
    EXPECT_EQ(4711, envelope.code);
    // Only the start of the message is pinned to the exception's text.
    EXPECT_TRUE(envelope.message.startsWith(QStringLiteral("refused")));

    // Any other exception is answered with a fixed 500 text, so the exception's own text
    // ("broken") does not reach the client.
    service->mode = Mode::OtherError;
    Answer other = dispatch(QStringLiteral("getConfig"));
    EXPECT_EQ(500, other.status);
    EXPECT_EQ(QStringLiteral("Internal server error."), other.text);

    // A task that finishes without its result is the server's fault, with or without
    // a request id.
    service->mode = Mode::NoResult;
    EXPECT_EQ(500, dispatch(QStringLiteral("getConfig")).status);
    // bobToken is passed explicitly only because requestId is a later parameter.
    EXPECT_EQ(500, dispatch(QStringLiteral("doHfeHealthCheck"), QStringLiteral("{}"), bobToken, QUuid::createUuid()).status);
}

// Without an authorizator every request is refused with 403, but only after decoding: an
// unreadable body still gives 400 first. The service is asked nothing in either case.
TEST_F(DispatcherTest, NoAuthorizatorRefusesAfterTheBodyWasRead)
{
    dispatcher->setAuthorizator(nullptr);
    // getAuthorizator reports the null that setAuthorizator stored.
    EXPECT_FALSE(dispatcher->getAuthorizator());
    Answer config = dispatch(QStringLiteral("getConfig"));
    EXPECT_EQ(403, config.status);
    EXPECT_EQ(QStringLiteral("Unable to authorize"), config.text);
    EXPECT_EQ(400, dispatch(QStringLiteral("saveConfig"), QStringLiteral("[")).status);
    EXPECT_EQ(0, service->calls.load());
}

// A session opened for one company may name that company or none. Any other value must pass
// company access.
TEST_F(DispatcherTest, ACompanyOtherThanTheSessionsNeedsAccessToIt)
{
    // login passes acme's id to the authentication service, which binds this session to that
    // company.
    const QString carol = login("carol", acme->getId());
    // Her own company, given or not.
    EXPECT_EQ(200, dispatch(QStringLiteral("getConfig"), QStringLiteral("{}"), carol).status);
    // Naming the session's own company explicitly is answered like naming none.
    EXPECT_EQ(200, dispatch(QStringLiteral("getConfig"), QStringLiteral("{}"), carol, {}, acme->getId()).status);
    // Taken after the two successful calls so that only the refusals below are measured.
    const int callsBefore = service->calls.load();
    // Every company (-1) would count all her groups: refused, as is a company she does
    // not manage.
    Answer every = dispatch(QStringLiteral("getConfig"), QStringLiteral("{}"), carol, {}, -1);
    EXPECT_EQ(403, every.status);
    EXPECT_EQ(QStringLiteral("Access denied"), every.text);
    EXPECT_EQ(403, dispatch(QStringLiteral("getConfig"), QStringLiteral("{}"), carol, {}, other->getId()).status);
    // Still 400 first, and an unknown token stays 401.
    EXPECT_EQ(400, dispatch(QStringLiteral("saveConfig"), QStringLiteral("x"), carol, {}, -1).status);
    EXPECT_EQ(401, dispatch(QStringLiteral("getConfig"), QStringLiteral("{}"), QStringLiteral("forged"), {}, -1).status);
    EXPECT_EQ(callsBefore, service->calls.load()); // no refused call reached the service
}

// Two blocked calls with distinct request ids are pending together. One is ended by the cancel
// signal and the other by the terminate signal, and both answer 204.
TEST_F(DispatcherTest, PendingCallsAreCancelledAndTerminatedByRequestId)
{
    service->mode = Mode::Block;
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    // dispatchAsync returns at once. Each call stays open until its blocked task leaves its loop.
    auto cancelled = dispatchAsync(QStringLiteral("synchronizeDataWithHfes"), QStringLiteral("{}"), bobToken, first);
    auto terminated = dispatchAsync(QStringLiteral("getConfig"), QStringLiteral("{}"), bobToken, second);
    // Waiting until both tasks block makes sure the signals below find running tasks.
    waitForRunning(2);
    EXPECT_TRUE(dispatcher->getPendingTask(bobToken, first));

    // Unknown ids and other tokens' ids only log.
    emit dispatcher->meta()->onAsyncTaskCancelled(QUuid::createUuid(), bobToken);
    emit dispatcher->meta()->onAsyncTaskCancelled(first, QStringLiteral("another token"));
    // After both stray signals, the first task's state must still read 3, so neither signal
    // touched it.
    EXPECT_EQ(3, static_cast<int>(dispatcher->getPendingTask(bobToken, first)->state()));

    emit dispatcher->meta()->onAsyncTaskCancelled(first, bobToken);
    emit dispatcher->meta()->onAsyncTaskTerminated(second, bobToken);
    // Each future delivers exactly one answer. Cancel and terminate both give 204 with the same
    // text.
    for (auto* future : {&cancelled, &terminated}) {
        Answer answer = future->get();
        EXPECT_EQ(204, answer.status);
        EXPECT_EQ(QStringLiteral("Request has been terminated."), answer.text);
        EXPECT_EQ(1, answer.count);
    }
    // Both entries are gone once the calls have answered, and no token is left with an empty
    // entry.
    EXPECT_FALSE(dispatcher->getPendingTask(bobToken, first));
    EXPECT_EQ(0, dispatcher->pendingTokenCount());
}

// Nothing here relies on the disconnect ending the call. A direct terminate of the task makes the
// single 204 answer certain.
TEST_F(DispatcherTest, ACallEndedWithoutRequestIdIsAnsweredToo)
{
    service->mode = Mode::Block;
    auto call = dispatchAsync(QStringLiteral("synchronizeDataWithHfes"), QStringLiteral("{}"), bobToken);
    waitForRunning(1);
    // Not pending (no request id): ended by someone else, for example at shut-down.
    emit dispatcher->meta()->onClientDisconnected(bobToken);
    {
        // lastTask is a weak pointer guarded by lastTaskMutex. run still holds its own reference
        // inside the blocked loop, so lock() yields the task.
        std::lock_guard<std::mutex> lock(service->lastTaskMutex);
        service->lastTask.lock()->terminate();
    }
    Answer answer = call.get();
    EXPECT_EQ(204, answer.status);
    EXPECT_EQ(QStringLiteral("Request has been terminated."), answer.text);
    EXPECT_EQ(1, answer.count);
}

// Three blocked calls run, two under bobToken and one under another session. The disconnect must
// end just the two and also remove that token's callbacks.
TEST_F(DispatcherTest, ClientDisconnectTerminatesOnlyThatClientsCalls)
{
    service->mode = Mode::Block;
    const QString other = login("alice");
    const QUuid a1 = QUuid::createUuid(), a2 = QUuid::createUuid(), b1 = QUuid::createUuid();
    auto first = dispatchAsync(QStringLiteral("synchronizeDataWithHfes"), QStringLiteral("{}"), bobToken, a1);
    auto second = dispatchAsync(QStringLiteral("getConfig"), QStringLiteral("{}"), bobToken, a2);
    auto third = dispatchAsync(QStringLiteral("getConfig"), QStringLiteral("{}"), other, b1);
    waitForRunning(3);

    // The callback's function does nothing; only its removal state matters.
    auto callback = std::make_shared<vantor::common::CallbackBase<int>>([](int) {}, QUuid::createUuid(), nullptr);
    dispatcher->addCallback(bobToken, callback);

    emit dispatcher->meta()->onClientDisconnected(bobToken);
    EXPECT_EQ(204, first.get().status);
    EXPECT_EQ(204, second.get().status);
    // The disconnect marks the callback removed and drops it from the map keyed by the callback's
    // own token.
    EXPECT_TRUE(callback->isRemoved());
    EXPECT_FALSE(dispatcher->hasCallback(callback->getToken()));
    // ASSERT stops the test before the cancel if the other session's entry is already gone. That
    // call is then ended by its id.
    ASSERT_TRUE(dispatcher->getPendingTask(other, b1));
    emit dispatcher->meta()->onAsyncTaskCancelled(b1, other);
    EXPECT_EQ(204, third.get().status);
}

// A second call with a request id already in use replaces the pending entry under that id.
TEST_F(DispatcherTest, TheSecondCallWithTheSameRequestIdKeepsItsEntry)
{
    service->mode = Mode::Block;
    const QUuid id = QUuid::createUuid();
    auto first = dispatchAsync(QStringLiteral("synchronizeDataWithHfes"), QStringLiteral("{}"), bobToken, id);
    waitForRunning(1);
    auto firstTask = dispatcher->getPendingTask(bobToken, id);
    auto second = dispatchAsync(QStringLiteral("getConfig"), QStringLiteral("{}"), bobToken, id);
    waitForRunning(2);
    auto secondTask = dispatcher->getPendingTask(bobToken, id);
    // Two distinct task objects show that the second registration replaced the first under the
    // same key.
    ASSERT_NE(firstTask, secondTask);

    // The first task is cancelled directly rather than by id, because the id now reaches only the
    // second task.
    firstTask->cancel();
    EXPECT_EQ(204, first.get().status);
    // The first call's clean-up left the second's entry: cancelling the id reaches it.
    EXPECT_EQ(secondTask, dispatcher->getPendingTask(bobToken, id));
    emit dispatcher->meta()->onAsyncTaskCancelled(id, bobToken);
    EXPECT_EQ(204, second.get().status);
    EXPECT_EQ(0, dispatcher->pendingTokenCount());
}

// Progress goes out as asyncTaskProgress only for calls with a request id, and a value equal to
// the previous one is not sent again.
TEST_F(DispatcherTest, ProgressIsRelayedWithoutRepeats)
{
    std::mutex mutex;
    QStringList messages;
    // DirectConnection runs the lambda on whichever thread emits, hence the mutex around messages.
    QObject::connect(dispatcher->meta(), &vantor::server::details::IDispatcherMeta::asyncTaskProgress,
                     dispatcher->meta(),
                     [&](QString service, QString token, QString message) {
                         std::lock_guard<std::mutex> lock(mutex);
                         EXPECT_EQ(QStringLiteral("SelvaranAPIService"), service);
                         EXPECT_EQ(bobToken, token);
                         messages << message;
                     },
                     Qt::DirectConnection);
    // Worked example: -1 gives no message, the second 10 repeats the first, so of the four reports
    // only 10 and 20 arrive, for exactly two messages.
    service->progress = {-1, 10, 10, 20};
    const QUuid id = QUuid::createUuid();
    EXPECT_EQ(200, dispatch(QStringLiteral("synchronizeDataWithHfes"), QStringLiteral("{}"), bobToken, id).status);
    // Without a request id nothing is relayed.
    EXPECT_EQ(200, dispatch(QStringLiteral("synchronizeDataWithHfes")).status);
    // The lock is taken before reading because the connection stays live until the end of the
    // test.
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(2, messages.size());
    // Each message is JSON whose data object pairs the request id ("first") with the reported
    // value ("second").
    const auto first = QJsonDocument::fromJson(messages[0].toUtf8()).object().value(QStringLiteral("data")).toObject();
    EXPECT_EQ(id.toString(), first.value(QStringLiteral("first")).toString());
    EXPECT_EQ(10, first.value(QStringLiteral("second")).toInt());
    EXPECT_EQ(20, QJsonDocument::fromJson(messages[1].toUtf8()).object()[QStringLiteral("data")].toObject()
                      [QStringLiteral("second")].toInt());
}

// A service signal is relayed as one signalDispatch carrying the service name and a JSON message.
TEST_F(DispatcherTest, ConfigUpdatedIsRelayedOnce)
{
    QStringList messages;
    QObject::connect(dispatcher->meta(), &vantor::server::details::IDispatcherMeta::signalDispatch,
                     [&messages](QString service, QString message) { messages << service + QLatin1Char(' ') + message; });
    emit service->meta()->configUpdated();
    ASSERT_EQ(1, messages.size());
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("SelvaranAPIService ")));
    // mid(19) skips "SelvaranAPIService " (18 letters and a space) and leaves only the JSON.
    const auto signal = QJsonDocument::fromJson(messages[0].mid(19).toUtf8()).object().value(QStringLiteral("signal")).toObject();
    EXPECT_EQ(QStringLiteral("configUpdated"), signal.value(QStringLiteral("signalName")).toString());
    EXPECT_TRUE(signal.value(QStringLiteral("params")).isObject());
    // A signal without parameters still carries params as an object, and carries no typeInfo
    // member.
    EXPECT_FALSE(signal.contains(QStringLiteral("typeInfo")));
}

// _removeCallback needs a "callback" member. A body without it, or one that is not JSON, gives
// 400, and an id that is not registered gives 404.
TEST_F(DispatcherTest, RemoveCallbackOnlyForItsOwnToken)
{
    EXPECT_EQ(400, dispatch(QStringLiteral("_removeCallback"), QStringLiteral("{}")).status);
    EXPECT_EQ(400, dispatch(QStringLiteral("_removeCallback"), QStringLiteral("nope")).status);
    const QString unknown = QStringLiteral("{\"callback\": \"%1\"}").arg(QUuid::createUuid().toString());
    Answer notFound = dispatch(QStringLiteral("_removeCallback"), unknown);
    EXPECT_EQ(404, notFound.status);
    EXPECT_EQ(QStringLiteral("Callback not found"), notFound.text);

    // This registers the callback under bobToken through TestDispatcher::addCallback.
    auto callback = std::make_shared<vantor::common::CallbackBase<int>>([](int) {}, QUuid::createUuid(), nullptr);
    dispatcher->addCallback(bobToken, callback);
    const QString body = QStringLiteral("{\"callback\": \"%1\"}").arg(callback->getToken().toString());
    // Another caller cannot remove it.
    EXPECT_EQ(404, dispatch(QStringLiteral("_removeCallback"), body, login("alice")).status);
    EXPECT_FALSE(callback->isRemoved());
    // With bobToken, the dispatch default, the removal succeeds and answers the empty-result
    // envelope.
    Answer removed = dispatch(QStringLiteral("_removeCallback"), body);
    EXPECT_EQ(200, removed.status);
    EXPECT_EQ(vexo::serialization::serializeToEnvelope(0, QString()), removed.text);
    EXPECT_TRUE(callback->isRemoved());
    EXPECT_FALSE(dispatcher->hasCallback(callback->getToken()));
}

// All log output is captured while a save carrying a password and a stray cancel run. Neither the
// password nor the token may appear in it.
TEST_F(DispatcherTest, NeitherTheTokenNorTheSavedPasswordIsLogged)
{
    vantor::testing::LogCapture log;
    const QString body = QStringLiteral(
        "{\"dataSetAndIgnoreError\": {\"userData\": {\"password\": {\"type\": \"QString\", \"value\": "
        "\"very-secret-pkcs12-password\"}}}}");
    dispatch(QStringLiteral("saveConfig"), body, bobToken, QUuid::createUuid());
    emit dispatcher->meta()->onAsyncTaskCancelled(QUuid::createUuid(), bobToken);
    const QString all = log.lines().join(QLatin1Char('\n'));
    EXPECT_FALSE(all.contains(QStringLiteral("very-secret-pkcs12-password")));
    EXPECT_FALSE(all.contains(bobToken));
    // This line comes from the stray cancel. It shows that lines were captured, so the two absence
    // checks are not vacuous.
    EXPECT_TRUE(all.contains(QStringLiteral("Task cancelled:")));
}

// Every odd body sent to every operation that reads one must give exactly one answer of 200, 400
// or 404; in particular never 500.
TEST_F(DispatcherTest, HostileBodiesNeverCrash)
{
    // 5000 nested arrays, closed again, test how deeply the decoder nests.
    const QString deep = QString(5000, QLatin1Char('[')) + QString(5000, QLatin1Char(']'));
    // The bodies cover empty, truncated and null input, wrong top-level and member types, numbers
    // out of int range, an unknown type tag, bytes that are not UTF-8 (fromUtf8 turns them into
    // replacement characters), and deep nesting both alone and inside a member.
    const QStringList bodies{QString(), QStringLiteral("["), QStringLiteral("null"), QStringLiteral("[]"),
                             QStringLiteral("{\"data\": 5}"), QStringLiteral("{\"data\": [5, \"x\", null]}"),
                             QStringLiteral("{\"hfeId\": 1e400}"), QStringLiteral("{\"hfeId\": 99999999999999}"),
                             QStringLiteral("{\"dataSetAndIgnoreError\": {\"dataSet\": {\"entities\": 3}}}"),
                             QStringLiteral("{\"dataSetAndIgnoreError\": {\"userData\": {\"x\": {\"type\": \"Nope\"}}}}"),
                             QStringLiteral("{\"callback\": 12}"), QString::fromUtf8("{\"a\": \"\xff\xfe\"}"), deep,
                             QStringLiteral("{\"data\": ") + deep + QStringLiteral("}")};
    for (QString method : {"saveConfig", "doHfeHealthCheck", "WorkerDataProxy", "_removeCallback"})
        for (auto const& body : bodies) {
            Answer answer = dispatch(method, body);
            EXPECT_TRUE(answer.status == 400 || answer.status == 200 || answer.status == 404)
                << method.toStdString() << " " << body.left(40).toStdString() << " -> " << answer.status;
            // A count of 1 also rules out a second answer from any of these paths.
            EXPECT_EQ(1, answer.count);
        }
}

} // namespace
