// The client's hook registry, the users-and-departments page's tool buttons and the
// directory listing it shows.
#include "host/client/ui/AboutPage.h"
#include "host/client/ui/ClientHookRegistry.h"
#include "host/client/ui/DirectoryListing.h"
#include "host/client/ui/ILoginDialog.h"
#include "host/client/ui/IMainWindow.h"
#include "host/client/ui/MainWindow.h"
#include "host/client/ui/UsersAndDepartmentsPage.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <stdexcept>

using namespace vantor;
using client::core::ClientHookRegistry;

namespace {

// Two distinct pointer values that serve only as owner keys for hooks; no plugin object stands
// behind them.
client::IClientPlugin* const kPluginA = reinterpret_cast<client::IClientPlugin*>(0x10);
client::IClientPlugin* const kPluginB = reinterpret_cast<client::IClientPlugin*>(0x20);

TEST(ClientHookRegistryTest, ComponentHooksRunForTheirTypeInOrder)
{
    ClientHookRegistry registry;
    QStringList calls;
    // Hooks are keyed by the component interface they were added for.
    registry.addPostInitLifecycleHook<common::IUsersAndDepartmentsPage>(
        kPluginA, [&](common::IUsersAndDepartmentsPage* page) { calls << (page ? "page A" : "page A null"); });
    registry.addPostInitLifecycleHook<common::IAboutPage>(
        kPluginA, [&](common::IAboutPage* page) { calls << (page ? "about A" : "about A null"); });
    registry.addPostInitLifecycleHook<common::IUsersAndDepartmentsPage>(
        kPluginB, [&](common::IUsersAndDepartmentsPage* page) { calls << (page ? "page B" : "page B null"); });

    client::UsersAndDepartmentsPage page;
    client::AboutPage about;
    registry.componentInitialized(&page);
    // Only the page's hooks ran, in registration order A then B.
    EXPECT_EQ(calls, (QStringList{"page A", "page B"}));
    calls.clear();
    registry.componentInitialized(&about);
    // A null component runs no hook at all, since no "null" entry ever appears.
    registry.componentInitialized(nullptr);
    EXPECT_EQ(calls, (QStringList{"about A"}));

    // Removing plugin A drops its hooks on both component types, which leaves B's page hook as the
    // only one.
    registry.removeHooksOf(kPluginA);
    calls.clear();
    registry.componentInitialized(&page);
    registry.componentInitialized(&about);
    EXPECT_EQ(calls, (QStringList{"page B"}));
    EXPECT_EQ(registry.hookCount(), 1);
}

// A minimal main window that records each version it is given, so the effect of a main-window hook
// can be checked.
struct RecordingWindow : client::core::IMainWindow {
    void setApplicationVersion(QString const& version) override { versions << version; }
    QStringList versions;
};

TEST(ClientHookRegistryTest, LoginAndMainWindowHooks)
{
    ClientHookRegistry registry;
    int loginCalls = 0;
    registry.registerLoginDialogHook(kPluginA, [&](client::core::ILoginDialog*) { ++loginCalls; });
    registry.registerMainWindowHook(kPluginA, [](client::core::IMainWindow* window) {
        window->setApplicationVersion(QStringLiteral("1"));
    });
    registry.registerMainWindowHook(kPluginB, {}); // an empty hook is not kept
    RecordingWindow window;
    registry.mainWindowInitialized(&window);
    // The null window and the null login dialog reach no hook, so the login hook is never called.
    registry.mainWindowInitialized(nullptr);
    registry.loginDialogInitialized(nullptr);
    EXPECT_EQ(window.versions, QStringList{"1"});
    EXPECT_EQ(loginCalls, 0);
    // The two hooks are A's login hook and A's main-window hook; B's empty hook is not counted.
    EXPECT_EQ(registry.hookCount(), 2);

    client::MainWindow real;
    // A real main window receives the same hook and shows the version it set.
    registry.mainWindowInitialized(&real);
    EXPECT_EQ(real.applicationVersion(), QStringLiteral("1"));
}

TEST(UsersAndDepartmentsPageTest, ToolButtonsRunTheirActionFromClickAndShortcut)
{
    client::UsersAndDepartmentsPage page;
    page.show();
    // The page has to be the active window for the Ctrl+K shortcut to reach it.
    QApplication::setActiveWindow(&page);
    int runs = 0;
    bool withText = false;
    // A null tool bar means the page's own tool bar, and true asks for the separator checked
    // below.
    QWidget* button = page.addToolButton(45, QStringLiteral("Sync"), [&] { ++runs; },
                                         [&]() -> std::optional<QString> {
                                             return withText ? std::optional<QString>(QStringLiteral("Tip"))
                                                             : std::nullopt;
                                         },
                                         nullptr, true, {QKeySequence(QStringLiteral("Ctrl+K"))});
    auto* toolButton = qobject_cast<QToolButton*>(button);
    ASSERT_TRUE(toolButton);
    EXPECT_EQ(toolButton->text(), QStringLiteral("Sync"));
    EXPECT_FALSE(toolButton->icon().isNull());
    // The enabler returned no text, so the tooltip stays empty.
    EXPECT_TRUE(toolButton->toolTip().isEmpty());
    // The separator asked for stands before the button.
    const auto actions = page.toolBar()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_TRUE(actions[0]->isSeparator());

    QTest::mouseClick(toolButton, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    QTest::keyClick(&page, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(runs, 2);

    withText = true;
    // The tooltip is read from the enabler again only when updateToolBar is called.
    page.updateToolBar();
    EXPECT_EQ(toolButton->toolTip(), QStringLiteral("Tip"));

    // Another tool bar of the page takes the button when named.
    QToolBar other;
    QWidget* second = page.addToolButton(0, QStringLiteral("Other"), [] {}, {}, &other);
    EXPECT_EQ(second->parentWidget(), &other);
    // The page's own tool bar still has just the separator and the first button.
    EXPECT_EQ(page.toolBar()->actions().size(), 2);
}

TEST(UsersAndDepartmentsPageTest, AFailingActionIsReportedAndTheButtonStaysUsable)
{
    client::UsersAndDepartmentsPage page;
    int runs = 0;
    auto* button = qobject_cast<QToolButton*>(page.addToolButton(45, QStringLiteral("Fails"), [&] {
        if (++runs == 1)
            throw std::runtime_error("No dialog is bound for this dialog type.");
    }));
    QString shown;
    // The zero-delay timer fires inside the message box's modal loop, so it can read the shown
    // text and reject the box, which lets click() return.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->reject();
        }
    });
    button->click();
    EXPECT_EQ(shown, QStringLiteral("No dialog is bound for this dialog type."));
    // After the reported failure the same button still runs its action.
    button->click();
    EXPECT_EQ(runs, 2);
}

