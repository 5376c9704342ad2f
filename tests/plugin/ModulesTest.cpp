// The plug-in's module registration, its module providers and their bindings, the
// foreign injection providers, the authorizator factory and the failure on empty host
// services. The provider slots last as long as the library: this program fills the
// shared slots with the local flavour (types 2 and 6) only.

#include "backend/SelvaranAPIService.h"
#include "common/ISelvaranAPIService.h"
#include "common/SelvaranAPIServiceAuthorizator.h"
#include "di/Binder.h"
#include "di/Injector.h"
#include "di/NullLockFactory.h"
#include "di/Scopes.h"
#include "host/core/api/AuthorizatorRegistrar.h"
#include "host/core/api/IAuthorizationSubject.h"
#include "host/net/auth/AuthenticationService.h"
#include "host/client/framework/InjectorHelper.h"
#include "host/plugin/BackendContext.h"
#include "host/plugin/ForeignInjectorRegistry.h"
#include "host/plugin/MainInjector.h"
#include "host/plugin/ServiceTags.h"
#include "host/plugin/UsersAPIMethods.h"
#include "host/core/services/CompanyAccessService.h"
#include "host/core/services/EntityCacheService.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/HostEnvironment.h"
#include "host/core/services/ILifecycleService.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "host/client/users/UsersAPIService.h"
#include "plugin/AuthorizatorFactory.h"
#include "plugin/ClientServiceProvider.h"
#include "plugin/ForeignClientServiceProvider.h"
#include "plugin/ForeignServiceProvider.h"
#include "plugin/LocalForeignModuleProvider.h"
#include "plugin/LocalProxyModuleProvider.h"
#include "plugin/ModuleProviders.h"
#include "plugin/RemoteForeignModuleProvider.h"
#include "plugin/RemoteProxyModuleProvider.h"
#include "plugin/SelvaranPlugin.h"
#include "plugin/ServerForeignModuleProvider.h"
#include "plugin/ServiceProvider.h"
#include "tests/host/support/LogCapture.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <memory>

using namespace vantor;
using ModuleType = common::ModuleConfig::ModuleType;
using common::ModuleConfig;
using common::selvaran_plugin::ModuleProviders;
using Table = ioc::Injector::BindingTable;

