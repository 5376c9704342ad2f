// The five client services of the card dialog on the host's server: the client's
// remote proxies (found as the dialog finds them, through the injector helper) call
// the server's dispatchers over loopback HTTPS, which run the host's services on a
// SQLite file as the session's administrator. Refusals, unreadable bodies and
// contents beyond the limit are answered without storing anything.
#include "host/net/auth/AuthenticationService.h"
#include "host/client/framework/EntityManager.h"
#include "host/client/remote/ClientServiceJson.h"
#include "host/client/remote/RemoteClientServicesModule.h"
#include "host/client/dispatchers/ClientServiceDispatchers.h"
#include "host/client/services/ClientServicesModule.h"
#include "host/core/services/IAdditionalAPIService.h"
#include "host/core/services/IMonitorAPIService.h"
#include "host/core/services/IUploadAPIService.h"
#include "host/core/services/IUploadFileService.h"
#include "host/testing/seed/DemoSeed.h"
#include "host/net/dispatcher/IDispatcher.h"
#include "host/core/entity/Entities.h"
#include "host/plugin/BackendContext.h"
#include "host/net/remote/ServerControlService.h"
#include "host/testing/seed/CardSeed.h"
#include "host/net/server/HostServer.h"
#include "host/core/services/CompanyAccessService.h"
#include "host/core/services/DataSet.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/HostEnvironment.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "host/client/users/UsersAPIService.h"
#include "tests/host/support/ClientServiceCalls.h"
#include "tests/host/support/TestCertificates.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vantor;
using common::Predicate;
using common::PredicateOperator;

namespace {

// Two administrators that SetUp seeds, one with Write access and one with Read. Both log in with
// the single password constant below.
const QString kWriter = QStringLiteral("card-writer");
const QString kReader = QStringLiteral("card-reader");
const QString kPassword = QStringLiteral("test-only-Pw-77c1");

using vantor::testing::failure;
using vantor::testing::png;
using vantor::testing::run;
using vantor::testing::service;

// Each test gets a fresh SQLite file in a temporary folder and a server that has the client
// service dispatchers. It also gets a client injector whose remote proxies call that server over
// HTTPS with the test certificates.
class ClientServiceDispatchersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // QTemporaryDir removes the folder, and with it the database, when the fixture is
        // destroyed.
        ASSERT_TRUE(folder.isValid());
        env = host::HostEnvironment::create(folder.filePath("host.sqlite"));
        es = env->entityService;
        ASSERT_TRUE(host::CardSeed::seed(es));
        auth = std::make_shared<common::AuthenticationService>(es, 1000);
        // Both administrators are added through the same auth service, so tokenOf can log either
        // of them in.
        host::DemoSeed::addAdministrator(es, *auth, kWriter, kPassword, db::AdminPrivilegeAccessLevel::Write);
        host::DemoSeed::addAdministrator(es, *auth, kReader, kPassword, db::AdminPrivilegeAccessLevel::Read);
        users = std::make_shared<common::UsersAPIService>(es, env->taskService,
                                                          std::make_shared<common::BackendContext>());

        // The dispatchers use the same entity service that the tests query through es, so anything
        // a request stores is visible to the checks.
        server::ClientServiceDispatchers::Services services;
        services.entityService = es;
        services.taskService = env->taskService;
        services.usersService = users;
        services.authenticationService = auth;
        services.companyAccessService = std::make_shared<backend::CompanyAccessService>(es);
        auto const& certificates = vantor::testing::TestCertificates::shared();
        server::HostServer::Options options;
        options.certificatePath = certificates.serverCertificate;
        options.keyPath = certificates.serverKey;
        // The server's own keep-alive time-out: longer than the client reuses an idle
        // connection, as with every server the client talks to. (A server that closes
        // idle connections sooner may close one just as the client writes a request on
        // it.) Stopping the server ends its waiting connections at once.
        server = std::make_unique<server::HostServer>(options);
        const auto dispatchers = server::ClientServiceDispatchers::create(services);
        for (auto it = dispatchers.constBegin(); it != dispatchers.constEnd(); ++it)
            server->registerDispatcher(it.key(), it.value());
        QString error;
        // A failed start ends SetUp with the server's error text in the message.
        ASSERT_TRUE(server->start(&error)) << error.toStdString();

