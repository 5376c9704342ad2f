// The desktop client's remote road against the host program (a child process on a
// seeded database, HTTPS on loopback): log-in, privileges and the users and
// departments from the server, the plug-in's hooks, and the tool button opening the
// configuration dialog with the remote proxy.
#include "host/client/framework/IClientSession.h"
#include "host/client/framework/UIFactory.h"
#include "host/client/ui/IUsersAndDepartmentsPage.h"
#include "host/programs/clientapp/DesktopClient.h"
#include "host/programs/clientapp/RemoteClientSession.h"
#include "host/core/crypto/DatabaseHelper.h"
#include "host/testing/hfesim/HfeSimulator.h"
#include "tests/host/programs/clientapp/CompanyAdministratorDatabase.h"
#include "tests/host/programs/clientapp/ConfigurationDialogSteps.h"
#include "tests/host/programs/clientapp/ProbeDialog.h"
#include "tests/host/programs/clientapp/WhenModalOpens.h"
#include "tests/host/programs/clientapp/HostProgramProcess.h"
#include "tests/host/support/TestCertificates.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

using namespace vantor;
using vantor::testing::ProbeDialog;

namespace {

// Admin password that SetUpTestSuite registers on the host. makeClient passes it for a good
// log-in, and WrongPasswordIsRefused uses other strings so that the log-in is refused.
const QString kPassword = QStringLiteral("remote-Pw-5d1e9a");

// One host process and one temporary directory are shared by every test of this fixture.
// SetUpTestSuite starts them once, each test builds its own DesktopClient against serverUrl_, and
// TearDownTestSuite deletes them. Server-side state that one test leaves behind (sessions, the
// saved configuration) is therefore still there for later tests of the suite.
class RemoteDesktopClientTest : public ::testing::Test
{
protected:
    // The host's database and key file live in dir_, and "--seed" fills the database. Listening on
    // port 0 lets the system pick the port, so the URL is read back from the host afterwards. A
    // failing ASSERT here returns early and leaves serverUrl_ empty.
    static void SetUpTestSuite()
    {
        dir_ = new QTemporaryDir();
        auto const& certificates = vantor::testing::TestCertificates::shared();
        host_ = new vantor::testing::HostProgramProcess();
        ASSERT_TRUE(host_->start(QStringLiteral(HOST_PATH),
                                 {"--db", dir_->filePath("host.sqlite"), "--key-file", dir_->filePath("password.key"),
                                  "--seed", "--plugin", QStringLiteral(PLUGIN_PATH), "--listen", "127.0.0.1:0",
                                  "--server-cert", certificates.serverCertificate, "--server-key",
                                  certificates.serverKey, "--trust-ca", certificates.serverCaCertificate}));
        serverUrl_ = host_->serverUrl();
        // Every client in the suite logs in as this administrator, which is added only after the
        // host has started.
        ASSERT_TRUE(host_->addAdministrator(QStringLiteral("remote-admin"), kPassword));
    }

    // The host object is deleted before the directory that holds its database and key file.
    static void TearDownTestSuite()
    {
        delete host_;
        host_ = nullptr;
        delete dir_;
        dir_ = nullptr;
    }

    // A failed suite setup shows up here as an empty URL and fails each test. The static count
    // ProbeDialog keeps outlives tests, so it is zeroed before each one.
    void SetUp() override
    {
        ASSERT_FALSE(serverUrl_.isEmpty());
        ProbeDialog::made = 0;
    }

    // Builds a client for "remote-admin" that trusts the host's certificate through the CA file.
    // It only calls start(); each test makes its own log-in call.
    std::unique_ptr<host::DesktopClient> makeClient(QString const& password)
    {
        host::DesktopClient::Options options;
        options.pluginPath = QStringLiteral(PLUGIN_PATH);
        options.serverUrl = serverUrl_;
        options.caCertificateFile = vantor::testing::TestCertificates::shared().serverCaCertificate;
        options.userName = QStringLiteral("remote-admin");
        options.password = password;
        // The directory named in this path is never created. The fresh-installation test checks
        // afterwards that the file still does not exist.
        options.keyFilePath = dir_->filePath(QStringLiteral("client/password.key")); // never made
        auto client = std::make_unique<host::DesktopClient>(options);
        client->start();
        return client;
    }

