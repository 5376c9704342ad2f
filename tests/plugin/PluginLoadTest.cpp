// A real load of the built plug-in with QPluginLoader, from a program that does not
// link it and knows it only through the host's interfaces: metadata, identity, the
// registries the load fills, unloading refused, and the backend registration (server
// flavour of the modules) against the host's services on a SQLite file.

#include <cereal/archives/json.hpp>
#include <cereal/types/polymorphic.hpp>

#include "di/Injector.h"
#include "host/core/api/AuthorizatorRegistrar.h"
#include "host/core/api/IAuthorizationSubject.h"
#include "host/net/auth/AuthenticationService.h"
#include "host/net/dispatcher/IDispatcher.h"
#include "host/core/entity/Entities.h"
#include "host/plugin/BackendContext.h"
#include "host/plugin/IBackendPlugin.h"
#include "host/plugin/IClientPlugin.h"
#include "host/plugin/MainInjector.h"
#include "host/plugin/PluginLoader.h"
#include "host/plugin/ServicePluginBase.h"
#include "host/plugin/UsersAPIMethods.h"
#include "host/net/server/PluginDispatchHandler.h"
#include "host/net/server/PluginHttpRequest.h"
#include "host/core/serialization/DTOSerializers.h"
#include "host/core/serialization/EnumSerializers.h"
#include "host/core/services/CompanyAccessService.h"
#include "host/core/services/DataSet.h"
#include "host/core/services/EntityCacheService.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/HostEnvironment.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "host/client/users/UsersAPIService.h"
#include "tests/host/support/LogCapture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QPluginLoader>
#include <QTemporaryDir>
#include <QTranslator>

#include <dlfcn.h>

#include <cstring>
#include <sstream>

namespace vantor {
namespace common {
// Forward-declared only; this program never needs the complete types.
class ISelvaranAPIService; // known to this program by name only
// Named only as the template argument of ContractSubject.
class ISelvaranAPIServiceAuthorizator;
} // namespace common
} // namespace vantor

using namespace vantor;
using vexo::serialization::DTOSerializers;
using vexo::serialization::EnumSerializers;