TEST(DirectoryListingTest, JsonRoundTripAndHostileMembers)
{
    client::DirectoryListing listing;
    listing.departments.append({3, QStringLiteral("Logistics")});
    client::DirectoryListing::User user;
    user.id = 7;
    user.firstName = QStringLiteral("Bence");
    user.lastName = QStringLiteral("Nagy");
    user.departmentId = 3;
    user.accessGroup = QStringLiteral("Warehouse");
    user.active = true;
    listing.users.append(user);
    const auto back = client::DirectoryListing::fromJson(listing.toJson());
    ASSERT_EQ(back.departments.size(), 1);
    EXPECT_EQ(back.departments[0].name, QStringLiteral("Logistics"));
    ASSERT_EQ(back.users.size(), 1);
    EXPECT_EQ(back.users[0].departmentId, 3);
    EXPECT_EQ(back.users[0].accessGroup, QStringLiteral("Warehouse"));
    EXPECT_TRUE(back.users[0].active);
    EXPECT_FALSE(back.users[0].guest);

    // Array members that are not objects are skipped, and fields of the wrong type fall back to
    // defaults: a string id gives 0, a number name gives an empty name, and a string guest gives
    // false.
    const auto hostile = QJsonDocument::fromJson(R"({"departments": [1, "x", {"id": "3", "name": 5}],
        "users": [null, {"id": 9, "firstName": ["a"], "guest": "yes"}]})").object();
    const auto read = client::DirectoryListing::fromJson(hostile);
    ASSERT_EQ(read.departments.size(), 1);
    EXPECT_EQ(read.departments[0].id, 0);
    EXPECT_TRUE(read.departments[0].name.isEmpty());
    ASSERT_EQ(read.users.size(), 1);
    EXPECT_EQ(read.users[0].id, 9);
    // A missing departmentId reads as -1.
    EXPECT_EQ(read.users[0].departmentId, -1);
    EXPECT_FALSE(read.users[0].guest);
    EXPECT_TRUE(client::DirectoryListing::fromJson(QJsonObject()).users.isEmpty());
}

} // namespace