    // The members are static inline so that the static suite functions can reach them. Only
    // SetUpTestSuite creates the two pointers and only TearDownTestSuite frees them.
    static inline QTemporaryDir* dir_ = nullptr;
    static inline vantor::testing::HostProgramProcess* host_ = nullptr;
    static inline QString serverUrl_;
};

// Two log-in paths are tested. login(false) uses the options' password, while logIn returns an
// error text, which is empty on success. Both must fail, and neither may leave a current session.
TEST_F(RemoteDesktopClientTest, WrongPasswordIsRefused)
{
    auto client = makeClient(QStringLiteral("not-the-password"));
    EXPECT_FALSE(client->login(false));
    EXPECT_FALSE(client->isLoggedIn());
    EXPECT_EQ(client->logIn(serverUrl_, QStringLiteral("remote-admin"), QStringLiteral("still-not-it")),
              QStringLiteral("The user name or the password is wrong."));
    EXPECT_FALSE(client::IClientSession::current());
}

TEST_F(RemoteDesktopClientTest, MainWindowWithTheServersUsersAndThePluginsButton)
{
    auto client = makeClient(kPassword);
    ASSERT_TRUE(client->login(false));
    auto session = client::IClientSession::current();
    // The current session must be the remote kind, not an in-process one.
    ASSERT_TRUE(std::dynamic_pointer_cast<host::RemoteClientSession>(session));
    const common::Privilege page(typeid(common::IUsersAndDepartmentsPage));
    // The privilege is built from the users page's type and checked at level 2. A privilege from a
    // name matching no type, at level 1, must be lacking.
    EXPECT_TRUE(session->hasPrivilege(page, 2));
    EXPECT_FALSE(session->hasPrivilege(common::Privilege::fromName(QStringLiteral("vantor::common::INoSuchPage")), 1));

    client->openMainWindow();
    auto* usersPage = client->usersAndDepartmentsPage();
    EXPECT_TRUE(usersPage->problem().isEmpty());
    // 15 is the number of users in the seeded host database, the same count the in-process seed
    // gives.
    EXPECT_EQ(usersPage->userTable()->rowCount(), 15);
    EXPECT_EQ(client->aboutPage()->applicationVersion(), QStringLiteral("1.5.11.1 - 'Thornvale'"));

    // Makes the factory build ProbeDialog for the configuration dialog and inject
    // ISelvaranAPIService. Through this remote session that injected service is the proxy whose
    // presence service_ shows.
    client::UIFactory::DependencyBinder<common::ISelvaranConfigurationDialog, ProbeDialog>::withDependencies<
        common::ISelvaranAPIService>();
    QToolButton* button = nullptr;
    // Keeps the last button with that text; the ASSERT below fails if the plug-in's hook added
    // none.
    for (auto* candidate : usersPage->toolBar()->findChildren<QToolButton*>())
        if (candidate->text() == QStringLiteral("Selvaran sync configuration"))
            button = candidate;
    ASSERT_TRUE(button);
    bool hadService = false;
    QString title;
    // The callback must be registered before click(), because the dialog's exec() only returns
    // once the callback rejects it. Modal widgets that are not ProbeDialog are ignored here.
    vantor::testing::whenModalOpens([&](QWidget* modal) {
        if (auto* dialog = dynamic_cast<ProbeDialog*>(modal)) {
            hadService = dialog->service_ != nullptr;
            title = dialog->windowTitle();
            dialog->reject();
        }
    });
    // click() returns after the dialog has been rejected, so hadService and title are already set
    // when they are checked.
    button->click();
    EXPECT_TRUE(hadService);
    EXPECT_EQ(title, QStringLiteral("Selvaran synchronization configuration"));

    // After the log-out the server lists nothing for the old session.
    client->logOut();
    EXPECT_FALSE(client::IClientSession::current());
    // The shared_ptr kept from before the log-out still holds the old session object, and calling
    // directory() on it must throw runtime_error.
    EXPECT_THROW(std::dynamic_pointer_cast<host::RemoteClientSession>(session)->directory(), std::runtime_error);
}

} // namespace

