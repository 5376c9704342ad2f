// The service-proxy bindings of the proxy modules: one proxy per injector of the
// singleton scope, built from the injector's view of its dependencies; the remote
// proxy gets its weak self-reference from the owning pointer.
#include "plugin/LocalProxyModuleProvider.h"
#include "plugin/RemoteProxyModuleProvider.h"

#include "di/Binder.h"
#include "di/Injector.h"
#include "di/NullLockFactory.h"
#include "di/Provider.h"
#include "di/Scopes.h"
#include "host/core/api/AuthorizatorRegistrar.h"
#include "host/plugin/ServiceTags.h"
#include "host/net/remote/ServerControlService.h"
#include "host/net/remote/SignalClient.h"
#include "host/core/services/EntityCacheService.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/HostEnvironment.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "local/LocalSelvaranAPIService.h"
#include "remote/RemoteSelvaranAPIService.h"

#include <gtest/gtest.h>

using namespace vantor;
using Proxy = ioc::Named<common::ISelvaranAPIService, common::svctag::ServiceProxy>;
using Table = ioc::Injector::BindingTable;

namespace {

// The host services the proxies take, as fixed instances.
template <typename T>
struct Fixed {
    // One function-local static per T holds that type's instance. It outlives each test and is
    // shared with any later test in the process, which is why the local-proxy test resets it at
    // the end.
    static std::shared_ptr<T>& value()
    {
        static std::shared_ptr<T> instance;
        return instance;
    }
    // The provider returns whatever value() holds at the moment of each get, not the instance that
    // existed when the binding was made.
    struct Provider : ioc::Provider<T> {
        std::shared_ptr<T> get() override { return value(); }
    };
};

// Stores the instance first and then binds T to the provider. Calling this twice for the same T
// replaces the instance seen by both bindings.
template <typename T>
void bindFixed(ioc::Binder& binder, std::shared_ptr<T> instance)
{
    Fixed<T>::value() = std::move(instance);
    binder.bind<T>().template toProvider<typename Fixed<T>::Provider()>();
}

TEST(ProxyBinding, TheRemoteProxyIsOneSingletonThatOwnsItsWeakSelfReference)
{
    auto tasks = vexo::common::AsyncTaskService::create();
    auto server = std::make_shared<common::ServerControlService>();
    auto signalClient = std::make_shared<remote::SignalClient>(server);
    // The binding table uses NullLockFactory, so resolution does no locking.
    auto table = std::make_shared<Table>(std::make_shared<ioc::internal::NullLockFactory>());
    {
        // The binder's scope ends before the injector is created from the filled table.
        ioc::Binder binder(*table);
        bindFixed(binder, tasks);
        bindFixed(binder, server);
        bindFixed(binder, signalClient);
        remote::selvaran_plugin::ProxyModuleProvider provider;
        provider(binder);
    }
    // The injector gets a null parent and the singleton scope, so repeated gets are expected to
    // return one proxy.
    auto injector = ioc::Injector::create<ioc::SingletonScope>(nullptr, table);
    auto first = injector->get<Proxy>();
    auto second = injector->get<Proxy>();
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), second.get());
    auto remoteProxy = std::dynamic_pointer_cast<remote::RemoteSelvaranAPIService>(first);
    ASSERT_TRUE(remoteProxy);
    // Operations need the weak self-reference; an unowned proxy would throw here.
    EXPECT_NO_THROW(remoteProxy->getConfig());
    // The weak self-reference must point at the RemoteServiceBase part of the same object the
    // injector returned.
    EXPECT_EQ(remoteProxy->weak_from_this().lock().get(), static_cast<remote::RemoteServiceBase*>(remoteProxy.get()));
    // Nothing is bound under the plain contract key by this module.
    EXPECT_THROW(injector->get<common::ISelvaranAPIService>(), ioc::UnboundException);
}

TEST(ProxyBinding, TheLocalProxyIsBuiltFromTheCoreServiceAndEnrolsForAnAuthorizator)
{
    auto env = host::HostEnvironment::create(QStringLiteral(":memory:"));
    auto registrar = std::make_shared<common::AuthorizatorRegistrar>(env->entityService);
    auto offered = std::make_shared<int>(0);
    // The factory counts how often it is offered a subject. Returning false declines to provide an
    // authorizator.
    registrar->registerFactoryMethod([offered](common::IAuthorizationSubject*) {
        ++*offered;
        return false;
    });
    auto table = std::make_shared<Table>(std::make_shared<ioc::internal::NullLockFactory>());
    // The core service is a remote service object, bound below under the contract it implements.
    auto core = std::make_shared<remote::RemoteSelvaranAPIService>(env->taskService,
                                                                   std::make_shared<common::ServerControlService>(), nullptr);
    {
        ioc::Binder binder(*table);
        // The explicit template argument binds the instance under ISelvaranAPIService rather than
        // under its concrete type.
        bindFixed<common::ISelvaranAPIService>(binder, core);
        bindFixed(binder, env->taskService);
        bindFixed<common::IEntityService>(binder, env->entityService);
        bindFixed(binder, std::make_shared<common::EntityCacheService>(env->entityService));
        bindFixed(binder, registrar);
        local::selvaran_plugin::ProxyModuleProvider provider;
        provider(binder);
    }
    auto injector = ioc::Injector::create<ioc::SingletonScope>(nullptr, table);
    auto proxy = injector->get<Proxy>();
    ASSERT_TRUE(std::dynamic_pointer_cast<local::LocalSelvaranAPIService>(proxy));
    EXPECT_EQ(injector->get<Proxy>().get(), proxy.get());
    EXPECT_EQ(*offered, 1); // enrolled once, offered to the factory
    // The core's signal reaches the proxy's carrier.
    int updates = 0;
    // Connects to the proxy's own meta object, so the count rises only if the proxy forwards the
    // core's signal.
    QObject::connect(proxy->meta(), &common::details::ISelvaranAPIServiceMeta::configUpdated, [&updates] { ++updates; });
    emit core->meta()->configUpdated();
    EXPECT_EQ(updates, 1);
    // Teardown releases the proxy and the injector, then clears the static core, so nothing keeps
    // the core alive after the test. The test then waits for the task service to drain, with a
    // limit of 10000.
    proxy.reset();
    injector.reset();
    Fixed<common::ISelvaranAPIService>::value().reset();
    EXPECT_TRUE(env->taskService->waitForIdle(10000));
}

} // namespace