namespace {

// Loaded once, on the first call from whichever test runs first; later calls return the same
// result. A failed load is reported in that first test.
const common::PluginLoader::Loaded& loaded()
{
    static const common::PluginLoader::Loaded plugin = [] {
        QString error;
        auto result = common::PluginLoader::load(QStringLiteral(PLUGIN_PATH), &error);
        // The loader fills error when it returns no instance.
        EXPECT_TRUE(result.instance) << error.toStdString();
        return result;
    }();
    return plugin;
}

// Null if the instance is not a ServicePluginBase; tests assert on the result before using it.
common::ServicePluginBase* plugin()
{
    return qobject_cast<common::ServicePluginBase*>(loaded().instance);
}

void* libraryHandle()
{
    // RTLD_NOLOAD never loads the library; it returns a handle only when the library is already in
    // the process, otherwise null.
    return dlopen(PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
}

// Returns how many type names the map holds.
template <typename Map>
std::size_t keysOf(Map const& map)
{
    return map.size();
}

// Same contract as the plug-in's dispatcher, so the plug-in's authorizator factory accepts it.
struct ContractSubject : common::ITypedAuthorizationSubject<common::ISelvaranAPIServiceAuthorizator> {};

} // namespace

// Runs first: nothing of the plug-in is in this process yet.
TEST(PluginLoad, TheLoadRegistersAll216SharedTypes)
{
    // Before the first load the library is absent and all serializer maps are empty.
    ASSERT_EQ(libraryHandle(), nullptr);
    EXPECT_EQ(EnumSerializers::serializers.size() + DTOSerializers::serializers.size(), 0u);

    // This first call to loaded() performs the load.
    ASSERT_TRUE(loaded().instance);
    EXPECT_EQ(loaded().path, QStringLiteral(PLUGIN_PATH));
    // 47 enum types plus 169 DTO types make the 216 of the test name; each of the four maps per
    // kind holds the same count, so every type is registered in all four directions.
    EXPECT_EQ(keysOf(EnumSerializers::serializers), 47u);
    EXPECT_EQ(keysOf(EnumSerializers::deserializers), 47u);
    EXPECT_EQ(keysOf(EnumSerializers::qserializers), 47u);
    EXPECT_EQ(keysOf(EnumSerializers::qdeserializers), 47u);
    EXPECT_EQ(keysOf(DTOSerializers::serializers), 169u);
    EXPECT_EQ(keysOf(DTOSerializers::deserializers), 169u);
    EXPECT_EQ(keysOf(DTOSerializers::qserializers), 169u);
    EXPECT_EQ(keysOf(DTOSerializers::qdeserializers), 169u);
    // One key each from several namespaces, each present exactly once.
    for (const char* key : {"vantor::common::FilterEntityChanges", "vantor::common::LoginProvider",
                            "vantor::backend::SelvaranCardRead", "vantor::db::ActivityCodeArrayForCompany::Data",
                            "vantor::db::AssignmentRules"})
        EXPECT_EQ(DTOSerializers::qdeserializers.count(key), 1u) << key;
}

// The plug-in's archives use the process's one set of cereal polymorphic tables.
TEST(PluginLoad, CerealTablesAreSharedWithTheProcess)
{
    using Table = const void* (*)();
    // Each accessor is found by its symbol in the already loaded library and returns the address
    // of one cereal table.
    auto casters = reinterpret_cast<Table>(
        dlsym(libraryHandle(), "_ZN4vexo13serialization19RegistrationStartup11casterTableEv"));
    auto output = reinterpret_cast<Table>(
        dlsym(libraryHandle(), "_ZN4vexo13serialization19RegistrationStartup16outputBindingMapEv"));
    auto input = reinterpret_cast<Table>(
        dlsym(libraryHandle(), "_ZN4vexo13serialization19RegistrationStartup15inputBindingMapEv"));
    ASSERT_TRUE(casters && output && input);
    using namespace cereal::detail;
    // Equal addresses mean the plug-in's archives and this program's use the same table objects,
    // so polymorphic types registered by either side are visible to both.
    EXPECT_EQ(casters(), &StaticObject<PolymorphicCasters>::getInstance());
    EXPECT_EQ(output(), &StaticObject<OutputBindingMap<cereal::JSONOutputArchive>>::getInstance());
    EXPECT_EQ(input(), &StaticObject<InputBindingMap<cereal::JSONInputArchive>>::getInstance());
}

// The metadata block as Qt's meta-object compiler writes it for a plug-in declared with
// an identifier and no metadata file: the magic, format 0, this Qt's version bytes, then
// a CBOR map holding only the identifier and the class name.
TEST(PluginLoad, Metadata)
{
    QPluginLoader loader(QStringLiteral(PLUGIN_PATH));
    // The loader's metadata and PluginLoader's result agree on the identifier and class name.
    EXPECT_EQ(loader.metaData().value("IID").toString(), QStringLiteral("com.vantor.plugins.SelvaranPlugin"));
    EXPECT_EQ(loader.metaData().value("className").toString(), QStringLiteral("SelvaranPlugin"));
    EXPECT_EQ(loaded().iid, QStringLiteral("com.vantor.plugins.SelvaranPlugin"));
    EXPECT_EQ(loaded().className, QStringLiteral("SelvaranPlugin"));

    using Query = const unsigned char* (*)();
    // Reads the raw metadata block the library exports, without going through QPluginLoader.
    auto query = reinterpret_cast<Query>(dlsym(libraryHandle(), "qt_plugin_query_metadata"));
    ASSERT_TRUE(query);
    const unsigned char* data = query();
    // The first 12 bytes are the magic.
    EXPECT_EQ(std::memcmp(data, "QTMETADATA !", 12), 0);
    EXPECT_EQ(data[12], 0);
    EXPECT_EQ(data[13], QT_VERSION_MAJOR);
    EXPECT_EQ(data[14], QT_VERSION_MINOR);
    const std::string iid = "com.vantor.plugins.SelvaranPlugin";
    // The CBOR map starts at byte 16.
    const unsigned char* map = data + 16;
    // 0xbf opens a CBOR map of indefinite length, so a break byte must close it.
    EXPECT_EQ(map[0], 0xbf);
    EXPECT_EQ(map[1], 0x02);
    EXPECT_EQ(map[2], 0x78); // text string, one-byte length
    // One length byte follows the 0x78 header, so this layout holds only for identifiers up to 255
    // bytes.
    EXPECT_EQ(map[3], iid.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(map + 4), iid.size()), iid);
    // The next entry starts right after the identifier's text.
    const unsigned char* name = map + 4 + iid.size();
    EXPECT_EQ(name[0], 0x03);
    // CBOR text-string header 0x60 plus 14: lengths below 24 fit in the header byte itself.
    EXPECT_EQ(name[1], 0x60 + 14);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name + 2), 14), "SelvaranPlugin");
    // 2 header bytes plus 14 characters put 0xff, the CBOR break, at offset 16, so the map holds
    // these two entries only.
    EXPECT_EQ(name[16], 0xff);
}