// A fresh installation on the server road: the host made its password key at its first
// start (owner-only); the client has no key and makes none. The password typed in the
// dialog goes to the server inside the TLS session in the request form, the server
// stores it encoded under its key, and the health check then reaches the HFE with the
// client certificate. Neither process logs the password, its request or stored form.
TEST_F(RemoteDesktopClientTest, FreshInstallationTakesTheCertificatePasswordThroughTheServer)
{
    using vantor::testing::ConfigurationDialogSteps;
    // Supplies the server certificate and key, the CAs, the client bundle and the bundle's
    // password used below.
    auto const& certs = vantor::testing::TestCertificates::shared();
    const QString hostKey = dir_->filePath(QStringLiteral("password.key"));
    const QString clientKey = dir_->filePath(QStringLiteral("client/password.key"));
    ASSERT_TRUE(QFile::exists(hostKey));
    // The mask drops only the owner and user read/write bits, so any group or other bit makes the
    // result non-empty. For example, 0644 leaves ReadGroup and ReadOther, and the check fails.
    EXPECT_EQ(QFile(hostKey).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());
    hfesim::HfeSimulator::Options simulatorOptions;
    simulatorOptions.certificatePath = certs.serverCertificate;
    simulatorOptions.keyPath = certs.serverKey;
    simulatorOptions.caPath = certs.caCertificate;
    // The simulator stands in for the HFE, serving with the server certificate and given
    // caCertificate as its CA path.
    hfesim::HfeSimulator simulator(simulatorOptions);
    ASSERT_TRUE(simulator.start());

    // Captures messages from here on, so the log written after the password is typed can be
    // searched at the end.
    vantor::testing::MessageCapture log;
    auto client = makeClient(kPassword);
    ASSERT_TRUE(client->login(false));
    // Enters the connection, the client bundle and its password through the configuration dialog.
    // In this session the save goes to the host.
    ASSERT_TRUE(ConfigurationDialogSteps::saveConnection(QStringLiteral("HFE-NORTH-01"), simulator.baseUrl(),
                                                         certs.clientBundle, certs.password));
    QString stored;
    {
        // A separate read-only connection named "peek" on the host's file reads what the server
        // stored without going through either program.
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
        db.setDatabaseName(dir_->filePath("host.sqlite"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        ASSERT_TRUE(db.open());
        QSqlQuery query(QStringLiteral("SELECT Password FROM Selvaran_Config"), db);
        ASSERT_TRUE(query.next());
        stored = query.value(0).toString();
    }
    // Called after the block, so db and query are already destroyed; Qt warns when a connection
    // still in use is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    // The stored value must carry the "v1:" prefix instead of the plain password.
    EXPECT_TRUE(stored.startsWith(QStringLiteral("v1:")));
    // The key path is static DatabaseHelper state. With the host's key it decodes the stored value
    // to certs.password, and it is set back to the client's path before the health check runs.
    common::DatabaseHelper::setKeyFilePath(hostKey);
    EXPECT_EQ(common::DatabaseHelper::dechipper(stored), certs.password);
    common::DatabaseHelper::setKeyFilePath(clientKey);
    // "Successful!" together with the requests the simulator recorded show that the HFE was
    // reached.
    EXPECT_EQ(ConfigurationDialogSteps::healthCheckOf(QStringLiteral("HFE-NORTH-01")), QStringLiteral("Successful!"));
    EXPECT_FALSE(simulator.requests().isEmpty());
    // The client side made no key during the log-in, the save or the health check.
    EXPECT_FALSE(QFile::exists(clientKey));
    client.reset();
    // The client is destroyed first, then more of the host's output is read so that its late lines
    // are in output() before the search.
    host_->readMore(200);
    // The request form is "req:" plus the Base64 of the password's UTF-8 bytes; for example, "ab"
    // would appear as "req:YWI=".
    const QString request = QStringLiteral("req:") + QString::fromLatin1(certs.password.toUtf8().toBase64());
    // Each of the three forms must be absent from both the client's log and the host's output. The
    // streamed text names the form that was found.
    for (QString const& secret : {certs.password, request, stored}) {
        EXPECT_FALSE(log.text().contains(secret)) << secret.toStdString();
        EXPECT_FALSE(QString::fromUtf8(host_->output()).contains(secret)) << secret.toStdString();
    }
}

// An administrator whose only group manages Acme, on a host program of its own: the
// client with Acme as its company logs in for it, the server's answers follow the
// groups acting for Acme, and a log-in again after a log-out is for Acme still; a client
// without a company is refused as for a wrong password.
TEST(RemoteDesktopClientCompany, AnAdministratorLimitedToACompanyLogsInForIt)
{
    // This test uses its own host on a database made by CompanyAdministratorDatabase, without
    // "--seed" or "--trust-ca", so the fixture is not used.
    QTemporaryDir dir;
    const QString password = QStringLiteral("acme-Pw-61c0de");
    vantor::testing::CompanyAdministratorDatabase companies;
    ASSERT_TRUE(companies.make(dir.filePath("host.sqlite"), QStringLiteral("acme-admin"), password));
    auto const& certificates = vantor::testing::TestCertificates::shared();
    vantor::testing::HostProgramProcess host;
    ASSERT_TRUE(host.start(QStringLiteral(HOST_PATH),
                           {"--db", dir.filePath("host.sqlite"), "--key-file", dir.filePath("password.key"),
                            "--plugin", QStringLiteral(PLUGIN_PATH), "--listen", "127.0.0.1:0", "--server-cert",
                            certificates.serverCertificate, "--server-key", certificates.serverKey}));
    // Same as the fixture's makeClient plus companyId; -1 is used below for a client without a
    // company.
    auto makeClient = [&](int companyId) {
        host::DesktopClient::Options options;
        options.pluginPath = QStringLiteral(PLUGIN_PATH);
        options.serverUrl = host.serverUrl();
        options.caCertificateFile = certificates.serverCaCertificate;
        options.userName = QStringLiteral("acme-admin");
        options.password = password;
        options.companyId = companyId;
        options.keyFilePath = dir.filePath(QStringLiteral("client/password.key")); // never made
        auto client = std::make_unique<host::DesktopClient>(options);
        client->start();
        return client;
    };
    const common::Privilege page(typeid(common::IUsersAndDepartmentsPage));

    auto client = makeClient(companies.acme);
    ASSERT_TRUE(client->login(false));
    // The session reports Acme, and the page privilege at level 2 comes through the group that
    // manages Acme.
    EXPECT_EQ(client::IClientSession::current()->companyId(), companies.acme);
    EXPECT_TRUE(client::IClientSession::current()->hasPrivilege(page, 2));
    client->logOut();
    // logIn takes no company, and an empty text means success. The new session must still report
    // Acme.
    EXPECT_EQ(client->logIn(host.serverUrl(), QStringLiteral("acme-admin"), password), QString());
    EXPECT_EQ(client::IClientSession::current()->companyId(), companies.acme);
    EXPECT_TRUE(client::IClientSession::current()->hasPrivilege(page, 2));
    // The first client is destroyed before the second is made, so a session still current at the
    // end cannot come from it.
    client.reset();

    // Without a company both log-in paths fail, and the text is the same as for a wrong password.
    client = makeClient(-1);
    EXPECT_FALSE(client->login(false));
    EXPECT_EQ(client->logIn(host.serverUrl(), QStringLiteral("acme-admin"), password),
              QStringLiteral("The user name or the password is wrong."));
    EXPECT_FALSE(client::IClientSession::current());
}

// The log-in dialog's call against a server on loopback (HTTPS) that answers the log-in
// as the host's server refuses one: only a 401 is a wrong password; a 429 (too many
// failed log-ins from the address) and a 503 (too many log-ins waiting) tell how long to
// wait, from their Retry-After; any other status is named with the answer's text. The
// Hungarian texts come from the host's translation.
TEST(RemoteDesktopClientLogIn, EachRefusalOfTheServerNamesItsCause)
{
    using RawReply = hfesim::HfeSimulator::RawReply;
    // In Raw mode the simulator answers a log-in with the bytes set by setRawReplies and asks for
    // no client certificate.
    auto const& certificates = vantor::testing::TestCertificates::shared();
    hfesim::HfeSimulator::Options serverOptions;
    serverOptions.certificatePath = certificates.serverCertificate;
    serverOptions.keyPath = certificates.serverKey;
    serverOptions.requireClientCertificate = false;
    serverOptions.mode = hfesim::HfeSimulator::Mode::Raw;
    hfesim::HfeSimulator server(serverOptions);
    ASSERT_TRUE(server.start());
    // Builds a whole HTTP/1.1 response, and Content-Length is the body's byte count; for example,
    // "Internal failure" gives 16. A non-empty headers argument must end in "\r\n", as the
    // Retry-After cases do.
    auto answer = [](QByteArray const& status, QByteArray const& headers, QByteArray const& body) {
        return RawReply{"HTTP/1.1 " + status + "\r\n" + headers + "Content-Type: text/plain\r\nContent-Length: " +
                        QByteArray::number(body.size()) + "\r\n\r\n" + body};
    };
    // Each case holds the raw reply, the client's language ("" for the default) and the exact text
    // logIn must return.
    struct Case {
        RawReply reply;
        QString language;
        QString message;
    };
    // Retry-After 7 and 1 check the plural and singular wording. A 503 without Retry-After gives
    // no time, a 500 appends the body, and the "hu" rows repeat 429 and 503.
    const QList<Case> cases{
        {answer("401 Unauthorized", "", "Authentication failed"), "", "The user name or the password is wrong."},
        {answer("429 Too Many Requests", "Retry-After: 7\r\n", "Too many log-in attempts."), "",
         "Too many log-in attempts from this address. Try again in 7 seconds."},
        {answer("429 Too Many Requests", "Retry-After: 1\r\n", "Too many log-in attempts."), "",
         "Too many log-in attempts from this address. Try again in 1 second."},
        {answer("503 Service Unavailable", "Retry-After: 1\r\n", "Too many log-ins waiting."), "",
         "The server is busy. Try again in 1 second."},
        {answer("503 Service Unavailable", "", "Too many connections."), "", "The server is busy. Try again later."},
        {answer("500 Internal Server Error", "", "Internal failure"), "",
         "The server answered the log-in with status 500: Internal failure"},
        {answer("429 Too Many Requests", "Retry-After: 7\r\n", "Too many log-in attempts."), "hu",
         "Erről a címről túl sok bejelentkezési kísérlet érkezett. Próbálja újra 7 másodperc múlva."},
        {answer("503 Service Unavailable", "Retry-After: 1\r\n", "Too many log-ins waiting."), "hu",
         "A szerver foglalt. Próbálja újra 1 másodperc múlva."},
    };
    // Only a key file path is taken under it, and that subdirectory is never created.
    QTemporaryDir dir;
    for (auto const& c : cases) {
        // Labels a failure with the status line up to the first '\r' and the language, for example
        // "HTTP/1.1 429 Too Many Requests hu".
        const std::string row = c.reply.bytes.left(c.reply.bytes.indexOf('\r')).toStdString() + " " +
                                c.language.toStdString();
        // A new client is built for each case, so its language option applies from start().
        server.setRawReplies({c.reply});
        host::DesktopClient::Options options;
        options.pluginPath = QStringLiteral(PLUGIN_PATH);
        options.serverUrl = server.baseUrl();
        options.caCertificateFile = certificates.serverCaCertificate;
        options.language = c.language;
        options.keyFilePath = dir.filePath(QStringLiteral("client/password.key")); // never made
        host::DesktopClient client(options);
        client.start();
        // The texts are compared as std::string so that gtest prints both of them on a mismatch.
        EXPECT_EQ(client.logIn(server.baseUrl(), QStringLiteral("remote-admin"), QStringLiteral("a-password"))
                      .toStdString(),
                  c.message.toStdString())
            << row;
        EXPECT_FALSE(client.isLoggedIn()) << row;
        EXPECT_FALSE(client::IClientSession::current()) << row;
    }
}