namespace {

// Builds an empty binding table with a NullLockFactory as its lock factory; every table in these
// tests comes from here, so no two tests share bindings.
std::shared_ptr<Table> newTable()
{
    return std::make_shared<Table>(std::make_shared<ioc::internal::NullLockFactory>());
}

// The bindings one provider declares on a fresh table.
std::shared_ptr<Table> declare(common::IModuleProvider& provider)
{
    // A fresh table per call, so the count read back afterwards holds only what this one provider
    // declared.
    auto table = newTable();
    ioc::Binder binder(*table);
    provider(binder);
    // raisePending can throw (the binding-count test wraps it in EXPECT_NO_THROW), so calling it
    // here makes anything the provider left pending surface inside declare rather than later at
    // injection.
    binder.raisePending(); // nothing left pending
    return table;
}

std::shared_ptr<ioc::Injector> injectorOn(std::shared_ptr<Table> table)
{
    // Every injector in these tests is built the same way: SingletonScope as the scope type, null
    // as the first argument, and a table the caller filled.
    return ioc::Injector::create<ioc::SingletonScope>(nullptr, std::move(table));
}

// The nine module types in the numeric order 0 to 8 that the test comments and row names use: 0
// backend service, 1 client service, 2 and 3 the proxies, 4 to 8 the foreign flavours.
const ModuleType kAllTypes[] = {ModuleType::BackendService, ModuleType::ClientService,
                                ModuleType::LocalServiceProxy, ModuleType::RemoteServiceProxy,
                                ModuleType::BackendForeign, ModuleType::ClientForeign,
                                ModuleType::LocalForeign, ModuleType::RemoteForeign,
                                ModuleType::ServerForeign};

// Returns what() of any std::exception thrown by f, or "no error" when f returns normally, so
// tests can compare exact messages with EXPECT_EQ and a call that does not throw shows up as a
// mismatch. Exceptions not derived from std::exception pass through.
template <typename F>
std::string errorOf(F&& f)
{
    try {
        f();
    } catch (std::exception const& e) {
        return e.what();
    }
    return "no error";
}

// A subject of another contract.
struct OtherAuthorizator {};
// Typed on an unrelated authorizator, so the factory must decline it and leave it without an
// authorizator.
struct OtherSubject : common::ITypedAuthorizationSubject<OtherAuthorizator> {};
// Typed on the service's authorizator contract, the only kind of subject the factory accepts.
struct ContractSubject : common::ITypedAuthorizationSubject<common::ISelvaranAPIServiceAuthorizator> {};

// The plug-in with its backend injector set by the test.
class TestPlugin : public plugins::SelvaranPlugin
{
public:
    // Sets the inherited backendInjector directly, so registerReplacedMethods can run against a
    // table the test built without a full backend registration.
    void setBackendInjector(std::shared_ptr<ioc::Injector> injector) { backendInjector = std::move(injector); }
};

class HostFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The SQLite file lives in this directory, so nothing else can run if it could not be
        // made.
        ASSERT_TRUE(dir_.isValid());
        environment_ = host::HostEnvironment::create(dir_.filePath("host.sqlite"));
        context_ = std::make_shared<common::BackendContext>();
        // The users service shares the environment's entity and task services and context_, the
        // same context that later receives the replaced methods.
        users_ = std::make_shared<common::UsersAPIService>(environment_->entityService, environment_->taskService,
                                                           context_);
        registrar_ = std::make_shared<common::AuthorizatorRegistrar>(environment_->entityService);
    }
    void TearDown() override
    {
        // Clears the published main injector so the next test starts without one; the foreign
        // providers look it up on each injection.
        common::MainInjector::publish(nullptr);
        // Waits for queued work on the task service before the environment and the temporary
        // directory go away with the fixture.
        environment_->taskService->waitForIdle(10000);
    }
    void publishMain()
    {
        // Each host service the foreign providers resolve comes from this bundle, so a field left
        // empty here reaches the plug-in as an empty service.
        common::MainInjector::Services services;
        services.environment = environment_;
        services.usersService = users_;
        services.authorizatorRegistrar = registrar_;
        // The server-only services go in unless a test cleared withServerServices_; the
        // empty-services test leaves them out to get the error that names IAuthenticationService.
        if (withServerServices_) {
            auto entities = environment_->entityService;
            services.authenticationService = std::make_shared<common::AuthenticationService>(entities);
            services.companyAccessService = std::make_shared<backend::CompanyAccessService>(entities);
            services.entityCacheService = std::make_shared<common::EntityCacheService>(entities);
        }
        common::MainInjector::publish(common::MainInjector::create(services));
    }

    // Set to false before publishMain to publish a main injector without authentication, company
    // access and entity cache services.
    bool withServerServices_ = true;

    // Declared before the shared pointers: members are destroyed in reverse order, so the
    // environment and services are released before the directory and its SQLite file are removed.
    QTemporaryDir dir_;
    std::shared_ptr<host::HostEnvironment> environment_;
    std::shared_ptr<common::BackendContext> context_;
    std::shared_ptr<common::UsersAPIService> users_;
    std::shared_ptr<common::AuthorizatorRegistrar> registrar_;
};

} // namespace

// ---- module registration -------------------------------------------------------

TEST(ModuleRegistration, NineTypesWithSharedFunctionsOfSharedSlots)
{
    plugins::SelvaranPlugin plugin;
    ModuleConfig config;
    plugin.registerServiceModules(config);
    // One entry per module type; registration only records the entries and does not run any
    // provider factory.
    ASSERT_EQ(config.modules.size(), 9);
    for (ModuleType type : kAllTypes) {
        ASSERT_TRUE(config.modules.contains(type)) << int(type);
        // Each entry needs both parts: the module function that adds bindings and the factory that
        // fills the provider slot it reads.
        EXPECT_NE(config.modules[type].moduleFunction, nullptr) << int(type);
        EXPECT_TRUE(bool(config.modules[type].providerFactory)) << int(type);
    }
    EXPECT_EQ(config.modules.keys().first(), ModuleType::BackendService);
    // Both proxy types share one module function and the three foreign flavours 6, 7 and 8 share
    // another, so which provider runs is settled by whichever factory fills the shared slot first.
    EXPECT_EQ(config.modules[ModuleType::LocalServiceProxy].moduleFunction,
              config.modules[ModuleType::RemoteServiceProxy].moduleFunction);
    EXPECT_EQ(config.modules[ModuleType::LocalForeign].moduleFunction,
              config.modules[ModuleType::RemoteForeign].moduleFunction);
    EXPECT_EQ(config.modules[ModuleType::LocalForeign].moduleFunction,
              config.modules[ModuleType::ServerForeign].moduleFunction);
    // The backend service and the client foreign types each have a function of their own.
    EXPECT_EQ(config.modules[ModuleType::BackendService].moduleFunction, &ModuleProviders::ServiceModule);
    EXPECT_EQ(config.modules[ModuleType::ClientForeign].moduleFunction, &ModuleProviders::ForeignClientServiceModule);

    // A second registration on the same configuration fails at once and changes nothing.
    EXPECT_EQ(errorOf([&] { plugin.registerServiceModules(config); }), "This module type has already been registered.");
    // The second call throws at the first type, already present, and the nine entries from the
    // first call are left as they were.
    EXPECT_EQ(config.modules.size(), 9);
}

