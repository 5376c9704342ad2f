// The UI factory on a test dialog type: bindings by dialog interface, open arguments
// checked before any service is asked for, services through the injector helper
// (a foreign injector registered for the service first), initialisation.
#include "di/Binder.h"
#include "di/NullLockFactory.h"
#include "host/client/framework/DialogBase.h"
#include "host/client/framework/ITypedDialogBase.h"
#include "host/client/framework/UIFactory.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <atomic>

namespace {

using vantor::client::InjectorHelper;
using vantor::client::UIFactory;
using vantor::common::IDialogBase;

// Counts the greeting services built by either injector. SetUp zeroes it, so a test can show that
// no service was asked for.
std::atomic<int> servicesMade{0};

class IGreetingService
{
public:
    virtual ~IGreetingService() = default;
    virtual QString origin() const = 0;
};

class OwnGreetingService : public IGreetingService
{
public:
    OwnGreetingService() { ++servicesMade; }
    QString origin() const override { return "own"; }
};

class ForeignGreetingService : public IGreetingService
{
public:
    ForeignGreetingService() { ++servicesMade; }
    QString origin() const override { return "foreign"; }
};

class ITestDialog;
class ITestDialogMeta : public vantor::common::details::IDialogBaseMeta
{
};

class ITestDialog : public virtual vantor::common::ITypedDialogBase<ITestDialog, ITestDialogMeta>
{
};

class TestDialog : public vantor::client::DialogBase, public ITestDialog
{
public:
    // Takes the bound service first, then the open arguments in the order
    // DialogOpenArguments<ITestDialog> lists them (int, then QString). The test that passes 7 and
    // "seven" checks that order.
    TestDialog(std::shared_ptr<IGreetingService> service, int number, QString text)
        : service(std::move(service)), number(number), text(std::move(text))
    {
    }

    // Marks itself initialised before it can refuse, so the open callback can tell that
    // initialisation ran first. With refuse set, it returns false without calling the base.
    bool initialize() override
    {
        initialized = true;
        return refuse ? false : DialogBase::initialize();
    }

    std::shared_ptr<IGreetingService> service;
    int number;
    QString text;
    bool initialized = false;
    // Static, so a test can set it before the factory constructs the dialog. SetUp clears it for
    // each test.
    static bool refuse;
};

bool TestDialog::refuse = false;

} // namespace

// Declares the argument tuple the factory expects for ITestDialog. Any other content makes
// createDialog throw bad_any_cast: an empty any, an empty tuple, swapped types, or long in place
// of int.
template <>
struct vantor::client::DialogOpenArguments<ITestDialog> {
    using type = std::tuple<int, QString>;
};

namespace {

// Each call builds a fresh binding table and injector, so the own and foreign injectors never
// share a singleton instance.
template <typename Impl>
std::shared_ptr<ioc::Injector> injectorWith()
{
    auto table = std::make_shared<ioc::Injector::BindingTable>(std::make_shared<ioc::internal::NullLockFactory>());
    ioc::Binder binder(*table);
    binder.bind<IGreetingService>().named<vantor::common::svctag::ServiceProxy>().in<ioc::SingletonScope>().to<Impl()>();
    return ioc::Injector::create<ioc::SingletonScope>(nullptr, table);
}

class UIFactoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        servicesMade = 0;
        TestDialog::refuse = false;
        // The helper's injector supplies OwnGreetingService unless a foreign injector is
        // registered for the service.
        InjectorHelper::getInstance({})->setInjector(injectorWith<OwnGreetingService>());
        UIFactory::DependencyBinder<ITestDialog, TestDialog, void>::withDependencies<IGreetingService>();
    }

    void TearDown() override
    {
        // Overwrites any foreign injector a test registered with null, and erases the dialog
        // binding, so the next SetUp starts from one fresh binding.
        vantor::common::ForeignInjectorRegistry::registerForeignInjector(typeid(IGreetingService), nullptr, false);
        InjectorHelper::getInstance({})->setInjector(nullptr);
        UIFactory::dialogBindings.erase(typeid(ITestDialog));
    }
};

TEST_F(UIFactoryTest, WrongOpenArgumentsFailBeforeAnyServiceIsAsked)
{
    for (vexo::any args : {vexo::any(), vexo::any(std::tuple<>()), vexo::any(std::tuple<QString, int>("x", 1)),
                           vexo::any(std::tuple<long, QString>(1, "x"))}) {
        // Wrapping the call in delete frees a dialog in case one is returned instead of the
        // expected throw.
        EXPECT_THROW(delete UIFactory::createDialog(typeid(ITestDialog), args), vexo::bad_any_cast);
    }
    // Zero services made means the argument check happens before any injector is asked.
    EXPECT_EQ(servicesMade, 0);
    // A type with no binding throws out_of_range.
    EXPECT_THROW(UIFactory::createDialog(typeid(int), vexo::any(std::tuple<>())), std::out_of_range);
}

TEST_F(UIFactoryTest, OpensTheBoundDialogWithItsServicesAndArguments)
{
    ITestDialog* seen = nullptr;
    bool initializedWhenSeen = false;
    QString origin;
    const bool opened = UIFactory::openDialog<ITestDialog>(
        qApp,
        std::function<void(ITestDialog*)>([&](ITestDialog* dialog) {
            seen = dialog;
            auto test = dynamic_cast<TestDialog*>(dialog);
            ASSERT_TRUE(test);
            initializedWhenSeen = test->initialized;
            origin = test->service->origin();
            EXPECT_EQ(test->number, 7);
            EXPECT_EQ(test->text, "seven");
            EXPECT_EQ(dialog->getDialogType(), std::type_index(typeid(ITestDialog)));
        }),
        7, QString("seven"));
    EXPECT_TRUE(opened);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(initializedWhenSeen);
    EXPECT_EQ(origin, "own");

    // A dialog that cannot be initialised never reaches the caller.
    TestDialog::refuse = true;
    bool called = false;
    EXPECT_FALSE(UIFactory::openDialog<ITestDialog>(qApp, std::function<void(ITestDialog*)>([&](ITestDialog*) { called = true; }),
                                                    1, QString("one")));
    EXPECT_FALSE(called);
}

TEST_F(UIFactoryTest, ForeignInjectorOfTheServiceServesFirstAndRebindingReplaces)
{
    // Registered for IGreetingService, this injector is asked before the helper's own, so the
    // dialog gets "foreign".
    vantor::common::ForeignInjectorRegistry::registerForeignInjector(typeid(IGreetingService),
                                                                    injectorWith<ForeignGreetingService>(), false);
    std::unique_ptr<IDialogBase> dialog(UIFactory::createDialog(typeid(ITestDialog), vexo::any(std::tuple<int, QString>(1, "a"))));
    EXPECT_EQ(dynamic_cast<TestDialog*>(dialog.get())->service->origin(), "foreign");

    // Binding the same dialog interface again replaces its entry rather than adding a second one.
    UIFactory::DependencyBinder<ITestDialog, TestDialog, void>::withDependencies<IGreetingService>();
    EXPECT_EQ(UIFactory::dialogBindings.count(typeid(ITestDialog)), 1u);
}

} // namespace
