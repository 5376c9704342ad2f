// The desktop client's remote road against the host program (a child process on a
// seeded database, HTTPS on loopback): log-in, privileges and the users and
// departments from the server, the plug-in's hooks, and the tool button opening the
// configuration dialog with the remote proxy.
#include "host/client/IClientSession.h"
#include "host/client/UIFactory.h"
#include "host/api/IUsersAndDepartmentsPage.h"
#include "host/clientapp/DesktopClient.h"
#include "host/clientapp/RemoteClientSession.h"
#include "tests/host/clientapp/ProbeDialog.h"
#include "tests/host/clientapp/WhenModalOpens.h"
#include "tests/host/support/TestCertificates.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

using namespace vantor;
using vantor::testing::ProbeDialog;

namespace {

// The password the suite gives the administrator it creates in the host program, and the one the
// client logs in with.
const QString kPassword = QStringLiteral("remote-Pw-5d1e9a");

// One host process serves every test in the suite; the static members carry its folder, process,
// collected output and URL.
class RemoteDesktopClientTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir_ = new QTemporaryDir();
        auto const& certificates = vantor::testing::TestCertificates::shared();
        host_ = new QProcess();
        host_->setProcessChannelMode(QProcess::MergedChannels);
        // Listening on port 0 leaves the port choice to the system, so the real address is read
        // from the host's output.
        host_->start(QStringLiteral(HOST_PATH),
                     {"--db", dir_->filePath("host.sqlite"), "--key-file", dir_->filePath("password.key"), "--seed",
                      "--plugin", QStringLiteral(PLUGIN_PATH), "--listen", "127.0.0.1:0", "--server-cert",
                      certificates.serverCertificate, "--server-key", certificates.serverKey});
        ASSERT_TRUE(waitFor("host: ready"));
        const int at = output_.indexOf("server listening on ");
        ASSERT_GE(at, 0);
        // 20 is the length of "server listening on ", so the URL is the rest of that output line,
        // trimmed.
        serverUrl_ = QString::fromUtf8(output_.mid(at + 20, output_.indexOf('\n', at) - at - 20)).trimmed();
        // The administrator is created through the host's standard input, and the suite waits for
        // its confirmation before any test runs.
        host_->write(QStringLiteral("admin remote-admin %1\n").arg(kPassword).toUtf8());
        ASSERT_TRUE(waitFor("administrator remote-admin ready"));
    }

    static void TearDownTestSuite()
    {
        if (host_) {
            // The host is asked to quit and then killed if it has not finished within 20000 ms;
            // the folder is deleted only after the process is gone.
            host_->write("quit\n");
            host_->closeWriteChannel();
            if (!host_->waitForFinished(20000))
                host_->kill();
        }
        delete host_;
        host_ = nullptr;
        delete dir_;
        dir_ = nullptr;
    }

    // Collects output in 200 ms reads until the line appears; it gives up after 60000 ms, or as
    // soon as the host stops, and reports everything read so far.
    static bool waitFor(QByteArray const& line)
    {
        QDeadlineTimer deadline(60000);
        while (!output_.contains(line)) {
            if (deadline.hasExpired() || host_->state() == QProcess::NotRunning) {
                ADD_FAILURE() << "host program: " << output_.toStdString();
                return false;
            }
            host_->waitForReadyRead(200);
            output_ += host_->readAll();
        }
        return true;
    }

    void SetUp() override
    {
        // An empty URL means the suite set-up failed, so each test stops here.
        ASSERT_FALSE(serverUrl_.isEmpty());
        // The probe dialog counter is reset so each test starts from zero.
        ProbeDialog::made = 0;
    }

    std::unique_ptr<host::DesktopClient> makeClient(QString const& password)
    {
        host::DesktopClient::Options options;
        options.pluginPath = QStringLiteral(PLUGIN_PATH);
        options.serverUrl = serverUrl_;
        options.caCertificateFile = vantor::testing::TestCertificates::shared().serverCaCertificate;
        options.userName = QStringLiteral("remote-admin");
        options.password = password;
        auto client = std::make_unique<host::DesktopClient>(options);
        // The client is started but not logged in; each test logs in itself.
        client->start();
        return client;
    }

    static inline QTemporaryDir* dir_ = nullptr;
    static inline QProcess* host_ = nullptr;
    static inline QByteArray output_;
    static inline QString serverUrl_;
};

TEST_F(RemoteDesktopClientTest, WrongPasswordIsRefused)
{
    auto client = makeClient(QStringLiteral("not-the-password"));
    EXPECT_FALSE(client->login(false));
    EXPECT_FALSE(client->isLoggedIn());
    EXPECT_EQ(client->logIn(serverUrl_, QStringLiteral("remote-admin"), QStringLiteral("still-not-it")),
              QStringLiteral("The user name or the password is wrong."));
    // A refused log-in leaves no current session behind.
    EXPECT_FALSE(client::IClientSession::current());
}

TEST_F(RemoteDesktopClientTest, MainWindowWithTheServersUsersAndThePluginsButton)
{
    auto client = makeClient(kPassword);
    ASSERT_TRUE(client->login(false));
    auto session = client::IClientSession::current();
    ASSERT_TRUE(std::dynamic_pointer_cast<host::RemoteClientSession>(session));
    const common::Privilege page(typeid(common::IUsersAndDepartmentsPage));
    EXPECT_TRUE(session->hasPrivilege(page, 2));
    EXPECT_FALSE(session->hasPrivilege(common::Privilege::fromName(QStringLiteral("vantor::common::INoSuchPage")), 1));

    client->openMainWindow();
    auto* usersPage = client->usersAndDepartmentsPage();
    EXPECT_TRUE(usersPage->problem().isEmpty());
    // The 15 rows come from the seeded database on the server.
    EXPECT_EQ(usersPage->userTable()->rowCount(), 15);
    EXPECT_EQ(client->aboutPage()->applicationVersion(), QStringLiteral("1.5.11.1 - 'Thornvale'"));

    // Binds the configuration dialog interface to the probe dialog with the API service as its
    // dependency, so the plugin's button opens the probe.
    client::UIFactory::DependencyBinder<common::ISelvaranConfigurationDialog, ProbeDialog>::withDependencies<
        common::ISelvaranAPIService>();
    QToolButton* button = nullptr;
    for (auto* candidate : usersPage->toolBar()->findChildren<QToolButton*>())
        if (candidate->text() == QStringLiteral("Selvaran sync configuration"))
            button = candidate;
    ASSERT_TRUE(button);
    bool hadService = false;
    QString title;
    // The callback runs once the modal dialog opens, records what it sees and rejects the dialog,
    // so click() returns.
    vantor::testing::whenModalOpens([&](QWidget* modal) {
        if (auto* dialog = dynamic_cast<ProbeDialog*>(modal)) {
            hadService = dialog->service_ != nullptr;
            title = dialog->windowTitle();
            dialog->reject();
        }
    });
    button->click();
    EXPECT_TRUE(hadService);
    EXPECT_EQ(title, QStringLiteral("Selvaran synchronization configuration"));

    // After the log-out the server lists nothing for the old session.
    client->logOut();
    EXPECT_FALSE(client::IClientSession::current());
    // After the log-out, the old session's directory request throws instead of returning data.
    EXPECT_THROW(std::dynamic_pointer_cast<host::RemoteClientSession>(session)->directory(), std::runtime_error);
}

} // namespace