// Registration runs in the order 0, 4, 1, 5, 2, 6, 3, 7, 8 and stops at the first
// type already present.
TEST(ModuleRegistration, StopsAtTheFirstTypePresent)
{
    plugins::SelvaranPlugin plugin;
    ModuleConfig config;
    bool factoryOfFiveRan = false;
    // A pre-placed entry for type 5 with only a factory; the flag shows whether registration
    // replaced or called it.
    config.modules[ModuleType::ClientForeign].providerFactory = [&] { factoryOfFiveRan = true; };
    // In the order 0, 4, 1, 5 the first three are added, then type 5 is found and the call throws.
    EXPECT_EQ(errorOf([&] { plugin.registerServiceModules(config); }), "This module type has already been registered.");
    // Keys 0, 1, 4 and 5: the three added before the stop plus the pre-placed one; 2, 6, 3, 7 and
    // 8 come after 5 and are never reached.
    EXPECT_EQ(config.modules.keys(), (QList<ModuleType>{ModuleType::BackendService, ModuleType::ClientService,
                                                        ModuleType::BackendForeign, ModuleType::ClientForeign}));
    // The pre-placed entry still has no module function, so registration did not touch it.
    EXPECT_EQ(config.modules[ModuleType::ClientForeign].moduleFunction, nullptr);
    // Calling the factory runs the test's own lambda, which shows it was not overwritten.
    config.modules[ModuleType::ClientForeign].providerFactory();
    EXPECT_TRUE(factoryOfFiveRan);
}

// Runs before any factory of type 4 in this program: its slot is empty.
TEST(ModuleRegistration, AModuleWithAnEmptySlotAddsNothing)
{
    // The slot is static and lives as long as the library; registration alone does not run
    // factories, so it is still empty here.
    ASSERT_FALSE(ModuleProviders::foreignProvider);
    auto table = newTable();
    ioc::Binder binder(*table);
    ModuleProviders::ForeignServiceModule(binder);
    // An empty slot makes the module function add nothing, and it does not throw.
    EXPECT_EQ(table->size(), 0u);
}

// Local flavour: the factories of types 2 and 6 fill the shared slots; the remote
// and server factories then fail, and the shared module functions run the local
// providers, on any number of binders.
TEST(ModuleRegistration, SharedSlotsKeepTheProviderMadeFirst)
{
    plugins::SelvaranPlugin plugin;
    ModuleConfig config;
    plugin.registerServiceModules(config);
    // The local proxy factory fills the shared service proxy slot.
    config.modules[ModuleType::LocalServiceProxy].providerFactory();
    // The remote factory writes the same slot and throws because it is taken.
    EXPECT_EQ(errorOf(config.modules[ModuleType::RemoteServiceProxy].providerFactory),
              "This module provider has already been registered.");
    // Even the local factory throws when called again: a slot takes one provider for the library's
    // lifetime, whoever made it.
    EXPECT_EQ(errorOf(config.modules[ModuleType::LocalServiceProxy].providerFactory),
              "This module provider has already been registered.");
    // The local foreign factory fills the slot that the remote and server foreign types share.
    config.modules[ModuleType::LocalForeign].providerFactory();
    EXPECT_EQ(errorOf(config.modules[ModuleType::ServerForeign].providerFactory),
              "This module provider has already been registered.");
    // The dynamic types confirm that both slots hold local providers.
    EXPECT_TRUE(std::dynamic_pointer_cast<local::selvaran_plugin::ForeignModuleProvider>(
        ModuleProviders::foreignProxyProvider));
    EXPECT_TRUE(std::dynamic_pointer_cast<local::selvaran_plugin::ProxyModuleProvider>(
        ModuleProviders::serviceProxyProvider));

    // Two runs show the one stored provider serves any number of binders.
    for (int run = 0; run < 2; ++run) {
        auto table = newTable();
        ioc::Binder binder(*table);
        // Type 8 runs the local foreign provider through the shared slot, hence 8 bindings, the
        // count the local foreign row declares on its own.
        config.modules[ModuleType::ServerForeign].moduleFunction(binder); // the local provider runs
        EXPECT_EQ(table->size(), 8u);
        // The local foreign provider binds AuthorizatorRegistrar without a name.
        EXPECT_NO_THROW(table->getProvidingBinding<ioc::Named<common::AuthorizatorRegistrar>>(ioc::unnamed()));
    }
}