TEST(PluginLoad, OneInstanceAnsweringTheHostsInterfaces)
{
    QObject* instance = loaded().instance;
    // A second loader for the same path returns the same object.
    QPluginLoader again(QStringLiteral(PLUGIN_PATH));
    EXPECT_EQ(again.instance(), instance);

    auto* service = qobject_cast<common::IServicePlugin*>(instance);
    auto* backendPart = qobject_cast<backend::IBackendPlugin*>(instance);
    auto* clientPart = qobject_cast<client::IClientPlugin*>(instance);
    ASSERT_TRUE(service && backendPart && clientPart);
    // qt_metacast answers both class names and interface identifiers, each returning the pointer
    // adjusted to that base.
    EXPECT_EQ(instance->qt_metacast("vantor::plugins::SelvaranPlugin"), static_cast<void*>(instance));
    EXPECT_EQ(instance->qt_metacast("backend::IBackendPlugin"), static_cast<void*>(backendPart));
    EXPECT_EQ(instance->qt_metacast("client::IClientPlugin"), static_cast<void*>(clientPart));
    EXPECT_EQ(instance->qt_metacast("com.vantor.plugins.IBackendPlugin"), static_cast<void*>(backendPart));
    EXPECT_EQ(instance->qt_metacast("com.vantor.plugins.IServicePlugin"), static_cast<void*>(service));
    EXPECT_EQ(instance->qt_metacast("com.vantor.plugins.IClientPlugin"), static_cast<void*>(clientPart));
    EXPECT_EQ(instance->qt_metacast("vantor::common::ServicePluginBase"), static_cast<void*>(plugin()));
    // A null name and an unknown class both give null.
    EXPECT_EQ(instance->qt_metacast(nullptr), nullptr);
    EXPECT_EQ(instance->qt_metacast("vantor::plugins::OtherPlugin"), nullptr);
    // methodCount minus methodOffset counts only the methods the plug-in's own meta-object adds:
    // exactly one.
    EXPECT_EQ(instance->metaObject()->methodCount() - instance->metaObject()->methodOffset(), 1);
}

TEST(PluginLoad, Identity)
{
    common::ServicePluginBase* p = plugin();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->getID(), QStringLiteral("selvaran"));
    EXPECT_EQ(p->getVersion(), QStringLiteral("1.5.12.8"));
    // The build number is the version followed by a '#' and a suffix.
    EXPECT_EQ(p->getBuildNumber(), QStringLiteral("1.5.12.8#87f6854c"));
    EXPECT_EQ(p->getDisplayName(), QStringLiteral("Selvaran plugin"));
    EXPECT_EQ(p->getDescription(), QStringLiteral("This plugin sends movement events to HFEs."));
    EXPECT_EQ(p->getTranslationContext(), QStringLiteral("vantor::plugins::SelvaranPlugin"));
    EXPECT_EQ(p->getFakeApiVersion(), QStringLiteral("1.5.11.1 - 'Thornvale'"));
    EXPECT_EQ(p->getCapabilities(), QSet<QString>{QStringLiteral("SELVARAN")});
    EXPECT_TRUE(p->getRequirements().isEmpty());
    EXPECT_TRUE(p->getSpecialPrivileges().isEmpty());
    // With no requirements, both an empty set and arbitrary names satisfy hasAllRequirements.
    EXPECT_TRUE(p->hasAllRequirements({}));
    EXPECT_TRUE(p->hasAllRequirements({QStringLiteral("ANYTHING"), QStringLiteral("ELSE")}));
    EXPECT_FALSE(p->isServerSideOnly());
    EXPECT_EQ(p->getInstallingServiceTypes().size(), 1);
    // Exactly two methods are replaced, the get and save of the visitor dialog data.
    EXPECT_EQ(p->getReplacingMethodTypes(),
              (QSet<std::type_index>{typeid(common::UsersAPIService_GetDataForEditVisitorDialog),
                                     typeid(common::UsersAPIService_SaveDataForEditVisitorDialog)}));
    auto* backendPart = qobject_cast<backend::IBackendPlugin*>(loaded().instance);
    EXPECT_TRUE(backendPart->getAcuFirmwareRequirements().isEmpty());
    EXPECT_TRUE(backendPart->getProvidedTerminalFirmwares().isEmpty());
}

