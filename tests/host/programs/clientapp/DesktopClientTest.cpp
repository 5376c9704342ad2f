// The desktop client with the built plug-in, in process on a seeded SQLite file: the
// plug-in's hooks on the client's pages, log-in dialog and main window, its tool
// button and the configuration dialog it opens through the UI factory.
#include "common/ISelvaranAPIService.h"
#include "common/ISelvaranConfigurationDialog.h"
#include "host/client/framework/UIFactory.h"
#include "host/programs/clientapp/DesktopClient.h"
#include "host/client/ui/ClientHookRegistry.h"
#include "host/client/ui/IAboutPage.h"
#include "host/client/ui/ILoginDialog.h"
#include "host/client/ui/IMainWindow.h"
#include "host/client/ui/ISoftwareUpgradePage.h"
#include "host/plugin/IClientPlugin.h"
#include "host/plugin/ServicePluginBase.h"
#include "host/core/crypto/DatabaseHelper.h"
#include "host/core/entity/Entities.h"
#include "host/testing/hfesim/HfeSimulator.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/HostEnvironment.h"
#include "tests/host/programs/clientapp/ConfigurationDialogSteps.h"
#include "tests/host/programs/clientapp/ProbeDialog.h"
#include "tests/host/support/TestCertificates.h"
#include "tests/host/programs/clientapp/WhenModalOpens.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QSslConfiguration>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <dlfcn.h>

using namespace vantor;
using vantor::testing::ProbeDialog;

namespace {

// The version text that the plug-in's hooks put on the components; the remote test expects the
// same string from the host.
const QString kVersion = QStringLiteral("1.5.11.1 - 'Thornvale'");
// Passed by startClient along with seed, and login(false) must accept it for "admin".
const QString kPassword = QStringLiteral("test-only-Pw-8c2f");

// Records what clickToolButton saw while a ProbeDialog was open. If no ProbeDialog opened, every
// field keeps its default.
struct Opened {
    QString title;
    bool modal = false;
    bool activeModal = false;
    bool hadService = false;
    // ProbeDialog::made read inside exec() after whileOpen has run. A value of 1 means a click
    // made at that time created no second dialog.
    int madeWhileOpen = 0;
};

// Returns every tool button on the page's tool bar with exactly this text. The count shows how
// many times a hook added the plug-in's button.
QList<QToolButton*> buttonsNamed(client::UsersAndDepartmentsPage* page, QString const& text)
{
    QList<QToolButton*> found;
    for (auto* button : page->toolBar()->findChildren<QToolButton*>())
        if (button->text() == text)
            found << button;
    return found;
}

// Each test gets a new temporary directory, so the SQLite file and key file are created fresh;
// TearDown drops the client explicitly.
class DesktopClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ProbeDialog::made = 0;
    }
    void TearDown() override { client_.reset(); }

    // Starts the client in process on a seeded SQLite file in dir_, logs in as admin and opens the
    // main window. This runs the plug-in's hooks on the pages before a test inspects them.
    void startClient(QString const& language = QString())
    {
        host::DesktopClient::Options options;
        options.pluginPath = QStringLiteral(PLUGIN_PATH);
        options.inProcess = true;
        options.databasePath = dir_.filePath(QStringLiteral("client.sqlite"));
        options.seed = true;
        options.userName = QStringLiteral("admin");
        options.password = kPassword;
        options.language = language;
        options.keyFilePath = dir_.filePath(QStringLiteral("password.key"));
        client_ = std::make_unique<host::DesktopClient>(options);
        client_->start();
        ASSERT_TRUE(client_->login(false));
        client_->openMainWindow();
    }

    // Opens the dialog with the tool button; `whileOpen` runs inside its exec().
    Opened clickToolButton(QToolButton* button, std::function<void()> whileOpen = {})
    {
        Opened opened;
        // Any other QDialog is rejected so that its exec() returns and the click cannot block.
        // Modal widgets that are not dialogs are left alone.
        vantor::testing::whenModalOpens([&](QWidget* modal) {
            auto* dialog = dynamic_cast<ProbeDialog*>(modal);
            if (!dialog) {
                if (auto* other = qobject_cast<QDialog*>(modal))
                    other->reject();
                return;
            }
            opened.title = dialog->windowTitle();
            opened.modal = dialog->isModal();
            // Becomes true only when the callback ran with a ProbeDialog, that is, while its
            // exec() was running.
            opened.activeModal = true;
            opened.hadService = dialog->service_ != nullptr;
            if (whileOpen)
                whileOpen();
            // Read after whileOpen, so a dialog made by a nested click would be counted here.
            opened.madeWhileOpen = ProbeDialog::made;
            dialog->reject();
        });
        // Returns once reject() has ended exec(), so opened is filled in by then.
        button->click();
        return opened;
    }

    // The tests call this after startClient, which replaces the plug-in's dialog with ProbeDialog
    // and injects ISelvaranAPIService.
    void bindProbeDialog()
    {
        client::UIFactory::DependencyBinder<common::ISelvaranConfigurationDialog, ProbeDialog>::withDependencies<
            common::ISelvaranAPIService>();
    }

    QTemporaryDir dir_;
    std::unique_ptr<host::DesktopClient> client_;
};