        // The client trusts the server through the test CA certificate and starts with the
        // writer's token.
        connection = std::make_shared<common::ServerControlService>(QUrl(server->baseUrl()),
                                                                    certificates.serverCaCertificate);
        connection->setAuthToken(tokenOf(kWriter));
        clientTasks = vexo::common::AsyncTaskService::create();
        injector = remote::RemoteClientServicesModule::install(clientTasks, connection, nullptr);
    }
    void TearDown() override
    {
        // Clears the client registration first, then waits up to ten seconds for client tasks. The
        // injector and the server go only after that, so no pending call outlives its proxies or
        // its server.
        common::ClientServicesModule::registerForClient(nullptr);
        if (clientTasks)
            clientTasks->waitForIdle(10000);
        injector.reset();
        if (server)
            server->stop();
        // Host tasks started by requests are awaited last, after the server has stopped taking
        // requests.
        env->taskService->waitForIdle(10000);
    }

    QString tokenOf(QString const& userName)
    {
        // An empty token on a failed login makes later requests unauthenticated, while the EXPECT
        // reports the failure.
        auto issued = auth->login(userName, kPassword, -1);
        EXPECT_TRUE(issued);
        return issued ? issued->token : QString();
    }
    std::shared_ptr<db::User> stored(QString const& lastName)
    {
        // Returns the user with this last name, or an empty pointer if there is none, which is how
        // tests show that nothing was stored.
        return es->getOne<db::User>(Predicate(PredicateOperator::Equal, db::User::LastName, lastName));
    }
    // Counts StoredFile rows straight from the database to check whether uploads were kept.
    int storedFiles() { return es->selectRows(QStringLiteral("SELECT COUNT(*) FROM StoredFile")).first().value(0).toInt(); }
    common::ServerControlService::Reply post(QString const& token, QString const& path, QByteArray const& body)
    {
        common::ServerControlService::Headers headers;
        // An empty token sends no auth-token header at all, which the no-session cases rely on.
        if (!token.isEmpty())
            headers.append({"auth-token", token.toUtf8()});
        // Posts the raw body directly to the server's base URL plus the path and returns its
        // status and body, with none of the proxies' own checks.
        return connection->post(QUrl(server->baseUrl() + path), body, headers);
    }

    // A new guest in an entity manager as the card dialog makes one, exported as the
    // dialog's change set.
    std::shared_ptr<common::DataSet> newGuest(QString const& lastName, int identificationType)
    {
        auto manager = std::make_shared<client::EntityManager>();
        auto snapshot = std::make_shared<client::EntityManager>();
        // The snapshot, linked as the manager's other manager, copies the data as it was loaded,
        // before the guest is added.
        manager->setOtherManager(snapshot.get());
        manager->loadData(run(service<common::IUsersAPIService>()->getDataForEditVisitorDialog({}, {})));
        snapshot->copyData(manager, false);
        std::shared_ptr<db::GuestType> contractor;
        // Picks the seeded Contractor guest type. If it is missing the test fails, but the guest
        // is still exported without a type.
        for (auto const& type : manager->getAll<db::GuestType>())
            if (type->getName() == "Contractor")
                contractor = type;
        EXPECT_TRUE(contractor);
        auto guest = manager->create<db::User>();
        guest->setFirstName(QStringLiteral("Gizella"));
        guest->setLastName(lastName);
        guest->setIsGuest(true);
        guest->setIdentificationTypeId(identificationType);
        if (contractor)
            guest->setOrReplaceGuestType(contractor);
        // The change set carries the user entities and the guest-type relations, which is what the
        // save call sends.
        auto changes = manager->getDataSetForPersist();
        manager->exportEntityChanges<db::User>(changes);
        manager->exportRelationChanges<db::GuestTypeUsersRelation>(changes);
        return changes;
    }

    QTemporaryDir folder;
    std::shared_ptr<host::HostEnvironment> env;
    std::shared_ptr<common::EntityService> es;
    std::shared_ptr<common::AuthenticationService> auth;
    std::shared_ptr<common::UsersAPIService> users;
    std::unique_ptr<server::HostServer> server;
    std::shared_ptr<common::ServerControlService> connection;
    std::shared_ptr<vexo::common::AsyncTaskService> clientTasks;
    std::shared_ptr<ioc::Injector> injector;
};

} // namespace

