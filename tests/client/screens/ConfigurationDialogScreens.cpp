// Renders the configuration dialog to PNG files for reviewers: selvaran_screens
// <output folder>.
//
// The dialog is the real one, opened the way the client opens it: on the local proxy
// in front of the synchronisation service, on a sample installation in a temporary
// SQLite database. Pictures: the loaded dialog in English and in Hungarian, the
// duplicate-serial-number message, the read-only dialog of an administrator who may
// only read the configuration, and a client without the host's password key.
#include "backend/SelvaranAPIService.h"
#include "client/SelvaranConfigurationDialog.h"
#include "common/SelvaranAPIServiceAuthorizator.h"
#include "host/core/api/AdminPrivilegeStore.h"
#include "host/core/api/AuthorizatorRegistrar.h"
#include "host/core/api/IEventListPage.h"
#include "host/client/ui/IUsersAndDepartmentsPage.h"
#include "host/core/api/Privilege.h"
#include "host/client/framework/ClientSession.h"
#include "host/client/framework/SmartToolBar.h"
#include "host/client/framework/StyleHelper.h"
#include "host/core/crypto/DatabaseHelper.h"
#include "host/core/entity/Entities.h"
#include "host/net/local/LocalServiceBase.h"
#include "host/core/services/EntityCacheService.h"
#include "host/core/services/BackendServices.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/IEntitySignalService.h"
#include "host/core/services/IEventControlService.h"
#include "host/core/services/ILifecycleService.h"
#include "host/core/services/HostEnvironment.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "local/LocalSelvaranAPIService.h"
#include "plugin/PluginInfo.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTranslator>

#include "host/client/translations/HostTranslation.h"

#include <cstdio>

namespace db = vantor::db;
namespace common = vantor::common;
using namespace vantor;

