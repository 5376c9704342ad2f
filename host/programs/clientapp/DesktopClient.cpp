/*
 * Runs the desktop client on one of two roads chosen by the options. In process, it opens its own
 * database, builds the host's services on it and runs the plug-in's service locally. Remote, it
 * talks to a server. run fixes the order of work: start loads the plug-in, installs the
 * translations, registers the services and then the UI; login signs in with the given password or
 * through the dialog; openMainWindow builds the pages; then the event loop runs. logIn and logOut
 * keep loggedIn_, the current client session and the token or server login paired, and the
 * destructor undoes start's work.
 */
#include "host/programs/clientapp/DesktopClient.h"

#include "host/core/api/AuthorizatorRegistrar.h"
#include "host/core/api/HttpStatusException.h"
#include "host/core/api/RemoteException.h"
#include "host/net/auth/AuthenticationService.h"
#include "host/client/cards/PublishCardActions.h"
#include "host/client/framework/ClientSession.h"
#include "host/programs/clientapp/RemoteClientSession.h"
#include "host/client/ui/AboutPage.h"
#include "host/client/ui/ClientHookRegistry.h"
#include "host/client/ui/DirectoryListing.h"
#include "host/client/ui/LoginDialog.h"
#include "host/client/ui/MainWindow.h"
#include "host/client/ui/SoftwareUpgradePage.h"
#include "host/client/ui/UsersAndDepartmentsPage.h"
#include "host/core/crypto/DatabaseHelper.h"
#include "host/client/translations/HostTranslation.h"
#include "host/testing/seed/DemoSeed.h"
#include "host/net/local/LocalServiceBase.h"
#include "host/plugin/BackendContext.h"
#include "host/plugin/ServicePluginBase.h"
#include "host/net/remote/ServerControlService.h"
#include "host/net/remote/SignalClient.h"
#include "host/core/services/CompanyAccessService.h"
#include "host/core/services/EntityCacheService.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/HostEnvironment.h"
#include "host/core/services/ILifecycleService.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "host/client/users/UsersAPIService.h"

#include <QApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QMenu>
#include <QMessageBox>
#include <QToolButton>
#include <QPixmap>
#include <QTimer>
#include <QTranslator>

#include <stdexcept>