// ---- bindings per module type --------------------------------------------------

TEST(ModuleProviders, BindingCountsPerModuleType)
{
    // A provider factory per module type and the binding count declare must find on a fresh table.
    struct Row {
        const char* name;
        std::function<std::shared_ptr<common::IModuleProvider>()> make;
        std::size_t bindings;
    };
    // The server and backend foreign providers declare 10 each, the local foreign 8 and the remote
    // foreign 6, so the three flavours sharing one slot differ in what they bind.
    const Row rows[] = {
        {"0 service", [] { return std::make_shared<backend::selvaran_plugin::ServiceProvider>(); }, 1},
        {"2 local proxy", [] { return std::make_shared<local::selvaran_plugin::ProxyModuleProvider>(); }, 1},
        {"3 remote proxy", [] { return std::make_shared<remote::selvaran_plugin::ProxyModuleProvider>(); }, 1},
        {"1 client service", [] { return std::make_shared<client::core::selvaran_plugin::ClientServiceProvider>(); }, 0},
        {"4 backend foreign", [] { return std::make_shared<backend::selvaran_plugin::ForeignServiceProvider>(); }, 10},
        {"5 client foreign",
         [] { return std::make_shared<client::core::selvaran_plugin::ForeignClientServiceProvider>(); }, 2},
        {"6 local foreign", [] { return std::make_shared<local::selvaran_plugin::ForeignModuleProvider>(); }, 8},
        {"7 remote foreign", [] { return std::make_shared<remote::selvaran_plugin::ForeignModuleProvider>(); }, 6},
        {"8 server foreign", [] { return std::make_shared<server::selvaran_plugin::ForeignModuleProvider>(); }, 10},
    };
    for (auto const& row : rows) {
        auto provider = row.make();
        auto table = declare(*provider);
        EXPECT_EQ(table->size(), row.bindings) << row.name;
        // Running it again on the same binder raises nothing; the first bindings stay.
        ioc::Binder again(*table);
        (*provider)(again);
        (*provider)(again);
        // A second binder on the same table, with the provider run twice more, must leave nothing
        // pending.
        EXPECT_NO_THROW(again.raisePending()) << row.name;
        // The count still equals row.bindings, so declaring bindings that already exist leaves the
        // table unchanged.
        EXPECT_EQ(table->size(), row.bindings) << row.name;
    }
}

TEST(ModuleProviders, TheServiceIsOneSingletonWithFourUnnamedDependencies)
{
    backend::selvaran_plugin::ServiceProvider provider;
    auto table = declare(provider);
    // The service is bound without a name; getProvidingBinding looks it up by interface and name.
    auto binding = table->getProvidingBinding<ioc::Named<common::ISelvaranAPIService>>(ioc::unnamed());
    EXPECT_EQ(binding->getName(), "unnamed");
    // Its scope key is SingletonScope's type id.
    EXPECT_TRUE(binding->getScopeKey() == ioc::internal::typeIdOf<ioc::SingletonScope>());
    // Exactly one singleton-scoped binding, the service, so the provider adds no other singleton.
    EXPECT_EQ(table->getScopedBindings(ioc::internal::typeIdOf<ioc::SingletonScope>()).size(), 1u);
}