namespace {

// The sample installation: two HFEs (the first serves two gates), five turnstile gates,
// four visitor-reason categories, three access groups, the client certificate, and two
// administrators: "admin" may change everything, "auditor" may only read.
void seed(std::shared_ptr<common::EntityService> const& es)
{
    // Each HFE is created with its URL and serial number, saved at once, and returned so gates can
    // be linked to it.
    auto addHfe = [&](const char* url, const char* serial) {
        auto hfe = es->createInitialized<db::Selvaran_HFE>();
        hfe->setBaseURL(url);
        hfe->setSerialNumber(serial);
        hfe->save();
        return hfe;
    };
    auto budapest = addHfe("https://hfe-budapest.example.hu", "HFE-0001");
    addHfe("https://hfe-debrecen.example.hu:8443", "HFE-0002");
    // The budapest flag marks gates that are linked to the first HFE; the others stay without an
    // HFE.
    struct Gate {
        const char* name;
        const char* serial;
        bool budapest;
    };
    // Every gate is a turnstile whose serial number is stored as its external id. One gate has an
    // empty serial number.
    for (auto const& g : {Gate{"Main gate", "GATE-01", true}, Gate{"North turnstile", "GATE-02", true},
                          Gate{"Warehouse turnstile", "GATE-03", false}, Gate{"Site office gate", "", false},
                          Gate{"Crane yard turnstile", "GATE-05", false}}) {
        auto door = es->createInitialized<db::Door>();
        door->setName(g.name);
        door->setKind(db::Door::TurnstileKind);
        door->setExternalId(g.serial);
        door->save();
        if (g.budapest)
            budapest->addDoor(door);
    }
    // The first HFE is saved again after the addDoor calls.
    budapest->save();
    struct Category {
        const char* name;
        int code;
    };
    // Four visitor-reason categories are stored, each with a name and a numeric code.
    for (auto const& c : {Category{"Epitteto", 1}, Category{"Muszaki Ellenor", 7}, Category{"Pizzafutar", 11},
                          Category{"Nav Ellenor", 15}}) {
        auto category = es->createInitialized<db::Selvaran_VisitorReasonCategory>();
        category->setName(c.name);
        category->setCode(c.code);
        category->save();
    }
    // first keeps the first access group created, which the configuration below points to.
    std::shared_ptr<db::AccessGroup> first;
    for (auto name : {"Construction workers", "Subcontractors", "Visitors"}) {
        auto group = es->createInitialized<db::AccessGroup>();
        group->setName(name);
        group->save();
        if (!first)
            first = group;
    }
    // The password passes through DatabaseHelper::chipper. main sets the key file path before seed
    // runs.
    auto config = es->createInitialized<db::Selvaran_Config>();
    config->setSslKeyLocation("/etc/vantor/selvaran/client.pfx");
    config->setPassword(common::DatabaseHelper::chipper("sample"));
    config->setAccessGroup(first);
    config->save();

    // Both administrators get the same two page privileges and differ only in access level.
    const common::Privilege usersPage(typeid(common::IUsersAndDepartmentsPage));
    const common::Privilege eventList(typeid(common::IEventListPage));
    // Each administrator gets a group of its own, linked to it, and the privileges are granted to
    // that group at the given level.
    auto administrator = [&](const char* name, db::AdminPrivilegeAccessLevel level) {
        auto admin = es->create<db::Administrator>();
        admin->setUsername(name);
        admin->save();
        auto group = es->create<db::AdminGroup>();
        group->setName(QString::fromLatin1(name) + " group");
        group->save();
        es->link(db::RelationType::AdminGroupRelation, admin->getId(), group->getId(), nullptr);
        common::AdminPrivilegeStore store(es);
        store.grant(group->getId(), usersPage, level);
        store.grant(group->getId(), eventList, level);
    };
    administrator("admin", db::AdminPrivilegeAccessLevel::Write);
    administrator("auditor", db::AdminPrivilegeAccessLevel::Read);
}

// The dialog talks only to proxy, the local wrapper around service. env stays reachable for the
// session and the task wait.
struct Client {
    std::shared_ptr<host::HostEnvironment> env;
    std::shared_ptr<backend::SelvaranAPIService> service;
    std::shared_ptr<local::LocalSelvaranAPIService> proxy;
};

// The local service and the client session are both switched to the same user name, so the proxy's
// caller and the dialog's privilege checks agree.
void signInAs(Client const& client, const char* userName)
{
    local::LocalServiceBase::signIn(userName);
    client::IClientSession::setCurrent(std::make_shared<client::ClientSession>(client.env->entityService, userName));
}

enum class Scene { Loaded, DuplicateSerial, ReadOnly, WithoutPasswordKey };

// render shows one picture per Scene. Only ReadOnly signs in as the auditor; every other scene
// uses admin.
bool render(Client const& client, Scene scene, QString const& path)
{
    signInAs(client, scene == Scene::ReadOnly ? "auditor" : "admin");
    // A client that was not given the host's password key.
    const QString hostKey = common::DatabaseHelper::keyFilePath();
    if (scene == Scene::WithoutPasswordKey)
        common::DatabaseHelper::setKeyFilePath(hostKey + ".missing");
    client::SelvaranConfigurationDialog dialog(client.proxy);
    const bool initialized = dialog.initialize();
    common::DatabaseHelper::setKeyFilePath(hostKey);
    if (!initialized) {
        std::fprintf(stderr, "the dialog did not open: %s\n", qPrintable(dialog.lastError()));
        return false;
    }
    // The dialog is shown modal, the way the client opens it.
    dialog.setModal(true);
    dialog.setWindowTitle(
        QCoreApplication::translate("vantor::plugins::SelvaranPlugin", "Selvaran synchronization configuration"));
    dialog.show();
    if (scene == Scene::DuplicateSerial) {
        // Two HFEs just added, both with the default serial number, and OK pressed.
        auto bar = dialog.findChild<QWidget*>("hFEToolbarWrapper")->findChild<client::SmartToolBar*>();
        bar->buttons().value(0)->click();
        bar->buttons().value(0)->click();
        // OK is pressed while the dialog is shown, so what it raises is on screen before the grab.
        dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    }
    // Three event-loop passes let the clicks and layout settle. Unlike the card dialog, no task
    // wait follows.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    const bool saved = dialog.grab().save(path);
    // Each outcome is printed to stdout, and only a failed save makes render return false.
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    // reject closes the dialog the Cancel way before the next scene opens a new one.
    dialog.reject();
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    // Unless the environment sets a platform, the offscreen one is used so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setStyleSheet(client::uihelper::clientStyleSheet());
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("build/screens");
    if (!QDir().mkpath(folder))
        return 1;
    // Referencing the plug-in keeps it linked with its translation resource.
    if (plugins::PluginInfo::name().isEmpty())
        return 1;

    QTemporaryDir data;
    if (!data.isValid())
        return 1;
    // The key file lives in the temporary directory and is set before seed stores the password.
    // render swaps it only briefly.
    common::DatabaseHelper::setKeyFilePath(data.filePath("password.key"));
    Client client;
    client.env = host::HostEnvironment::create(data.filePath("host.sqlite"));
    auto es = client.env->entityService;
    seed(es);
    // The synchronisation service is built on the environment's bundle and its signal, lifecycle
    // and event-control services.
    client.service = std::make_shared<backend::SelvaranAPIService>(client.env->bundle, client.env->entitySignalService,
                                                                    client.env->lifecycleService,
                                                                    client.env->eventControlService);
    // The proxy wraps the service together with the task service, the entity service, an entity
    // cache and an authorizator registrar. The Selvaran authorizator is attached right after.
    client.proxy = std::make_shared<local::LocalSelvaranAPIService>(
        client.service, client.env->taskService, es, std::make_shared<common::EntityCacheService>(es),
        std::make_shared<common::AuthorizatorRegistrar>(es));
    client.proxy->setAuthorizator(std::make_shared<common::SelvaranAPIServiceAuthorizator>(es));

    const QDir out(folder);
    // The chain is && so the first failed picture skips the rest. The English run covers all four
    // scenes.
    bool ok = render(client, Scene::Loaded, out.filePath("configuration-dialog-en.png"))
              && render(client, Scene::DuplicateSerial, out.filePath("configuration-dialog-duplicate-serial-en.png"))
              && render(client, Scene::ReadOnly, out.filePath("configuration-dialog-read-only-en.png"))
              && render(client, Scene::WithoutPasswordKey, out.filePath("configuration-dialog-no-password-key-en.png"));

    QTranslator hungarian;
    if (!hungarian.load(":/selvaran_plugin/hu.qm")) {
        std::fprintf(stderr, "the Hungarian translation is missing from the plug-in\n");
        return 1;
    }
    // The host's own texts first: the plug-in's translation wins where both have one.
    QTranslator hostHungarian;
    if (!hostHungarian.load(vantor::host::HostTranslation::path(QLocale(QLocale::Hungarian)))) {
        std::fprintf(stderr, "the host's Hungarian translation is missing\n");
        return 1;
    }
    app.installTranslator(&hostHungarian);
    app.installTranslator(&hungarian);
    // Qt's own texts (standard buttons) in Hungarian too, as the client shows them.
    QTranslator qtHungarian;
    if (qtHungarian.load(QStringLiteral("qtbase_hu"), QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtHungarian);
    // Only the loaded and duplicate-serial scenes are rendered again in Hungarian.
    ok = ok && render(client, Scene::Loaded, out.filePath("configuration-dialog-hu.png"))
         && render(client, Scene::DuplicateSerial, out.filePath("configuration-dialog-duplicate-serial-hu.png"));

    // The session is cleared, the local service is signed out, and background tasks get up to
    // 10000 to finish before teardown.
    client::IClientSession::setCurrent(nullptr);
    local::LocalServiceBase::signOut();
    client.env->taskService->waitForIdle(10000);
    return ok ? 0 : 1;
}