TEST(PluginLoad, TranslationByLocale)
{
    common::ServicePluginBase* p = plugin();
    ASSERT_TRUE(p);
    const QString path = QStringLiteral(":/selvaran_plugin/hu.qm");
    // Every Hungarian locale, including hu_RO, maps to the same resource, so only the language is
    // checked, not the territory.
    for (const char* name : {"hu_HU", "hu", "hu_RO"})
        EXPECT_EQ(p->getTranslator(QLocale(QString::fromLatin1(name))), path) << name;
    // Other locales get an empty path, meaning no translator.
    for (const char* name : {"en_US", "de_DE", "C"})
        EXPECT_TRUE(p->getTranslator(QLocale(QString::fromLatin1(name))).isEmpty()) << name;

    QTranslator translator;
    // The path returned above must be loadable as a translation file.
    ASSERT_TRUE(translator.load(path));
    QCoreApplication::installTranslator(&translator);
    // Once the translator is installed, the display name and description come back translated, so
    // they are looked up on each call.
    EXPECT_EQ(p->getDisplayName(), QString::fromUtf8("Selvaran bővítmény"));
    EXPECT_EQ(p->getDescription(), QString::fromUtf8("Ez a plugin belépési adatokat küld HFE-knek."));
    QCoreApplication::removeTranslator(&translator);
    // After removal the English text returns.
    EXPECT_EQ(p->getDisplayName(), QStringLiteral("Selvaran plugin"));
}

// The host registers the plug-in's services in the server process; the plug-in's
// hooks take what they need from the host's main injector.
class BackendRegistration : public ::testing::Test
{
protected:
    // Runs once for all tests of the fixture; the state is static so every test sees the same
    // registration.
    static void SetUpTestSuite()
    {
        // Held by pointer so TearDownTestSuite can delete it last, after everything using the
        // SQLite file is released.
        dir_ = new QTemporaryDir;
        env_ = host::HostEnvironment::create(dir_->filePath("host.sqlite"));
        context_ = std::make_shared<common::BackendContext>();
        registrar_ = std::make_shared<common::AuthorizatorRegistrar>(env_->entityService);
        users_ = std::make_shared<common::UsersAPIService>(env_->entityService, env_->taskService, context_);
        common::MainInjector::Services services;
        services.environment = env_;
        services.usersService = users_;
        services.authorizatorRegistrar = registrar_;
        services.authenticationService = std::make_shared<common::AuthenticationService>(env_->entityService);
        services.companyAccessService = std::make_shared<backend::CompanyAccessService>(env_->entityService);
        services.entityCacheService = std::make_shared<common::EntityCacheService>(env_->entityService);
        // Published before registration, because the hooks take their services from the main
        // injector.
        common::MainInjector::publish(common::MainInjector::create(services));
        // Captures only the lines written during registration; lines_ keeps them for the tests
        // that check injections.
        vantor::testing::LogCapture log;
        registered_ = plugin()->registerBackendServices(context_, registrar_);
        lines_ = log.lines();
    }
    static void TearDownTestSuite()
    {
        // Release order: unregister, drop the injector and dispatchers, unpublish the main
        // injector, wait for queued tasks, release the services, then remove the directory.
        plugin()->unregisterBackendServices();
        registered_ = {};
        common::MainInjector::publish(nullptr);
        env_->taskService->waitForIdle(10000);
        users_.reset();
        registrar_.reset();
        context_.reset();
        env_.reset();
        delete dir_;
    }

    static QTemporaryDir* dir_;
    static std::shared_ptr<host::HostEnvironment> env_;
    static std::shared_ptr<common::BackendContext> context_;
    static std::shared_ptr<common::AuthorizatorRegistrar> registrar_;
    static std::shared_ptr<common::UsersAPIService> users_;
    static QPair<std::shared_ptr<ioc::Injector>, common::IServicePlugin::Dispatchers> registered_;
    static QStringList lines_;
};

