/*
 * Builds, for each dialog test, a seeded installation and the client's wiring around the plug-in,
 * and undoes both afterwards; it also answers message boxes that tests trigger. SetUp fills the
 * database through the test bed, then publishes the host services in the main injector, binds the
 * plug-in's service and proxy modules into one injector, registers the plug-in's UI components and
 * signs in "admin". open() makes the dialog through the UI factory exactly as the client does.
 * TearDown clears every piece of global state that SetUp set (session, sign-in, injectors, dialog
 * bindings) before the service, the injector, the simulator and the bed go. The stored* helpers
 * read the database afresh, so they show what was saved rather than what the dialog holds.
 */
#include "tests/client/dialog/ConfigurationDialogFixture.h"

#include "backend/SelvaranAPIService.h"
#include "common/ISelvaranConfigurationDialog.h"
#include "di/Binder.h"
#include "di/Injector.h"
#include "di/NullLockFactory.h"
#include "di/Scopes.h"
#include "host/core/api/AdminPrivilegeStore.h"
#include "host/core/api/AuthorizatorRegistrar.h"
#include "host/core/api/IEventListPage.h"
#include "host/client/ui/IUsersAndDepartmentsPage.h"
#include "host/core/api/Privilege.h"
#include "host/client/framework/ClientSession.h"
#include "host/client/framework/InjectorHelper.h"
#include "host/client/framework/UIFactory.h"
#include "host/net/local/LocalServiceBase.h"
#include "host/plugin/MainInjector.h"
#include "host/core/services/EntityCacheService.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/ILifecycleService.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "plugin/ForeignServiceProvider.h"
#include "plugin/LocalForeignModuleProvider.h"
#include "plugin/LocalProxyModuleProvider.h"
#include "plugin/SelvaranPlugin.h"
#include "plugin/ServiceProvider.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace vantor {
namespace testing {


// ---- message boxes ----------------------------------------------------------------------

BoxAnswerer::BoxAnswerer(QMessageBox::StandardButton answer) : answer_(answer)
{
    // A modal box runs its own event loop and the timer keeps firing inside it, so polling every 5
    // ms answers a box while the code that opened it is still blocked waiting for it.
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start();
}

BoxAnswerer::~BoxAnswerer() = default;

void BoxAnswerer::poll()
{
    // Every visible top-level message box is examined on each tick; the "answered" property marks
    // a box so that one still visible on the next tick is neither clicked nor recorded again.
    for (auto widget : QApplication::topLevelWidgets()) {
        auto box = qobject_cast<QMessageBox*>(widget);
        if (!box || !box->isVisible() || box->property("answered").toBool())
            continue;
        box->setProperty("answered", true);
        seen_ << box->windowTitle() + QStringLiteral(": ") + box->text();
        // A box without the wanted button falls back to Ok (an information box answered with Yes
        // gets Ok); a box with neither button is closed.
        auto button = box->button(answer_);
        if (!button)
            button = box->button(QMessageBox::Ok);
        if (button)
            button->click();
        else
            box->close();
    }
}

bool BoxAnswerer::waitFor(int count)
{
    // qWaitFor keeps processing events, so the timer goes on answering boxes; false once 20000 ms
    // pass with fewer than count boxes seen.
    return QTest::qWaitFor([&] { return seen_.size() >= count; }, 20000);
}

// ---- the installation ---------------------------------------------------------------------

namespace {

// Rights are granted to the administrator's own group, not to the administrator, and that group's
// id is returned so a test can change the user's rights later.
int addAdministrator(std::shared_ptr<common::IEntityService> const& es, QString const& userName,
                     QList<QPair<common::Privilege, db::AdminPrivilegeAccessLevel>> const& rights)
{
    auto administrator = es->create<db::Administrator>();
    administrator->setUsername(userName);
    administrator->save();
    auto group = es->create<db::AdminGroup>();
    group->setName(userName + QStringLiteral("'s group"));
    group->save();
    // Only this link gives the administrator the group's rights.
    es->link(db::RelationType::AdminGroupRelation, administrator->getId(), group->getId(), nullptr);
    common::AdminPrivilegeStore store(es);
    for (auto const& right : rights)
        store.grant(group->getId(), right.first, right.second);
    return group->getId();
}

} // namespace

void ConfigurationDialogFixture::SetUp()
{
    bed = std::make_unique<SyncTestBed>();
    simulator = bed->startSimulator();
    auto es = bed->env->entityService;

    // Turnstiles: door1 served by hfeA, door2 by hfeB, door3..door6 free.
    hfeA = bed->addHfe(simulator->baseUrl());
    hfeA->setSerialNumber(QStringLiteral("HFE-A"));
    hfeA->save();
    // hfeB does not point at the simulator, so only hfeA's requests reach it.
    hfeB = bed->addHfe(QStringLiteral("https://127.0.0.1:1"));
    hfeB->setSerialNumber(QStringLiteral("HFE-B"));
    hfeB->save();
    for (int i = 1; i <= 6; ++i) {
        // door1 goes to hfeA, door2 to hfeB, door3..door6 get no HFE; doors[i - 1] is door i.
        auto const hfe = i == 1 ? hfeA : i == 2 ? hfeB : nullptr;
        auto reader = bed->addDoor(hfe, QStringLiteral("GATE-%1").arg(i));
        doors << reader->getDoor<false>();
    }
    officeDoor = es->createInitialized<db::Door>();
    officeDoor->setName(QStringLiteral("Office"));
    officeDoor->save();
    for (auto name : {"Workers", "Visitors"}) {
        auto group = es->createInitialized<db::AccessGroup>();
        group->setName(QString::fromLatin1(name));
        group->save();
        groups << group;
    }
    // The codes 11 and 15 are what tests look categories up by.
    for (auto const& c : {qMakePair(QStringLiteral("Pizzafutar"), 11), qMakePair(QStringLiteral("Nav Ellenor"), 15)}) {
        auto category = es->createInitialized<db::Selvaran_VisitorReasonCategory>();
        category->setName(c.first);
        category->setCode(c.second);
        category->save();
    }
    // The configuration's access group starts as groups[0], the combo's expected current item at
    // load.
    auto config = bed->configureClientCertificate();
    config->setAccessGroup(groups[0]);
    config->save();

    // A privilege is keyed by the type of the page interface it guards.
    const common::Privilege usersPage(typeid(common::IUsersAndDepartmentsPage));
    const common::Privilege eventList(typeid(common::IEventListPage));
    addAdministrator(es, QStringLiteral("admin"),
                     {{usersPage, db::AdminPrivilegeAccessLevel::Write}, {eventList, db::AdminPrivilegeAccessLevel::Write}});
    readerGroupId = addAdministrator(es, QStringLiteral("reader"), {{usersPage, db::AdminPrivilegeAccessLevel::Read}});
    addAdministrator(es, QStringLiteral("clerk"),
                     {{usersPage, db::AdminPrivilegeAccessLevel::Write}, {eventList, db::AdminPrivilegeAccessLevel::Read}});

    // The client's wiring: the host lends its services through its main injector, the
    // plug-in's modules bind the service and its local proxy, the plug-in registers
    // its authorizators and its dialog factory.
    registrar = std::make_shared<common::AuthorizatorRegistrar>(es);
    common::MainInjector::Services services;
    services.environment = bed->env;
    services.authorizatorRegistrar = registrar;
    services.entityCacheService = std::make_shared<common::EntityCacheService>(es);
    common::MainInjector::publish(common::MainInjector::create(services));
    plugin = std::make_shared<plugins::SelvaranPlugin>();
    plugin->setAuthorizators(registrar);

    // All four providers bind into this one table; the injector has no parent and a singleton
    // scope, so each interface resolves to one instance for the fixture's life.
    auto table = std::make_shared<ioc::Injector::BindingTable>(std::make_shared<ioc::internal::NullLockFactory>());
    ioc::Binder binder(*table);
    backend::selvaran_plugin::ServiceProvider()(binder);
    backend::selvaran_plugin::ForeignServiceProvider()(binder);
    local::selvaran_plugin::ProxyModuleProvider()(binder);
    local::selvaran_plugin::ForeignModuleProvider()(binder);
    injector = ioc::Injector::create<ioc::SingletonScope>(nullptr, table);
    // TearDown sets this back to null; a later fixture relies on that to start clean.
    client::InjectorHelper::getInstance({})->setInjector(injector);
    plugin->registerUIComponents();

    // Cast to the concrete service so its invoker can be reached; if the binding yields another
    // type, the ASSERT ends SetUp and the test body is skipped.
    service = std::dynamic_pointer_cast<backend::SelvaranAPIService>(injector->get<common::ISelvaranAPIService>());
    ASSERT_TRUE(service);
    service->getInvoker()->setRequestTimeout(10000);
    // Settling after initialisation lets the services' asynchronous start-up finish before the
    // first dialog loads.
    bed->env->lifecycleService->initializeServices();
    bed->settle();
    signInAs(QStringLiteral("admin"));
}

void ConfigurationDialogFixture::TearDown()
{
    // Pending events and tasks are run first so nothing still in flight opens a box after the
    // sweep; the boxes still open are then closed and their closing delivered.
    QApplication::processEvents();
    bed->settle();
    for (auto widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(widget))
            widget->close();
    QApplication::processEvents();
    // Global state is cleared before the objects it refers to are released; clearing
    // dialogBindings lets the next SetUp register the plug-in's factory afresh.
    client::IClientSession::setCurrent(nullptr);
    local::LocalServiceBase::signOut();
    client::InjectorHelper::getInstance({})->setInjector(nullptr);
    common::MainInjector::publish(nullptr);
    client::UIFactory::dialogBindings.clear();
    service.reset();
    injector.reset();
    // The simulator is stopped only after the service and injector are gone, and the bed settles
    // once more so tasks failing on the stop end before it is destroyed.
    if (simulator)
        simulator->stop();
    bed->settle();
    bed.reset();
}

void ConfigurationDialogFixture::signInAs(QString const& userName)
{
    // Both sides must change together: the local proxy acts as the signed-in user, while the
    // client session decides what the dialog offers; tests switch users in mid-dialog this way.
    local::LocalServiceBase::signIn(userName);
    client::IClientSession::setCurrent(std::make_shared<client::ClientSession>(bed->env->entityService, userName));
}

std::unique_ptr<client::SelvaranConfigurationDialog> ConfigurationDialogFixture::open()
{
    // The factory is given an empty tuple as its arguments; other argument kinds make it throw
    // bad_any_cast.
    std::unique_ptr<common::IDialogBase> made(client::UIFactory::createDialog(
        typeid(common::ISelvaranConfigurationDialog), vexo::any(std::tuple<>())));
    // made keeps ownership until the cast has succeeded, so on failure the object is deleted by
    // made; after release only dialog owns it.
    std::unique_ptr<client::SelvaranConfigurationDialog> dialog(
        dynamic_cast<client::SelvaranConfigurationDialog*>(made.get()));
    if (!dialog) {
        ADD_FAILURE() << "the factory did not make the configuration dialog";
        return nullptr;
    }
    made.release();
    // A dialog that fails to initialise is deleted here and the caller gets null.
    if (!dialog->initialize())
        return nullptr;
    dialog->show();
    // Processing events once lets showing and the first layout happen before the test touches
    // widgets.
    QApplication::processEvents();
    return dialog;
}

std::shared_ptr<db::Selvaran_HFE> ConfigurationDialogFixture::storedHfe(int id)
{
    return bed->env->entityService->getById<db::Selvaran_HFE>(id);
}

std::shared_ptr<db::Door> ConfigurationDialogFixture::storedDoor(int id)
{
    return bed->env->entityService->getById<db::Door>(id);
}

std::shared_ptr<db::Selvaran_Config> ConfigurationDialogFixture::storedConfig()
{
    auto all = bed->env->entityService->getAll<db::Selvaran_Config>();
    // Null when no configuration entity is stored, otherwise the first one returned.
    return all.isEmpty() ? nullptr : all.first();
}

QList<int> ConfigurationDialogFixture::storedDoorIdsOf(int hfeId)
{
    // An unknown HFE id gives an empty list; sorting makes comparisons independent of the order
    // the relation returns its doors.
    QList<int> ids;
    if (auto hfe = storedHfe(hfeId))
        for (auto const& door : hfe->getDoors<false>())
            ids << door->getId();
    std::sort(ids.begin(), ids.end());
    return ids;
}

QList<std::shared_ptr<db::Selvaran_VisitorReasonCategory>> ConfigurationDialogFixture::storedCategories()
{
    return bed->env->entityService->getAll<db::Selvaran_VisitorReasonCategory>();
}

int ConfigurationDialogFixture::hfeCount()
{
    return bed->env->entityService->getAll<db::Selvaran_HFE>().size();
}

} // namespace testing
} // namespace vantor
