#pragma once

#include "host/programs/clientapp/ClientModule.h"
#include "host/client/ui/AboutPage.h"
#include "host/client/ui/LoginDialog.h"
#include "host/client/ui/MainWindow.h"
#include "host/client/ui/SoftwareUpgradePage.h"
#include "host/client/ui/UsersAndDepartmentsPage.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QTranslator;

namespace vantor {
namespace common {
class AuthenticationService;
class HttpStatusException;
class ServerControlService;
} // namespace common
namespace client {
namespace core {
class ClientHookRegistry;
}
} // namespace client

namespace host {

// The desktop client: loads the plug-in and registers its client services, UI
// components and hooks; logs an administrator in (to the host's server over HTTPS,
// or in process on a database file); shows the main window with the
// users-and-departments, software-upgrade and About pages. Each component gets the
// plug-ins' hooks once it is initialised.
class DesktopClient : public QObject
{
    Q_OBJECT

public:
    struct Options {
        QString pluginPath;
        // Remote road: the host's server and the CA its certificate chains to.
        QString serverUrl;
        QString caCertificateFile;
        int companyId = -1;
        // In-process road: the host's database file (made when missing).
        bool inProcess = false;
        QString databasePath;
        // Fills an empty database with the demo data first (in process only).
        bool seed = false;
        QString userName;
        // Logs in without asking when set (never taken from the command line).
        QString password;
        // "hu": the Hungarian texts of Qt and of the plug-in.
        QString language;
        // The host's own key file of stored passwords.
        QString keyFilePath;
        // Saves a picture of the main window to this PNG file and ends (no log-in
        // dialog: the log-in must succeed with the password given).
        QString screenshotPath;
    };

    explicit DesktopClient(Options options);
    ~DesktopClient() override;

    // Sets the roads up, loads and registers the plug-in, installs the translations;
    // throws std::runtime_error when something of it fails.
    void start();
    // The log-in: with the given password first, then (interactive) the log-in
    // dialog until it succeeds or is cancelled. False: not logged in.
    bool login(bool interactive);
    // Makes the main window and its pages (not shown) and runs their hooks.
    client::MainWindow* openMainWindow();
    // start, login, the main window shown; the application's exit status.
    int run();

    // Returns an error text; empty when the administrator is logged in.
    QString logIn(QString const& server, QString const& userName, QString const& password);
    void logOut();
    bool isLoggedIn() const { return loggedIn_; }
    // Reads the users and departments again into the page.
    void refreshDirectory();

    ClientModule* module() const { return module_.get(); }
    std::shared_ptr<client::core::ClientHookRegistry> hookRegistry() const { return registry_; }
    std::shared_ptr<HostEnvironment> environment() const { return services_.environment; }
    client::LoginDialog* loginDialog() const { return loginDialog_; }
    client::MainWindow* mainWindow() const { return mainWindow_; }
    client::UsersAndDepartmentsPage* usersAndDepartmentsPage() const { return usersPage_; }
    client::SoftwareUpgradePage* softwareUpgradePage() const { return upgradePage_; }
    client::AboutPage* aboutPage() const { return aboutPage_; }

private:
    void startInProcess();
    void startRemote();
    void installTranslations();
    // What the log-in dialog says of a log-in the server answered with another status
    // than 200.
    static QString loginRefusal(common::HttpStatusException const& refusal);
    // The users page's "Publish card" button and its menu.
    void addPublishCardButtons();
    client::LoginDialog* makeLoginDialog();

    Options options_;
    ClientModule::Services services_;
    std::unique_ptr<ClientModule> module_;
    std::shared_ptr<client::core::ClientHookRegistry> registry_;
    QList<QTranslator*> translators_;
    QLocale previousLocale_;
    bool serverEncodes_ = false;
    bool loggedIn_ = false;
    QString sessionToken_; // in process: the session the log-in opened
    QPointer<client::LoginDialog> loginDialog_;
    QPointer<client::MainWindow> mainWindow_;
    QPointer<client::UsersAndDepartmentsPage> usersPage_;
    QPointer<client::SoftwareUpgradePage> upgradePage_;
    QPointer<client::AboutPage> aboutPage_;
};

} // namespace host
} // namespace vantor