// Out-of-class definitions of the static members declared in the fixture.
QTemporaryDir* BackendRegistration::dir_ = nullptr;
std::shared_ptr<host::HostEnvironment> BackendRegistration::env_;
std::shared_ptr<common::BackendContext> BackendRegistration::context_;
std::shared_ptr<common::AuthorizatorRegistrar> BackendRegistration::registrar_;
std::shared_ptr<common::UsersAPIService> BackendRegistration::users_;
QPair<std::shared_ptr<ioc::Injector>, common::IServicePlugin::Dispatchers> BackendRegistration::registered_;
QStringList BackendRegistration::lines_;

TEST_F(BackendRegistration, TheBackendInjectorIsTheOneTheHooksGet)
{
    // registerBackendServices returned an injector.
    ASSERT_TRUE(registered_.first);
    EXPECT_EQ(plugin()->getBackendInjector(), registered_.first);
}

// The replaced methods took their three services from the host, one foreign
// injection each, in this order.
TEST_F(BackendRegistration, ForeignInjectionLines)
{
    const QString tag = QStringLiteral("N6vantor6common6svctag12MainInjectorE");
    QStringList expected;
    // The three services the replaced methods take, in the order they are requested.
    for (const char* type : {"N4vexo6common16AsyncTaskServiceE", "N6vantor6common16IUsersAPIServiceE",
                             "N6vantor6common14IEntityServiceE"}) {
        expected << QStringLiteral("debug: Using foreign injector %1 for type %2").arg(tag, QLatin1String(type));
        expected << QStringLiteral("debug: Getting type %1 from foreign injector %2").arg(QLatin1String(type), tag);
    }
    QStringList foreign;
    for (auto const& line : lines_)
        if (line.contains(QStringLiteral("foreign injector")))
            foreign << line;
    // Only the first six foreign lines are compared; lines written later in registration are not
    // checked.
    EXPECT_EQ(foreign.mid(0, expected.size()), expected);
}

// One dispatcher, under the service's name; enrolled with the registrar it gets its
// authorizator from the plug-in's factory. Each call makes a new one.
TEST_F(BackendRegistration, Dispatchers)
{
    // Exactly one dispatcher, keyed by the service's name.
    ASSERT_EQ(registered_.second.keys(), QStringList{QStringLiteral("SelvaranAPIService")});
    auto dispatcher = registered_.second.value(QStringLiteral("SelvaranAPIService"));
    ASSERT_TRUE(dispatcher);
    // The dispatcher accepts a POST of getConfig.
    EXPECT_TRUE(dispatcher->canDispatch(QStringLiteral("POST"), QStringLiteral("getConfig")));
    // The dispatcher is itself an authorization subject of the service's contract.
    auto* subject = dynamic_cast<common::ITypedAuthorizationSubject<common::ISelvaranAPIServiceAuthorizator>*>(
        dispatcher.get());
    ASSERT_TRUE(subject);
    // It starts with no authorizator; one arrives only through enrollment.
    EXPECT_FALSE(subject->getAuthorizator());
    registrar_->addSubject(subject);
    EXPECT_TRUE(subject->getAuthorizator());
    // Removed again so the registrar keeps no entry for it after this test.
    registrar_->removeSubject(subject);

    // Asking again builds a new dispatcher rather than returning the registered one.
    auto again = plugin()->getDispatchers(registered_.first);
    ASSERT_EQ(again.size(), 1);
    EXPECT_NE(again.first(), dispatcher);
}

// Each loaded-by-backend call adds one worker-data route to the plug-in base's list.
TEST_F(BackendRegistration, LoadedByBackendAddsTheWorkerDataRoute)
{
    auto* backendPart = qobject_cast<backend::IBackendPlugin*>(loaded().instance);
    // Taken first because the count depends on how many times the hook has already run.
    const int before = plugin()->getPluginDispatchHandlers().size();
    backendPart->onLoadedByBackend();
    auto routes = plugin()->getPluginDispatchHandlers();
    ASSERT_EQ(routes.size(), before + 1);
    common::PluginHttpRequest request;
    request.verb = "POST";
    request.path = "/plugin/selvaran/hfe/SelvaranAPIService/WorkerDataProxy";
    // The new route matches the worker-data path for POST.
    EXPECT_TRUE(routes.last()->canRouteRequest(request));
    // Another path under the same service is not routed.
    request.path = "/plugin/selvaran/hfe/SelvaranAPIService/Other";
    EXPECT_FALSE(routes.last()->canRouteRequest(request));
    // A second call adds another, distinct handler; repeated calls are not merged.
    backendPart->onLoadedByBackend();
    EXPECT_EQ(plugin()->getPluginDispatchHandlers().size(), before + 2);
    EXPECT_NE(plugin()->getPluginDispatchHandlers().last(), routes.last());
}