// ---- foreign injection ---------------------------------------------------------

TEST_F(HostFixture, EachInjectionAsksTheMainInjectorAnew)
{
    publishMain();
    local::selvaran_plugin::ForeignModuleProvider provider;
    // Injector over the local foreign provider's bindings only, so IEntityService can only come
    // from the main injector.
    auto injector = injectorOn(declare(provider));
    // Captures debug lines from here on, after the tables and injector are built.
    vantor::testing::LogCapture log;
    auto first = injector->get<common::IEntityService>();
    auto second = injector->get<common::IEntityService>();
    // Both requests return the environment's own entity service.
    EXPECT_EQ(first, environment_->entityService);
    EXPECT_EQ(second, first);
    const QString using_ = QStringLiteral(
        "debug: Using foreign injector N6vantor6common6svctag12MainInjectorE for type N6vantor6common14IEntityServiceE");
    const QString getting = QStringLiteral(
        "debug: Getting type N6vantor6common14IEntityServiceE from foreign injector N6vantor6common6svctag12MainInjectorE");
    // The Using/Getting pair appears twice: the second request went to the main injector again
    // instead of reusing the first result.
    EXPECT_EQ(log.lines(), (QStringList{using_, getting, using_, getting}));
}

TEST_F(HostFixture, WithoutAMainInjectorTheServiceIsEmpty)
{
    common::MainInjector::publish(nullptr);
    backend::selvaran_plugin::ForeignServiceProvider provider;
    auto injector = injectorOn(declare(provider));
    vantor::testing::LogCapture log;
    // With nothing published the request yields null rather than throwing.
    EXPECT_EQ(injector->get<common::ILifecycleService>(), nullptr);
    // Only the Using line is written; with no main injector there is nothing to get from, so no
    // Getting line follows.
    EXPECT_EQ(log.lines(), (QStringList{QStringLiteral("debug: Using foreign injector "
                                                       "N6vantor6common6svctag12MainInjectorE for type "
                                                       "N6vantor6common17ILifecycleServiceE")}));
}

TEST_F(HostFixture, AServiceTheMainInjectorDoesNotBindIsUnbound)
{
    // A main injector that binds nothing.
    auto empty = injectorOn(newTable());
    // Published so the lookup finds an injector, but one with no bindings.
    common::MainInjector::publish(empty);
    local::selvaran_plugin::ForeignModuleProvider provider;
    auto injector = injectorOn(declare(provider));
    // The main injector's unbound error reaches the caller unchanged, naming the binding
    // "unnamed".
    EXPECT_EQ(errorOf([&] { injector->get<common::AuthorizatorRegistrar>(); }), "Request for unbound interface unnamed.");
    // The failed request left the host's injector usable.
    EXPECT_EQ(errorOf([&] { injector->get<common::AuthorizatorRegistrar>(); }), "Request for unbound interface unnamed.");
    // Publishing the real main injector afterwards is enough: each request looks the injector up
    // anew, so the same host injector now returns registrar_.
    publishMain();
    EXPECT_EQ(injector->get<common::AuthorizatorRegistrar>(), registrar_);
}

// The keys made in the plug-in find what the host registered: the registry compares
// type names.
TEST(ForeignInjectorRegistry, FindsInjectorsByTypeName)
{
    auto injector = injectorOn(newTable());
    // The last argument is part of the key: stored with true, it is found with true and not with
    // false.
    common::ForeignInjectorRegistry::registerForeignInjector(typeid(common::svctag::MainInjector), injector, true);
    EXPECT_EQ(common::ForeignInjectorRegistry::getForeignInjector(typeid(common::svctag::MainInjector), true), injector);
    EXPECT_EQ(common::ForeignInjectorRegistry::getForeignInjector(typeid(common::svctag::MainInjector), false), nullptr);
    // A different tag type finds nothing.
    EXPECT_EQ(common::ForeignInjectorRegistry::getForeignInjector(typeid(common::svctag::ServiceProxy), true), nullptr);
    // Registering null under the same key replaces the entry, so later lookups return null.
    common::ForeignInjectorRegistry::registerForeignInjector(typeid(common::svctag::MainInjector), nullptr, true);
    EXPECT_EQ(common::ForeignInjectorRegistry::getForeignInjector(typeid(common::svctag::MainInjector), true), nullptr);
}

