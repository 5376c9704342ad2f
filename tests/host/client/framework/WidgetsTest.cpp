// The client framework's small widgets as real widgets under the offscreen platform.
#include "host/client/framework/CheckableEntityModel.h"
#include "host/client/framework/EntityManager.h"
#include "host/client/framework/EntitySelector.h"
#include "host/client/framework/InfoButton.h"
#include "host/client/framework/OverlayWaitingSpinner.h"
#include "host/client/framework/PlaceholderTutorial.h"
#include "host/client/framework/SmartToolBar.h"
#include "host/client/framework/StyleHelper.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vantor::client;

namespace {

TEST(WidgetsTest, ToolBarButtonsFollowTheirEnablers)
{
    QFrame wrapper;
    new QVBoxLayout(&wrapper);
    auto toolBar = SmartToolBarFactory(&wrapper);
    EXPECT_EQ(wrapper.layout()->indexOf(toolBar), 0);
    bool selected = false;
    int added = 0;
    auto add = toolBar->addToolButton(SmartToolBar::Add, "Add", [&] { ++added; }, {}, "byId");
    auto remove = toolBar->addToolButton(SmartToolBar::Delete, "delete", [] {}, [&]() -> std::optional<QString> {
        return selected ? std::nullopt : std::optional<QString>("Nothing selected");
    });
    wrapper.show();
    EXPECT_TRUE(add->isEnabled());
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_EQ(remove->toolTip(), "Nothing selected");
    selected = true;
    EXPECT_FALSE(remove->isEnabled()); // until asked again
    toolBar->updateToolBar();
    EXPECT_TRUE(remove->isEnabled());
    add->click();
    EXPECT_EQ(added, 1);
    EXPECT_LE(add->height(), 20); // fits under a table in a 20-pixel tool bar
}

TEST(WidgetsTest, PlaceholderInfoButtonAndSelector)
{
    QWidget window;
    bool wanted = true;
    auto placeholder = new PlaceholderTutorial(&window, "Select a HFE to edit", QString(), {}, [&] { return wanted; });
    window.show();
    EXPECT_TRUE(placeholder->isVisible());
    EXPECT_EQ(placeholder->title(), "Select a HFE to edit");
    wanted = false;
    placeholder->updatePlaceholder();
    EXPECT_FALSE(placeholder->isVisible());

    InfoButton info("Help text", &window);
    EXPECT_EQ(info.toolTip(), "Help text");
    EXPECT_FALSE(info.icon().isNull());

    auto manager = std::make_shared<EntityManager>();
    core::CheckableEntityModel model(manager);
    auto door = manager->create<vantor::db::Door>();
    door->setName("Gate");
    model.addEntity(door);
    core::EntitySelector selector(&model, "Turnstile Gates", 1, &window);
    EXPECT_EQ(selector.titleLabel()->text(), "Turnstile Gates");
    EXPECT_EQ(selector.view()->model(), &model);
    EXPECT_EQ(selector.titleLabel()->property("dialog-header").toString(), "h3");
}

TEST(WidgetsTest, SpinnerCoversItsParentUntilReleased)
{
    QWidget parent;
    parent.resize(300, 200);
    parent.show();
    QPointer<OverlayWaitingSpinner> watch;
    {
        std::shared_ptr<QObject> held(new OverlayWaitingSpinner(&parent, true, "Please wait...", true), OverlaySpinnerDeleter());
        watch = static_cast<OverlayWaitingSpinner*>(held.get());
        EXPECT_EQ(watch->geometry(), parent.rect());
        EXPECT_FALSE(parent.isEnabled());
        parent.resize(400, 250);
        QApplication::processEvents();
        EXPECT_EQ(watch->geometry(), parent.rect());
    }
    EXPECT_TRUE(watch); // released later, in its own thread's event loop
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(watch);
    EXPECT_TRUE(parent.isEnabled());
}

// A task may let go of its spinner after the spinner's parent (a closed dialog) took
// it down: the deleter then leaves it alone.
TEST(WidgetsTest, SpinnerReleasedAfterItsParentWentIsLeftAlone)
{
    std::shared_ptr<QObject> held;
    QPointer<OverlayWaitingSpinner> watch;
    {
        QWidget parent;
        watch = new OverlayWaitingSpinner(&parent, true, "Please wait...", false);
        held = std::shared_ptr<QObject>(watch.data(), OverlaySpinnerDeleter());
    }
    ASSERT_FALSE(watch); // its parent took it down
    // Touching the destroyed spinner here (a deletion posted to it) is a use after free:
    // the sanitizer build reports it, a plain build may crash.
    held.reset();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