namespace vantor {
namespace host {

// The hook registry exists from construction, so it is ready when start hands it to the plug-in.
DesktopClient::DesktopClient(Options options)
    : options_(std::move(options)), registry_(std::make_shared<client::core::ClientHookRegistry>())
{
}

DesktopClient::~DesktopClient()
{
    // Teardown order: the windows, the session, then the services. On the in-process road
    // services_.taskService is the environment's own, so it is waited on before the services are
    // deinitialised and again after the module has unregistered.
    delete mainWindow_;
    delete loginDialog_;
    logOut();
    if (services_.taskService)
        services_.taskService->waitForIdle(30000);
    if (services_.environment)
        services_.environment->lifecycleService->deinitializeServices();
    PublishCardActions::uninstall();
    module_.reset();
    if (services_.environment)
        services_.environment->taskService->waitForIdle(30000);
    for (QTranslator* translator : translators_) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    // previousLocale_ is saved only when a language was given, so the locale is restored only
    // then.
    if (!options_.language.isEmpty())
        QLocale::setDefault(previousLocale_);
    // serverEncodes_ records that startRemote turned the setting on, so only a remote client turns
    // it off again.
    if (serverEncodes_)
        common::DatabaseHelper::setServerEncodes(false);
}

void DesktopClient::start()
{
    // The key file path is set first in start, ahead of startInProcess's ensureKey. Exceptions
    // from start, such as a plug-in that will not load, an unknown language or a missing database,
    // propagate out of run.
    if (!options_.keyFilePath.isEmpty())
        common::DatabaseHelper::setKeyFilePath(options_.keyFilePath);
    // The module must exist before installTranslations, which asks it for the plug-in's
    // translation.
    module_ = std::make_unique<ClientModule>(options_.pluginPath);
    installTranslations();
    if (options_.inProcess)
        startInProcess();
    else
        startRemote();
    module_->registerUserInterface(registry_);
    qInfo().noquote() << "Loaded plug-in" << module_->description();
}

void DesktopClient::startInProcess()
{
    if (options_.databasePath.isEmpty())
        throw std::runtime_error("the in-process client needs a database file");
    // In process this client is the host of its database: it has the host's password key,
    // made at the first start (never printed).
    try {
        // Failing to make the key only warns; the client runs on without stored passwords.
        common::DatabaseHelper::ensureKey();
    } catch (std::exception const& e) {
        qWarning().noquote() << "No password key, passwords cannot be stored:" << e.what();
    }
    auto environment = HostEnvironment::create(options_.databasePath);
    auto entities = environment->entityService;
    entities->setUsesCompanyAdminQuery(common::EntityService::companyAdminQuerySetting());
    services_.environment = environment;
    services_.taskService = environment->taskService;
    // One BackendContext is shared by the users service and the card actions installed below.
    auto context = std::make_shared<common::BackendContext>();
    services_.usersService = std::make_shared<common::UsersAPIService>(entities, environment->taskService, context);
    services_.authorizatorRegistrar = std::make_shared<common::AuthorizatorRegistrar>(entities);
    services_.authenticationService = std::make_shared<common::AuthenticationService>(entities);
    services_.companyAccessService = std::make_shared<backend::CompanyAccessService>(entities);
    services_.entityCacheService = std::make_shared<common::EntityCacheService>(entities);
    // Seeding happens only with the seed option. The administrator is added whenever both the user
    // name and the password are given, even if the database already held data.
    if (options_.seed) {
        if (DemoSeed::seed(entities))
            qInfo().noquote() << "Seeded the demo data into" << options_.databasePath;
        else
            qInfo().noquote() << "The database" << options_.databasePath << "holds data already: not seeded";
        if (!options_.userName.isEmpty() && !options_.password.isEmpty())
            DemoSeed::addAdministrator(entities, *services_.authenticationService, options_.userName,
                                       options_.password);
    }
    // services_ is passed whole; on this road the module lends every field of it.
    auto injector = module_->registerServices(ClientModule::Road::InProcess, services_);
    // The card dialog's services, with the plug-in's replacements of the users methods.
    PublishCardActions::installInProcess(*module_->plugin(), context, services_.usersService);
    // The plug-in's service runs here: it starts now and follows the host's life cycle.
    common::ServicePluginBase::instantiateSingletons(injector);
    environment->lifecycleService->initializeServices();
}

void DesktopClient::startRemote()
{
    // Passwords typed here are encoded by the server with the host's key; this client
    // never makes a key of its own.
    common::DatabaseHelper::setServerEncodes(true);
    serverEncodes_ = true;
    // The remote road makes its own task service. The signal client is created here but opened
    // only by a successful logIn.
    services_.taskService = vexo::common::AsyncTaskService::create();
    services_.serverControlService =
        std::make_shared<common::ServerControlService>(QUrl(options_.serverUrl), options_.caCertificateFile);
    services_.signalClient = std::make_shared<remote::SignalClient>(services_.serverControlService);
    module_->registerServices(ClientModule::Road::Remote, services_);
    // The card dialog's services on the server.
    PublishCardActions::installRemote(services_.taskService, services_.serverControlService, services_.signalClient);
}

void DesktopClient::installTranslations()
{
    if (options_.language.isEmpty())
        return;
    // A name Qt cannot map to a language yields the C locale, which is refused before the default
    // locale changes.
    const QLocale locale(options_.language);
    if (locale.language() == QLocale::C)
        throw std::runtime_error(QStringLiteral("unknown language \"%1\"").arg(options_.language).toStdString());
    previousLocale_ = QLocale();
    QLocale::setDefault(locale);
    // A translator that fails to load is deleted and reported as false. Only loaded ones are
    // installed and kept in translators_ for the destructor to remove.
    auto install = [this](QString const& file, QString const& directory = QString()) {
        auto* translator = new QTranslator();
        if (!translator->load(file, directory)) {
            delete translator;
            return false;
        }
        QCoreApplication::installTranslator(translator);
        translators_ << translator;
        return true;
    };
    // Qt's own texts (standard buttons), when the system has them.
    install(QStringLiteral("qtbase_") + locale.name().section(QLatin1Char('_'), 0, 0),
            QLibraryInfo::location(QLibraryInfo::TranslationsPath));
    // The host's own texts, then the plug-in's, whose translation wins where both have one.
    const QString hostTexts = HostTranslation::path(locale);
    // Qt searches translators in the reverse order of installation, so installing the plug-in's
    // last lets its texts win.
    if (!hostTexts.isEmpty() && !install(hostTexts))
        qWarning().noquote() << "The host's translation" << hostTexts << "cannot be read";
    const QString plugin = module_->translationPath(locale);
    if (!plugin.isEmpty() && !install(plugin))
        qWarning().noquote() << "The plug-in's translation" << plugin << "cannot be read";
}

QString DesktopClient::logIn(QString const& server, QString const& userName, QString const& password)
{
    // A second logIn first ends the current session, so at most one is in force.
    if (loggedIn_)
        logOut();
    // An empty return means success. Any text is the reason shown, which is how the login dialog's
    // callback tells the two apart.
    if (userName.isEmpty() || password.isEmpty())
        return tr("Give the user name and the password.");
    if (options_.inProcess) {
        const auto issued = services_.authenticationService->login(userName, password, options_.companyId);
        if (!issued)
            return tr("The user name or the password is wrong.");
        sessionToken_ = issued->token;
        local::LocalServiceBase::signIn(userName, options_.companyId);
        client::IClientSession::setCurrent(
            std::make_shared<client::ClientSession>(services_.environment->entityService, userName, options_.companyId));
    } else {
        auto serverControl = services_.serverControlService;
        // An empty server field keeps the URL already set.
        if (!server.isEmpty())
            serverControl->setServerUrl(QUrl(server));
        try {
            serverControl->login(userName, password,
                                 options_.companyId != -1 ? std::experimental::make_optional(options_.companyId)
                                                          : std::experimental::nullopt);
        } catch (common::HttpStatusException const& e) {
            return loginRefusal(e);
        } catch (common::RemoteException const& e) {
            // The type name separates an unreachable server from any other remote failure.
            return e.getTypeName() == QLatin1String("TransportException")
                       ? tr("The server cannot be reached: %1").arg(e.getMessage())
                       : tr("The log-in failed: %1").arg(e.getMessage());
        } catch (std::exception const& e) {
            return tr("The log-in failed: %1").arg(QString::fromUtf8(e.what()));
        }
        // The channel is opened only after a successful log-in; failure to open it only warns.
        if (!services_.signalClient->open())
            qWarning() << "The signal channel is not open: the server's signals will not arrive";
        client::IClientSession::setCurrent(std::make_shared<RemoteClientSession>(serverControl));
    }
    // The name is kept for the main window's signed-in line and the dialog.
    options_.userName = userName;
    loggedIn_ = true;
    return QString();
}

QString DesktopClient::loginRefusal(common::HttpStatusException const& refusal)
{
    // An authentication refusal reads as wrong credentials whatever its status.
    if (refusal.getTypeName() == QLatin1String("AuthenticationException"))
        return tr("The user name or the password is wrong.");
    const auto seconds = refusal.getRetryAfterSeconds();
    // Trace: status 429 with a retry of 30 gives "Too many log-in attempts from this address. Try
    // again in 30 seconds."; without a retry value it ends "Try again later."
    const QString again = !seconds        ? tr("Try again later.")
                          : *seconds == 1 ? tr("Try again in 1 second.")
                                          : tr("Try again in %1 seconds.").arg(*seconds);
    switch (refusal.getStatus()) {
    case 429:
        return tr("Too many log-in attempts from this address.") + QLatin1Char(' ') + again;
    case 503:
        return tr("The server is busy.") + QLatin1Char(' ') + again;
    default:
        return tr("The server answered the log-in with status %1: %2")
            .arg(QString::number(refusal.getStatus()), refusal.getAnswerText());
    }
}

void DesktopClient::logOut()
{
    if (!loggedIn_)
        return;
    // The flag is cleared first and the current session is dropped before signing out, so a
    // repeated call returns at the check above.
    loggedIn_ = false;
    client::IClientSession::setCurrent(nullptr);
    if (options_.inProcess) {
        local::LocalServiceBase::signOut();
        services_.authenticationService->revokeToken(sessionToken_);
        sessionToken_.clear();
    } else {
        services_.signalClient->close();
        services_.serverControlService->logout();
    }
}

client::LoginDialog* DesktopClient::makeLoginDialog()
{
    // The dialog is made once and reused. Its callback is logIn, and its server field is hidden in
    // process.
    if (!loginDialog_) {
        loginDialog_ = new client::LoginDialog(
            [this](QString const& server, QString const& userName, QString const& password) {
                return logIn(server, userName, password);
            });
        loginDialog_->setServerVisible(!options_.inProcess);
        loginDialog_->setServer(options_.serverUrl);
        loginDialog_->setUserName(options_.userName);
        registry_->loginDialogInitialized(loginDialog_);
    }
    return loginDialog_;
}

bool DesktopClient::login(bool interactive)
{
    auto* dialog = makeLoginDialog();
    // The password from the options is tried once and then cleared, so a failure falls back to the
    // dialog without trying it again.
    if (!options_.password.isEmpty()) {
        const QString error = logIn(options_.serverUrl, options_.userName, options_.password);
        options_.password.clear();
        if (error.isEmpty())
            return true;
        qWarning().noquote() << "Log-in as" << options_.userName << "failed:" << error;
    }
    if (!interactive)
        return false;
    // Acceptance alone is not enough: the dialog's log-in must also have set loggedIn_.
    return dialog->exec() == QDialog::Accepted && loggedIn_;
}

client::MainWindow* DesktopClient::openMainWindow()
{
    // The window and its pages are built only once; later calls return the same window.
    if (mainWindow_)
        return mainWindow_;
    mainWindow_ = new client::MainWindow();
    usersPage_ = new client::UsersAndDepartmentsPage();
    usersPage_->addToolButton(3, tr("Refresh"), [this] { refreshDirectory(); });
    addPublishCardButtons();
    // usersPage_ is set by now, so the first listing is read before the page is shown.
    refreshDirectory();
    mainWindow_->addPage(usersPage_, tr("Users and departments"));
    upgradePage_ = new client::SoftwareUpgradePage();
    mainWindow_->addPage(upgradePage_, tr("Software upgrade"));
    aboutPage_ = new client::AboutPage();
    aboutPage_->addPlugin(module_->description());
    mainWindow_->addPage(aboutPage_, tr("About"));
    mainWindow_->setSignedIn(
        options_.inProcess ? tr("%1, in process on %2").arg(options_.userName, options_.databasePath)
                           : tr("%1 on %2").arg(options_.userName,
                                                services_.serverControlService->getServerUrl().toString()));
    // The hooks are told only after every page is in the window, and mainWindowInitialized comes
    // last.
    registry_->componentInitialized(usersPage_);
    registry_->componentInitialized(upgradePage_);
    registry_->componentInitialized(aboutPage_);
    registry_->mainWindowInitialized(mainWindow_);
    return mainWindow_;
}

void DesktopClient::addPublishCardButtons()
{
    // One button with the four contexts in its menu.
    auto* button = qobject_cast<QToolButton*>(usersPage_->addToolButton(
        1, tr("Publish card"), nullptr, common::IUsersAndDepartmentsPage::HeaderText(), nullptr, true));
    // When the page gives back no QToolButton, no menu is attached.
    if (!button)
        return;
    button->setObjectName(QStringLiteral("publishCardButton"));
    auto* menu = new QMenu(button);
    for (auto const& action : PublishCardActions::actions()) {
        connect(menu->addAction(action.text), &QAction::triggered, this, [this, action] {
            const auto* chosen = usersPage_->chosenUser();
            // With no chosen user the id is 0, and refusal decides whether that context allows it.
            const int id = chosen ? chosen->id : 0;
            const QString refusal = PublishCardActions::refusal(action, id, chosen && chosen->guest);
            if (!refusal.isEmpty()) {
                QMessageBox::information(mainWindow_, action.text, refusal);
                return;
            }
            try {
                // The listing is refreshed only when open answers true. An exception from the
                // dialog is shown in a box instead of leaving the slot.
                if (PublishCardActions::open(mainWindow_, action.context, id))
                    refreshDirectory();
            } catch (std::exception const& e) {
                qWarning() << "The card dialog cannot be opened:" << e.what();
                QMessageBox::critical(mainWindow_, action.text, QString::fromUtf8(e.what()));
            }
        });
    }
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
}

void DesktopClient::refreshDirectory()
{
    if (!usersPage_)
        return;
    if (options_.inProcess) {
        usersPage_->setDirectory(client::DirectoryListing::read(services_.environment->entityService));
        return;
    }
    // Remote listings come from a RemoteClientSession. With no session, or one of another type,
    // the page is left as it is.
    auto session = std::dynamic_pointer_cast<RemoteClientSession>(client::IClientSession::current());
    if (!session)
        return;
    try {
        usersPage_->setDirectory(session->directory());
    } catch (std::exception const& e) {
        qWarning() << "The users and departments cannot be read:" << e.what();
        // On failure the listing is emptied and the problem is shown, so no stale data stays on
        // the page.
        usersPage_->setDirectory(client::DirectoryListing());
        usersPage_->setProblem(tr("The users and departments cannot be read: %1").arg(QString::fromUtf8(e.what())));
    }
}

int DesktopClient::run()
{
    start();
    // With a screenshot path the log-in is non-interactive: without the password option it fails,
    // and run returns 1.
    const bool picture = !options_.screenshotPath.isEmpty();
    if (!login(!picture))
        return 1;
    auto* window = openMainWindow();
    window->show();
    if (picture) {
        // Once the window has been laid out and painted.
        QTimer::singleShot(200, window, [this, window] {
            const bool saved = window->grab().save(options_.screenshotPath, "PNG");
            if (!saved)
                qWarning().noquote() << "Cannot write" << options_.screenshotPath;
            // exit makes exec return this code, which becomes run's result: 0 when the picture was
            // written, 1 otherwise.
            QCoreApplication::exit(saved ? 0 : 1);
        });
    }
    return QApplication::exec();
}

} // namespace host
} // namespace vantor