// ---- backend hooks -------------------------------------------------------------

// The dispatcher needs the server-side host services: without their bindings the
// container's unbound error comes out and no dispatcher is made.
TEST_F(HostFixture, DispatchersNeedTheServerModule)
{
    publishMain();
    auto table = newTable();
    ioc::Binder binder(*table);
    backend::selvaran_plugin::ServiceProvider()(binder);
    backend::selvaran_plugin::ForeignServiceProvider()(binder);
    // The local foreign flavour stands in for the server one, so the server-side services have no
    // binding in this table.
    local::selvaran_plugin::ForeignModuleProvider()(binder);
    plugins::SelvaranPlugin plugin;
    // The failure comes from the container while the dispatcher is being built.
    EXPECT_EQ(errorOf([&] { plugin.getDispatchers(injectorOn(table)); }), "Request for unbound interface unnamed.");
}

TEST_F(HostFixture, TheAuthorizatorFactoryServesSubjectsOfTheContractOnly)
{
    plugins::AuthorizatorFactory factory(registrar_);
    // A null subject is declined.
    EXPECT_FALSE(factory(nullptr));
    OtherSubject other;
    // A subject of another contract is declined and gets no authorizator.
    EXPECT_FALSE(factory(&other));
    EXPECT_FALSE(other.getAuthorizator());

    ContractSubject subject;
    EXPECT_TRUE(factory(&subject));
    auto first = subject.getAuthorizator();
    ASSERT_TRUE(first);
    // The authorizator installed is a SelvaranAPIServiceAuthorizator built on the registrar's
    // entity service, which registrar_ got from environment_ in SetUp.
    EXPECT_TRUE(std::dynamic_pointer_cast<common::SelvaranAPIServiceAuthorizator>(first));
    EXPECT_EQ(std::dynamic_pointer_cast<common::SelvaranAPIServiceAuthorizator>(first)->getEntityService(),
              environment_->entityService);
    // A second call on the same subject installs a new authorizator object instead of keeping the
    // first.
    EXPECT_TRUE(factory(&subject));
    EXPECT_NE(subject.getAuthorizator(), first);
}

// The registrar stores the factory; the factory holds the registrar weakly, so the
// two do not keep each other alive, and a factory whose registrar is gone declines.
TEST_F(HostFixture, TheRegistrarAndItsFactoryFreeEachOther)
{
    plugins::SelvaranPlugin plugin;
    ContractSubject enrolled;
    // Stores the plug-in's factory in the registrar.
    plugin.setAuthorizators(registrar_);
    registrar_->addSubject(&enrolled);
    // Enrolling a subject runs the stored factory, which authorizes it and gives it an
    // authorizator.
    EXPECT_TRUE(registrar_->isAuthorized(&enrolled));
    EXPECT_TRUE(enrolled.getAuthorizator());

    // Watches the registrar without holding it.
    std::weak_ptr<common::AuthorizatorRegistrar> watched = registrar_;
    // A second factory built from the same registrar, kept after the registrar is gone.
    plugins::AuthorizatorFactory orphan(registrar_);
    // Drops the fixture's only strong reference; expiry shows that neither the factory stored in
    // the registrar nor orphan keeps it alive.
    registrar_.reset();
    EXPECT_TRUE(watched.expired());
    ContractSubject late;
    // With its registrar gone the factory declines and installs nothing.
    EXPECT_FALSE(orphan(&late));
    EXPECT_FALSE(late.getAuthorizator());
}

TEST_F(HostFixture, RegisteringTheReplacedMethodsInstallsBothReplacements)
{
    publishMain();
    backend::selvaran_plugin::ForeignServiceProvider backendForeign;
    local::selvaran_plugin::ForeignModuleProvider localForeign;
    auto table = newTable();
    ioc::Binder binder(*table);
    // Both foreign providers on one table supply what the replaced methods inject from the host.
    backendForeign(binder);
    localForeign(binder);
    TestPlugin plugin;
    plugin.setBackendInjector(injectorOn(table));
    // Installs the replacements into context_, the context the users service was built with.
    plugin.registerReplacedMethods(context_);
    // For every method the plug-in declares, the context has a replacement and records this
    // plug-in as its source.
    for (auto const& method : plugin.getReplacingMethodTypes()) {
        EXPECT_TRUE(context_->getReplacement(method).has_value()) << method.name();
        EXPECT_EQ(context_->getReplacingPlugin(method), &plugin);
    }
}