TEST_F(DesktopClientTest, LoadsThePluginByPathWithoutLinkingIt)
{
    // Not in this process before the client loads it.
    ASSERT_EQ(dlopen(PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
    startClient();
    void* handle = dlopen(PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(handle, nullptr);
    // A successful dlopen, even with NOLOAD, adds a reference, which dlclose gives back.
    if (handle)
        dlclose(handle);
    ASSERT_TRUE(client_->module()->plugin());
    // The id, and a description that contains the path, tie the loaded plug-in to PLUGIN_PATH.
    EXPECT_EQ(client_->module()->plugin()->getID(), QStringLiteral("selvaran"));
    EXPECT_TRUE(client_->module()->description().contains(QStringLiteral(PLUGIN_PATH)));
}

TEST_F(DesktopClientTest, PageListsTheSeededUsersAndDepartments)
{
    startClient();
    auto* page = client_->usersAndDepartmentsPage();
    ASSERT_TRUE(page);
    QStringList departments;
    for (int i = 0; i < page->departmentTree()->topLevelItemCount(); ++i)
        departments << page->departmentTree()->topLevelItem(i)->text(0);
    // Six top-level items, with "All users" first and "No department" last.
    EXPECT_EQ(departments, (QStringList{"All users", "Administration", "Logistics", "Production", "Reception",
                                        "No department"}));
    EXPECT_EQ(page->userTable()->rowCount(), 15);
    // Selecting item 2 filters the 15 users down to 3.
    page->departmentTree()->setCurrentItem(page->departmentTree()->topLevelItem(2)); // Logistics
    EXPECT_EQ(page->userTable()->rowCount(), 3);
}

TEST_F(DesktopClientTest, VersionTextReachesTheFourComponents)
{
    startClient();
    EXPECT_EQ(client_->aboutPage()->applicationVersion(), kVersion);
    EXPECT_EQ(client_->softwareUpgradePage()->applicationVersion(), kVersion);
    EXPECT_EQ(client_->loginDialog()->applicationVersion(), kVersion);
    EXPECT_EQ(client_->mainWindow()->applicationVersion(), kVersion);
    // The main window also shows the version in its title.
    EXPECT_TRUE(client_->mainWindow()->windowTitle().contains(kVersion));
}

TEST_F(DesktopClientTest, EachHookCallAddsOneToolButton)
{
    startClient();
    auto* page = client_->usersAndDepartmentsPage();
    const QString text = QStringLiteral("Selvaran sync configuration");
    EXPECT_EQ(buttonsNamed(page, text).size(), 1);
    // startClient already ran the hook once. Calling componentInitialized again on the same page
    // adds a second button rather than reusing the first.
    client_->hookRegistry()->componentInitialized(page);
    EXPECT_EQ(buttonsNamed(page, text).size(), 2);

    // A page of its own gets its own button.
    client::UsersAndDepartmentsPage other;
    // A separate page gets one button of its own and leaves the first page's count unchanged.
    client_->hookRegistry()->componentInitialized(&other);
    EXPECT_EQ(buttonsNamed(&other, text).size(), 1);
    EXPECT_EQ(buttonsNamed(page, text).size(), 2);
}

TEST_F(DesktopClientTest, HungarianTextsThroughThePluginsTranslator)
{
    startClient(QStringLiteral("hu"));
    bindProbeDialog();
    auto* page = client_->usersAndDepartmentsPage();
    // With "hu" the button text comes from the plug-in's translator.
    auto buttons = buttonsNamed(page, QStringLiteral("Selvaran szink. beállítása"));
    ASSERT_EQ(buttons.size(), 1);
    const Opened opened = clickToolButton(buttons.first());
    EXPECT_EQ(opened.title, QStringLiteral("Selvaran szinkronizáció beállítása"));
    // After the client is gone the same translate call must return the English source text.
    client_.reset();
    // The client's translators go with it.
    EXPECT_EQ(QCoreApplication::translate("vantor::plugins::SelvaranPlugin", "Selvaran sync configuration"),
              QStringLiteral("Selvaran sync configuration"));
}

TEST_F(DesktopClientTest, ToolButtonOpensTheDialogModallyOneAtATime)
{
    startClient();
    bindProbeDialog();
    auto buttons = buttonsNamed(client_->usersAndDepartmentsPage(), QStringLiteral("Selvaran sync configuration"));
    ASSERT_EQ(buttons.size(), 1);
    QToolButton* button = buttons.first();

    // A second click while the dialog runs opens nothing.
    const Opened first = clickToolButton(button, [button] { button->click(); });
    EXPECT_TRUE(first.activeModal);
    EXPECT_TRUE(first.modal);
    EXPECT_EQ(first.title, QStringLiteral("Selvaran synchronization configuration"));
    EXPECT_TRUE(first.hadService);
    // made stays 1 both inside exec() and after it, so the second click made nothing.
    EXPECT_EQ(first.madeWhileOpen, 1);
    EXPECT_EQ(ProbeDialog::made, 1);
    // No modal widget is left active once the click has returned.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // After exec() has returned, the next click opens the next dialog.
    const Opened second = clickToolButton(button);
    EXPECT_TRUE(second.activeModal);
    EXPECT_EQ(ProbeDialog::made, 2);
}

// The plug-in's own dialog, made by the factory it registered, on the seeded database.
TEST_F(DesktopClientTest, ToolButtonOpensThePluginsConfigurationDialog)
{
    // Without bindProbeDialog the plug-in's own dialog opens. The callback takes any QDialog and
    // checks with dynamic_cast that it implements the interface.
    startClient();
    auto buttons = buttonsNamed(client_->usersAndDepartmentsPage(), QStringLiteral("Selvaran sync configuration"));
    ASSERT_EQ(buttons.size(), 1);
    QString title;
    bool modal = false;
    bool ofTheInterface = false;
    vantor::testing::whenModalOpens([&](QWidget* widget) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (!dialog)
            return;
        title = dialog->windowTitle();
        modal = dialog->isModal();
        ofTheInterface = dynamic_cast<common::ISelvaranConfigurationDialog*>(dialog) != nullptr;
        dialog->reject();
    });
    buttons.first()->click();
    EXPECT_EQ(title, QStringLiteral("Selvaran synchronization configuration"));
    EXPECT_TRUE(modal);
    EXPECT_TRUE(ofTheInterface);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(DesktopClientTest, RegisteringTheUiComponentsTwiceKeepsOneEntryPerKey)
{
    startClient();
    auto* plugin = client_->module()->clientPlugin();
    plugin->registerUIComponents();
    // Collects the type names of the keys in dialogBindings, so the sets can be compared by name.
    const auto keys = [] {
        QSet<QString> names;
        for (auto const& entry : client::UIFactory::dialogBindings)
            names << QString::fromLatin1(entry.first.name());
        return names;
    };
    const auto once = keys();
    EXPECT_TRUE(once.contains(QString::fromLatin1(typeid(common::ISelvaranConfigurationDialog).name())));
    const auto size = client::UIFactory::dialogBindings.size();
    // A second registration must leave both the number of entries and the key names unchanged.
    plugin->registerUIComponents();
    EXPECT_EQ(client::UIFactory::dialogBindings.size(), size);
    EXPECT_EQ(keys(), once);
}

TEST_F(DesktopClientTest, LoginDialogShowsTheErrorAndStaysOpen)
{
    startClient();
    // After logOut, accept() itself attempts the log-in with the fields' contents.
    client_->logOut();
    auto* dialog = client_->loginDialog();
    dialog->userNameEdit()->setText(QStringLiteral("admin"));
    dialog->passwordEdit()->setText(QStringLiteral("wrong"));
    dialog->accept();
    // A wrong password leaves the result Rejected, sets the error text and clears the password
    // field.
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(client_->isLoggedIn());
    EXPECT_EQ(dialog->errorText(), QStringLiteral("The user name or the password is wrong."));
    EXPECT_TRUE(dialog->passwordEdit()->text().isEmpty());

    dialog->passwordEdit()->setText(kPassword);
    // Accepting with kPassword logs in and sets the result to Accepted.
    dialog->accept();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(client_->isLoggedIn());
}

// The hooks as the plug-in registers them, called as the host calls them.
class RecordingRegistry : public client::core::IClientHookRegistry
{
public:
    void registerPostInitLifecycleHook(client::IClientPlugin*, std::type_index type, ComponentHook hook) override
    {
        // Records the component type in call order and keeps the hook so the test can call it
        // itself.
        order << QString::fromLatin1(type.name());
        componentHooks << hook;
    }
    void registerLoginDialogHook(client::IClientPlugin*, LoginDialogHook hook) override
    {
        order << QStringLiteral("login");
        loginHook = hook;
    }
    void registerMainWindowHook(client::IClientPlugin*, MainWindowHook hook) override
    {
        order << QStringLiteral("main window");
        mainWindowHook = hook;
    }

    // Type names and the labels "login" and "main window" share one list, so a single check covers
    // the order of every registration.
    QStringList order;
    QList<ComponentHook> componentHooks;
    LoginDialogHook loginHook;
    MainWindowHook mainWindowHook;
};

TEST_F(DesktopClientTest, HooksRegisterInOrderAndIgnoreMissingComponents)
{
    startClient();
    auto registry = std::make_shared<RecordingRegistry>();
    client_->module()->clientPlugin()->registerLifecycleHooks(registry);
    // Three component hooks are registered (users page, About, upgrade page), then the login hook,
    // then the main window hook.
    EXPECT_EQ(registry->order,
              (QStringList{QString::fromLatin1(typeid(common::IUsersAndDepartmentsPage).name()),
                           QString::fromLatin1(typeid(common::IAboutPage).name()),
                           QString::fromLatin1(typeid(common::ISoftwareUpgradePage).name()), "login", "main window"}));
    // By the order above, index 0 is the users page hook and index 1 is the About hook.
    ASSERT_EQ(registry->componentHooks.size(), 3);

    // Null components, and components of another type, change nothing.
    client::AboutPage about;
    client::UsersAndDepartmentsPage page;
    // The count before the hooks run, so the later check compares against it rather than against
    // zero.
    const int buttons = page.toolBar()->findChildren<QToolButton*>().size();
    for (auto const& hook : registry->componentHooks)
        hook(nullptr);
    registry->componentHooks[0](&about); // the page hook with the About page
    registry->componentHooks[1](&page);  // the About hook with the page
    registry->loginHook(nullptr);
    registry->mainWindowHook(nullptr);
    EXPECT_EQ(page.toolBar()->findChildren<QToolButton*>().size(), buttons);
    // The About page's version is still empty after all the calls with null or mismatched
    // components.
    EXPECT_TRUE(about.applicationVersion().isEmpty());

    registry->componentHooks[1](&about);
    // Only the About hook called with an About page sets the version.
    EXPECT_EQ(about.applicationVersion(), kVersion);
}

} // namespace

// A fresh installation (no password key yet, a configuration without certificate or
// password): the in-process client makes the host's key at its start (owner-only,
// never logged), the dialog takes the certificate's password, it is stored encoded under
// that key, and the health check then reaches the HFE with the client certificate.
TEST_F(DesktopClientTest, FreshInstallationTakesTheCertificatePassword)
{
    using vantor::testing::ConfigurationDialogSteps;
    auto const& certs = vantor::testing::TestCertificates::shared();
    // Adds the test CA to Qt's process-wide default TLS configuration so the in-process client
    // trusts the simulator's certificate.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(QSslCertificate::fromPath(certs.serverCaCertificate));
    QSslConfiguration::setDefaultConfiguration(tls);
    hfesim::HfeSimulator::Options simulatorOptions;
    simulatorOptions.certificatePath = certs.serverCertificate;
    simulatorOptions.keyPath = certs.serverKey;
    simulatorOptions.caPath = certs.caCertificate;
    hfesim::HfeSimulator simulator(simulatorOptions);
    ASSERT_TRUE(simulator.start());

    const QString keyFile = dir_.filePath(QStringLiteral("password.key"));
    // The key file must not exist yet; startClient creates it.
    ASSERT_FALSE(QFile::exists(keyFile));
    vantor::testing::MessageCapture log;
    startClient();
    ASSERT_TRUE(QFile::exists(keyFile));
    // Same mask check as in the remote test: any group or other bit left makes the result
    // non-empty.
    EXPECT_EQ(QFile(keyFile).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());
    ASSERT_TRUE(ConfigurationDialogSteps::saveConnection(QStringLiteral("HFE-NORTH-01"), simulator.baseUrl(),
                                                         certs.clientBundle, certs.password));
    // Reads the saved configuration through the client's own entity service. value(0) gives an
    // empty value when there is none, which the ASSERT catches.
    auto config = client_->environment()->entityService->getAll<db::Selvaran_Config>().value(0);
    ASSERT_TRUE(config);
    const QString stored = config->getPassword();
    EXPECT_TRUE(stored.startsWith(QStringLiteral("v1:")));
    // Decoding must give back exactly the password typed into the dialog.
    EXPECT_EQ(common::DatabaseHelper::dechipper(stored), certs.password);
    EXPECT_EQ(ConfigurationDialogSteps::healthCheckOf(QStringLiteral("HFE-NORTH-01")), QStringLiteral("Successful!"));
    EXPECT_FALSE(simulator.requests().isEmpty());
    QFile key(keyFile);
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    const QByteArray keyBytes = key.readAll();
    // The password, its stored form and the key file's bytes, in hex and Base64, must all be
    // absent from the captured log.
    for (QString const& secret : {certs.password, stored, QString::fromLatin1(keyBytes.toHex()),
                                  QString::fromLatin1(keyBytes.toBase64())})
        EXPECT_FALSE(log.text().contains(secret)) << secret.toStdString();
}