// Every operation of the five services, through the proxies the dialog is given: the
// dialog's data, a new guest's save with photo and upload, files, photos, the upload
// queue and card numbers all reach the server's database and come back.
TEST_F(ClientServiceDispatchersTest, EveryOperationGoesThroughTheServer)
{
    auto usersService = service<common::IUsersAPIService>();
    ASSERT_TRUE(usersService);
    auto all = run(usersService->getDataForEditVisitorDialog({}, {}));
    ASSERT_TRUE(all);
    EXPECT_EQ(all->getEntities(db::EntityType::User).size(), es->getAll<db::User>().size());
    EXPECT_EQ(all->getRelations(db::RelationType::UserCardRelation).size(), 7);
    auto anna = stored(QStringLiteral("Kertesz"));
    // Asking with a user id returns just that one user.
    auto one = run(usersService->getDataForEditVisitorDialog(anna->getId(), {}));
    ASSERT_EQ(one->getEntities(db::EntityType::User).size(), 1);
    EXPECT_EQ((*one->getEntities(db::EntityType::User).begin())->getId(), anna->getId());

    // A context handed in is not what the server acts as: the session's caller is.
    common::CallerContext forged;
    // The forged context names the reader, who may not save. The save still succeeds because the
    // server acts as the writer whose token the connection carries.
    forged.userName = kReader;
    const auto result = run(usersService->saveDataForEditVisitorDialog(newGuest(QStringLiteral("Farkas"), 7),
                                                                       png(8, 8), false, QString(), forged, 99, false,
                                                                       true, false));
    EXPECT_TRUE(result.second);
    auto saved = stored(QStringLiteral("Farkas"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(result.first, QSet<int>{saved->getId()});
    EXPECT_EQ(saved->getIdentificationTypeId(), 7);
    EXPECT_EQ(saved->getGuestType()->getName(), "Contractor");
    // The 8 by 8 PNG passed to the save is stored as the guest's photo and comes back at that
    // size.
    EXPECT_EQ(run(service<common::IMonitorAPIService>()->getUserPhoto(QUuid(saved->getPhotoId()))).size(),
              QSize(8, 8));
    // An unknown photo id gives a null image, not a failed call.
    EXPECT_TRUE(run(service<common::IMonitorAPIService>()->getUserPhoto(QUuid::createUuid())).isNull());

    auto upload = service<common::IUploadAPIService>();
    EXPECT_EQ(run(upload->getPendingUploads()), QList<int>{saved->getId()});
    // Of the two ids only anna's exists, so one user is queued. The queue then lists the earlier
    // guest first.
    EXPECT_EQ(run(upload->uploadUsers({anna->getId(), 99999})), 1);
    EXPECT_EQ(run(upload->getPendingUploads()), (QList<int>{saved->getId(), anna->getId()}));

    auto files = service<common::IUploadFileService>();
    // Binary content with zero and high bytes, plus a path-like file name, must round-trip
    // unchanged; only the returned id addresses the file.
    const QByteArray content("\x00\x01\xfe\xff binary", 12);
    const QUuid id = run(files->uploadFile(content, QStringLiteral("../../etc/passwd")));
    EXPECT_FALSE(id.isNull());
    EXPECT_EQ(run(files->downloadFile(id)), content);
    EXPECT_TRUE(run(files->removeFile(id)));
    // The second removal reports false because the file is already gone.
    EXPECT_FALSE(run(files->removeFile(id)));
    // The host's failure (no such file) fails the call; nothing is made up.
    EXPECT_NE(failure(files->downloadFile(id)), "no failure");

    auto additional = service<common::IAdditionalAPIService>();
    EXPECT_FALSE(run(additional->isCardNumberFree(QStringLiteral("A-1001"))));
    EXPECT_TRUE(run(additional->isCardNumberFree(QStringLiteral("Z-0"))));
    const QString number = run(additional->generateCardNumber());
    // A generated number has ten digits and no leading zero.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[1-9][0-9]{9}$")).match(number).hasMatch()) << number.toStdString();
}

// What the server answers callers it refuses and bodies it cannot read; nothing of
// any of them is stored.
TEST_F(ClientServiceDispatchersTest, RefusalsAndUnreadableBodiesStoreNothing)
{
    const QString writer = tokenOf(kWriter);
    const QString reader = tokenOf(kReader);
    // A service token for an account that is not an administrator: it gets past authentication but
    // is refused with 403.
    const QString hfe = auth->issueServiceToken(QStringLiteral("hfe-account")).token;
    // A complete, well-formed save body of the kind the proxy sends, so the reader's refusal comes
    // from rights, not from parsing.
    const QByteArray guest = common::ClientServiceJson::object([this](cereal::JSONOutputArchive& archive) {
                                 common::ClientServiceJson::writeDataSet(archive, "changes",
                                                                         newGuest(QStringLiteral("Refused"), 2));
                                 archive(cereal::make_nvp("hasPhoto", false));
                                 common::ClientServiceJson::writeBytes(archive, "photo", QByteArray());
                                 archive(cereal::make_nvp("sendWelcomeEmail", false));
                                 common::ClientServiceJson::writeString(archive, "cardNumber", QString());
                                 archive(cereal::make_nvp("companyId", -1));
                                 archive(cereal::make_nvp("publishCard", false));
                                 archive(cereal::make_nvp("uploadImmediately", false));
                                 archive(cereal::make_nvp("activateUser", false));
                             }).toUtf8();
    // One byte over the content limit, base64-encoded, so only the size check can refuse it with
    // 413.
    const QByteArray tooLarge = "{\"content\": \"" + QByteArray(common::ClientServiceJson::maxContentBytes + 1, 'a').toBase64() +
                                "\", \"fileName\": \"big\"}";
    const int usersBefore = es->getAll<db::User>().size();
    const int filesBefore = storedFiles();

    struct Case {
        const char* name;
        QString token;
        const char* path;
        QByteArray body;
        int status;
        QByteArray answer; // empty: not compared
    };
    // The cases show the order of checks. A missing session gives 401 even with a broken body.
    // Rights come next: 403 for the service token and the reader's writes, 200 for the reader's
    // reads. Then the writer's malformed or out-of-range bodies give 400. Digits inside a string
    // pass as text, an oversize file gives 413, and an unknown method gives 404.
    const QList<Case> cases = {
        {"no session", QString(), "/api/UsersAPIService/getDataForEditVisitorDialog",
         R"({"hasUserId": false, "userId": 0})", 401, "Authentication required"},
        {"no session, no JSON", QString(), "/api/UsersAPIService/getDataForEditVisitorDialog", "{", 401,
         "Authentication required"},
        {"no administrator", hfe, "/api/UsersAPIService/getDataForEditVisitorDialog",
         R"({"hasUserId": false, "userId": 0})", 403, "Access denied"},
        {"reader saves", reader, "/api/UsersAPIService/saveDataForEditVisitorDialog", guest, 403, "Access denied"},
        {"reader queues uploads", reader, "/api/UploadAPIService/uploadUsers", R"({"userIds": [1]})", 403,
         "Access denied"},
        {"reader stores a file", reader, "/api/UploadFileService/uploadFile", R"({"content": "AAEC", "fileName": "x"})",
         403, "Access denied"},
        {"reader reads the data", reader, "/api/UsersAPIService/getDataForEditVisitorDialog",
         R"({"hasUserId": false, "userId": 0})", 200, ""},
        {"reader lists the queue", reader, "/api/UploadAPIService/getPendingUploads", "{}", 200, ""},
        {"no JSON", writer, "/api/UsersAPIService/getDataForEditVisitorDialog", "{", 400, "Failed to parse JSON body."},
        {"array", writer, "/api/UploadAPIService/getPendingUploads", "[]", 400, "Failed to parse JSON body."},
        {"wrong type", writer, "/api/UsersAPIService/getDataForEditVisitorDialog", R"({"hasUserId": "x", "userId": 1})",
         400, "Failed to parse JSON body."},
        {"member missing", writer, "/api/UsersAPIService/saveDataForEditVisitorDialog", R"({"changesGiven": true})",
         400, "Failed to parse JSON body."},
        {"no id", writer, "/api/UploadFileService/downloadFile", R"({"fileId": "../x"})", 400,
         "Failed to parse JSON body."},
        {"no base64", writer, "/api/UploadFileService/uploadFile", R"({"content": "!!", "fileName": "x"})", 400,
         "Failed to parse JSON body."},
        {"deep nesting", writer, "/api/UsersAPIService/getDataForEditVisitorDialog",
         "{\"hasUserId\": " + QByteArray(5000, '[') + QByteArray(5000, ']') + "}", 400, "Failed to parse JSON body."},
        {"NaN", writer, "/api/UsersAPIService/getDataForEditVisitorDialog", R"({"hasUserId": true, "userId": NaN})",
         400, "Failed to parse JSON body."},
        {"zero with 400 decimals", writer, "/api/UsersAPIService/getDataForEditVisitorDialog",
         "{\"hasUserId\": true, \"userId\": 0." + QByteArray(400, '0') + "}", 400, "Failed to parse JSON body."},
        {"zero significand, large exponent", writer, "/api/UsersAPIService/getDataForEditVisitorDialog",
         R"({"hasUserId": true, "userId": 0e400})", 400, "Failed to parse JSON body."},
        {"300 digits", writer, "/api/UsersAPIService/getDataForEditVisitorDialog",
         "{\"hasUserId\": true, \"userId\": " + QByteArray(300, '7') + "e-280}", 400, "Failed to parse JSON body."},
        {"number in a text", writer, "/api/AdditionalAPIService/isCardNumberFree",
         "{\"number\": \"0." + QByteArray(400, '0') + "\"}", 200, ""},
        {"file beyond the limit", writer, "/api/UploadFileService/uploadFile", tooLarge, 413, "Payload too large."},
        {"unknown method", writer, "/api/UploadFileService/format", "{}", 404, ""},
    };
    for (auto const& c : cases) {
        const auto reply = post(c.token, QString::fromLatin1(c.path), c.body);
        // On a mismatch, the message shows the case name and the first 200 bytes of the reply.
        EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body.left(200).toStdString();
        if (!c.answer.isEmpty()) {
            EXPECT_EQ(reply.body, c.answer) << c.name;
        }
    }
    // Users, stored files and the upload queue are all as before, so none of the refused or
    // malformed requests stored anything.
    EXPECT_EQ(es->getAll<db::User>().size(), usersBefore);
    EXPECT_FALSE(stored(QStringLiteral("Refused")));
    EXPECT_EQ(storedFiles(), filesBefore);
    EXPECT_TRUE(es->selectRows(QStringLiteral("SELECT user_id FROM UploadQueue")).isEmpty());
}

// Through the proxies: a caller without the publishing right sees its save fail with
// the server's 403 and nothing stored; a file beyond the limit fails before it is sent.
TEST_F(ClientServiceDispatchersTest, ProxiesReportRefusalsAndLimits)
{
    auto changes = newGuest(QStringLiteral("Unpublished"), 1);
    // With the reader's token the server refuses the proxy's save, and the failure text carries
    // the 403 status.
    connection->setAuthToken(tokenOf(kReader));
    const std::string refused = failure(service<common::IUsersAPIService>()->saveDataForEditVisitorDialog(
        changes, {}, false, QString(), {}, -1, false, false, false));
    EXPECT_NE(refused.find("403"), std::string::npos) << refused;
    EXPECT_FALSE(stored(QStringLiteral("Unpublished")));

    connection->setAuthToken(tokenOf(kWriter));
    const int filesBefore = storedFiles();
    const std::string large = failure(service<common::IUploadFileService>()->uploadFile(
        QByteArray(common::ClientServiceJson::maxContentBytes + 1, 'x'), QStringLiteral("big")));
    EXPECT_NE(large.find("limit"), std::string::npos) << large;
    // The photo argument is checked against the same limit, and the message gives both the size
    // and the limit in bytes.
    EXPECT_EQ(failure(service<common::IUsersAPIService>()->saveDataForEditVisitorDialog(
                  changes, QByteArray(common::ClientServiceJson::maxContentBytes + 1, 'p'), false, QString(), {}, -1,
                  false, false, false)),
              std::string("A content of ") + std::to_string(common::ClientServiceJson::maxContentBytes + 1) +
                  " bytes is beyond the limit of " + std::to_string(common::ClientServiceJson::maxContentBytes) +
                  " bytes.");
    // No file was stored, which shows the oversize upload was stopped on the client.
    EXPECT_EQ(storedFiles(), filesBefore);
    EXPECT_FALSE(stored(QStringLiteral("Unpublished")));
}