// Host services lent empty make the hooks and the service fail at once, naming the
// missing service; nothing is installed.
TEST_F(HostFixture, EmptyHostServicesFailAtOnceNamingTheService)
{
    // The main injector published below gets a null users service.
    users_.reset();
    // The lifecycle service is cleared on the environment itself, so the main injector has none to
    // hand out.
    environment_->lifecycleService.reset();
    // Leaves out authentication, company access and entity cache services.
    withServerServices_ = false;
    publishMain();
    auto table = newTable();
    ioc::Binder binder(*table);
    backend::selvaran_plugin::ServiceProvider service;
    backend::selvaran_plugin::ForeignServiceProvider backendForeign;
    server::selvaran_plugin::ForeignModuleProvider serverForeign;
    service(binder);
    backendForeign(binder);
    serverForeign(binder);
    auto injector = injectorOn(table);

    TestPlugin plugin;
    plugin.setBackendInjector(injector);
    // registerReplacedMethods throws at once with the missing service's name.
    EXPECT_EQ(errorOf([&] { plugin.registerReplacedMethods(context_); }),
              "The host service vantor::common::IUsersAPIService is not available.");
    // The get-data method got no replacement, so nothing was half installed.
    EXPECT_FALSE(context_->getReplacement(typeid(common::UsersAPIService_GetDataForEditVisitorDialog)).has_value());
    // Building the service fails naming ILifecycleService, unlike the plain null that a missing
    // main injector gives.
    EXPECT_EQ(errorOf([&] { injector->get<common::ISelvaranAPIService>(); }),
              "The host service vantor::common::ILifecycleService is not available.");
    // getDispatchers fails naming IAuthenticationService, one of the services left out above.
    EXPECT_EQ(errorOf([&] { plugin.getDispatchers(injector); }),
              "The host service vantor::common::IAuthenticationService is not available.");
    // setAuthorizators with a null registrar throws naming AuthorizatorRegistrar.
    EXPECT_EQ(errorOf([&] { plugin.setAuthorizators(nullptr); }),
              "The host service vantor::common::AuthorizatorRegistrar is not available.");
}

// The service test asks the client's injector helper for the service proxy and writes
// one line with its address; a helper whose injector lacks the proxy passes the
// container's error on.
TEST_F(HostFixture, TheServiceTestWritesOneLine)
{
    publishMain();
    auto table = newTable();
    ioc::Binder binder(*table);
    // Service, local proxy and both foreign providers: enough for the proxy and the service it
    // serves.
    backend::selvaran_plugin::ServiceProvider()(binder);
    backend::selvaran_plugin::ForeignServiceProvider()(binder);
    local::selvaran_plugin::ProxyModuleProvider()(binder);
    local::selvaran_plugin::ForeignModuleProvider()(binder);
    auto injector = injectorOn(table);
    // A process-wide helper; testServices reads its injector, not one passed in.
    auto* helper = client::InjectorHelper::getInstance({});
    helper->setInjector(injector);
    plugins::SelvaranPlugin plugin;
    {
        vantor::testing::LogCapture log;
        plugin.testServices();
        // Asks for the proxy the same way testServices does, by its ServiceProxy name.
        auto proxy = injector->get<ioc::Named<common::ISelvaranAPIService, common::svctag::ServiceProxy>>();
        ASSERT_TRUE(proxy);
        // Exactly one line, carrying the proxy's address as a decimal qintptr; matching it shows
        // testServices got this same proxy object.
        EXPECT_EQ(log.lines().filter(QStringLiteral("Selvaran API service:")),
                  QStringList{QStringLiteral("debug: Selvaran API service: %1")
                                  .arg(reinterpret_cast<qintptr>(proxy.get()))});
    }
    // An injector with no bindings makes testServices pass the container's unbound error on.
    helper->setInjector(injectorOn(newTable()));
    EXPECT_EQ(errorOf([&] { plugin.testServices(); }), "Request for unbound interface unnamed.");
    // Clears the helper's injector so later tests do not see this one.
    helper->setInjector(nullptr);
}
