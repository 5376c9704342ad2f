// The client registration with the remote proxy modules: the service proxy is the
// remote proxy, made from the services the client lends through its main injector;
// the local flavour's modules cannot be made in the same process any more.

#include "common/ISelvaranAPIService.h"
#include "di/Injector.h"
#include "host/plugin/MainInjector.h"
#include "host/plugin/ServiceTags.h"
#include "host/net/remote/ServerControlService.h"
#include "host/net/remote/SignalClient.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "plugin/SelvaranPlugin.h"
#include "remote/RemoteSelvaranAPIService.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vantor;
using ModuleType = common::ModuleConfig::ModuleType;
using ProxyKey = ioc::Named<common::ISelvaranAPIService, common::svctag::ServiceProxy>;

TEST(RemoteFlavour, TheServiceProxyIsTheRemoteProxy)
{
    auto tasks = vexo::common::AsyncTaskService::create();
    common::MainInjector::Services lent;
    lent.taskService = tasks;
    lent.serverControlService = std::make_shared<common::ServerControlService>();
    lent.signalClient = std::make_shared<remote::SignalClient>(lent.serverControlService);
    common::MainInjector::publish(common::MainInjector::create(lent));

    plugins::SelvaranPlugin plugin;
    plugin.setClientProxyMode(common::ServicePluginBase::ProxyMode::Remote);
    auto registered = plugin.registerClientServices();
    ASSERT_TRUE(registered.first);
    EXPECT_EQ(registered.second, plugin.getInstallingServiceTypes());
    auto proxy = registered.first->get<ProxyKey>();
    ASSERT_TRUE(std::dynamic_pointer_cast<remote::RemoteSelvaranAPIService>(proxy));
    EXPECT_EQ(registered.first->get<ProxyKey>(), proxy);
    // The core service is not part of a remote client.
    EXPECT_THROW(registered.first->get<common::ISelvaranAPIService>(), std::exception);

    common::ModuleConfig config;
    plugin.registerServiceModules(config);
    for (ModuleType type : {ModuleType::LocalServiceProxy, ModuleType::LocalForeign, ModuleType::ServerForeign}) {
        try {
            config.modules[type].providerFactory();
            ADD_FAILURE() << "the factory of type " << int(type) << " ran";
        } catch (std::runtime_error const& e) {
            EXPECT_STREQ(e.what(), "This module provider has already been registered.");
        }
    }
    proxy.reset();
    registered = {};
    common::MainInjector::publish(nullptr);
    tasks->waitForIdle(10000);
}