TEST_F(BackendRegistration, TheAuthorizatorFactoryServesEnrolledSubjects)
{
    ContractSubject subject;
    // The factory that answers here was installed by registerBackendServices in the suite setup.
    registrar_->addSubject(&subject);
    EXPECT_TRUE(registrar_->isAuthorized(&subject));
    EXPECT_TRUE(subject.getAuthorizator());
    // Removed before the stack subject goes out of scope, since the registrar was given its
    // address.
    registrar_->removeSubject(&subject);
}

TEST_F(BackendRegistration, TheReplacedGetRunsThroughTheHostsRoad)
{
    // Each replaced method records this plug-in as its source in the suite's context.
    for (auto const& method : plugin()->getReplacingMethodTypes())
        EXPECT_EQ(context_->getReplacingPlugin(method), plugin()) << method.name();
    auto entities = env_->entityService;
    // One reason category saved to the SQLite file, so the result can be counted.
    auto reason = entities->create<db::Selvaran_VisitorReasonCategory>();
    reason->postCreate();
    reason->setName(QStringLiteral("Delivery"));
    reason->save();
    // Called on the host's users service; the replacement installed in context_ supplies the data.
    auto function = users_->requestDataForEditVisitorDialog({}, common::CallerContext());
    // Runs the function to completion on this thread before its result is read.
    function->runSync();
    ASSERT_TRUE(function->resultAvailable());
    // The one saved category comes back in the result.
    EXPECT_EQ(function->getResult()->getEntities(db::EntityType::Selvaran_VisitorReasonCategory).size(), 1);
}

// The service is made once, from the host's services, when the dispatchers are made;
// starting the singletons makes nothing more, and the injector hands out that object.
TEST_F(BackendRegistration, TheServiceStartsAsASingletonOfTheBackendInjector)
{
    auto injector = registered_.first;
    vantor::testing::LogCapture log;
    // Starting the singletons after registration requests no more host services.
    common::ServicePluginBase::instantiateSingletons(injector);
    // The event control service is not requested again here.
    EXPECT_EQ(log.count(QStringLiteral("Getting type N6vantor6common20IEventControlServiceE")), 0);
    // It was requested exactly once, during registration.
    EXPECT_EQ(lines_.filter(QStringLiteral("Getting type N6vantor6common20IEventControlServiceE")).size(), 1);
    auto service = injector->get<common::ISelvaranAPIService>();
    ASSERT_TRUE(service);
    // Two requests return the same object.
    EXPECT_EQ(injector->get<common::ISelvaranAPIService>(), service);
}

// Last: the host asks to unload; the library stays, its handlers and object stay usable.
TEST(PluginLoadEnd, UnloadingLeavesTheLibraryInPlace)
{
    QPluginLoader loader(QStringLiteral(PLUGIN_PATH));
    // The library is already in the process, so the load succeeds on it.
    ASSERT_TRUE(loader.load());
    loader.unload();
    // The library is still mapped after the unload request.
    EXPECT_NE(libraryHandle(), nullptr);
    EXPECT_EQ(plugin()->getID(), QStringLiteral("selvaran"));
    // The enum value written below; the serializer turns 4 into the name MSSQL.
    const int mssql = 4;
    std::ostringstream os;
    {
        // The archive writes its closing brace when destroyed, so it is scoped to end before the
        // string is read.
        cereal::JSONOutputArchive archive(os);
        // at() throws if the type name is not registered, so a missing enum serializer shows up as
        // an error rather than a default.
        EnumSerializers::serializers.at("vantor::common::DatabaseType")(archive, &mssql, std::string("value"));
    }
    EXPECT_EQ(os.str(), "{\n    \"value\": \"MSSQL\"\n}");
}
