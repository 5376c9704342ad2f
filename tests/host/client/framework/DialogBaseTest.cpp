// The dialog base's life cycle on real widgets and real tasks: locks, load, models,
// user interface, validation, saving under a spinner, failures and closing.
#include "host/client/framework/ClientSession.h"
#include "host/client/framework/CustomValidationRule.h"
#include "host/client/framework/DialogBase.h"
#include "host/client/framework/OverlayWaitingSpinner.h"
#include "host/client/framework/RegexValidationRule.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "tests/host/core/api/AdminFixture.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <stdexcept>

namespace db = vantor::db;
namespace common = vantor::common;
using vantor::client::ClientSession;
using vantor::client::CustomValidationRule;
using vantor::client::DialogBase;
using vantor::client::IClientSession;
using vantor::client::OverlayWaitingSpinner;
using vexo::common::AsyncTask;
using vexo::common::AsyncTaskService;

namespace {

// Records the name of each hook it runs in calls, so the tests can check the order the base class
// uses, and can fail its load or save on request.
class TestDialog : public DialogBase
{
public:
    TestDialog(std::shared_ptr<AsyncTaskService> tasks, common::ResourceLockType lock)
        : tasks_(std::move(tasks)), lock_(lock)
    {
    }

    QStringList calls;
    bool failLoad = false;
    bool failSave = false;
    // -1 means the save task never measured the spinners.
    int spinnersDuringSave = -1;
    QLineEdit* edit = nullptr;
    QLabel* label = nullptr;
    std::shared_ptr<db::Door> door;

protected:
    // Locks the whole Door entity set (id -1) with the lock type given to the constructor, so two
    // dialogs of this class compete for the same resource.
    void addLocks() override
    {
        calls << "addLocks";
        lockManager().addLocks({{common::LockableResource{common::LockableResource::EntitySet, db::EntityType::Door, -1}, lock_}});
    }

    // The task body throws when failLoad is set. The finished callback, which the failed-load test
    // shows does not run after a throw, loads door 5 "Main gate" into the manager and then copies
    // the manager into the snapshot.
    std::shared_ptr<AsyncTask> loadData() override
    {
        calls << "loadData";
        auto task = tasks_->createTask([this](std::shared_ptr<AsyncTask>) {
            if (failLoad)
                throw std::runtime_error("Server unreachable.");
        });
        task->onFinished(
            [this](std::shared_ptr<AsyncTask>) {
                calls << "loaded";
                auto dataSet = std::make_shared<common::DataSet>();
                auto stored = std::make_shared<db::Door>();
                stored->setId(5);
                stored->setName("Main gate");
                dataSet->addEntities(common::DataSet::EntitySet{stored});
                entityManager()->loadData(dataSet);
                snapshotEntityManager()->copyData(entityManager(), false);
            },
            true);
        return task;
    }

    void initModels() override
    {
        calls << "initModels";
        // initModels runs after the load, so door 5 is already in the manager.
        door = entityManager()->getById<db::Door>(5, common::EntityQueryMethod::Database);
    }

    // Both rules watch the same edit. With empty text the shown message is "Name it!", and with
    // "12a" it is "Digits only".
    void initUi() override
    {
        calls << "initUi";
        auto layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        label = new QLabel(this);
        auto buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        layout->addWidget(edit);
        layout->addWidget(label);
        layout->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, &DialogBase::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &DialogBase::reject);
        validator().addValidationRule(std::make_shared<CustomValidationRule>(
            edit, "Name it!", [this] { return !edit->text().isEmpty(); }, true, 0));
        validator().addValidationRule(std::make_shared<vantor::client::RegexValidationRule>(
            edit, "Digits only", vantor::client::RegexValidation::integer(), true, 1));
    }

    // The door is changed before the task starts, so the edit is already in the model when the
    // save fails.
    std::shared_ptr<AsyncTask> persist() override
    {
        calls << "persist";
        door->setExternalId(edit->text());
        return tasks_->createTask([this](std::shared_ptr<AsyncTask>) {
            // Runs on a worker thread and blocks until the dialog's thread has counted the
            // spinners. That thread must be processing events during the save, or this call would
            // wait forever.
            QMetaObject::invokeMethod(
                this, [this] { spinnersDuringSave = findChildren<OverlayWaitingSpinner*>().size(); },
                Qt::BlockingQueuedConnection);
            if (failSave)
                throw std::runtime_error("Disk full.");
        });
    }

    QLabel* getValidationLabel() override { return label; }

    // Records the call, then hands over to the base class, which shows the "Saving failed" message
    // box checked in the life-cycle test.
    void handleSaveDataFailure(std::shared_ptr<AsyncTask> task) override
    {
        calls << "handleSaveDataFailure";
        DialogBase::handleSaveDataFailure(task);
    }

private:
    std::shared_ptr<AsyncTaskService> tasks_;
    common::ResourceLockType lock_;
};

class DialogBaseTest : public ::testing::Test
{
protected:
    // Closes any message box left from a failed save and processes events so that no window
    // carries over into the next test; the wait returns false if tasks are still busy after 10000
    // ms.
    void TearDown() override
    {
        EXPECT_TRUE(tasks->waitForIdle(10000));
        for (auto widget : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(widget))
                widget->close();
        QApplication::processEvents();
    }

    // Two worker threads, so a save task runs off the dialog's thread.
    std::shared_ptr<AsyncTaskService> tasks = AsyncTaskService::create(2);
};

TEST_F(DialogBaseTest, LifeCycleValidationAndSave)
{
    TestDialog dialog(tasks, common::ResourceLockType::Write);
    // initialize() runs the hooks in a fixed order; the load's finished callback ("loaded") runs
    // before initModels.
    ASSERT_TRUE(dialog.initialize());
    EXPECT_EQ(dialog.calls, (QStringList{"addLocks", "loadData", "loaded", "initModels", "initUi"}));
    ASSERT_TRUE(dialog.door);
    // dialog() returns the dialog itself, and the same pointer each time.
    EXPECT_EQ(dialog.dialog(), &dialog);
    EXPECT_EQ(dialog.dialog(), dialog.dialog());
    dialog.show();

    // An invalid form cannot be accepted; the message shows in the label.
    dialog.accept();
    // The form is invalid, so accept() only shows the failing rule's message and persist is never
    // called.
    EXPECT_EQ(dialog.label->text(), "Name it!");
    EXPECT_FALSE(dialog.calls.contains("persist"));
    dialog.edit->setText("12a");
    dialog.accept();
    EXPECT_EQ(dialog.label->text(), "Digits only");
    // A rule on a disabled (or hidden) widget is not checked.
    dialog.edit->setEnabled(false);
    EXPECT_TRUE(dialog.validate());
    dialog.edit->setEnabled(true);
    dialog.edit->hide();
    EXPECT_TRUE(dialog.validate());
    dialog.edit->show();

    // A failed save shows the error and keeps the dialog and its edits.
    dialog.edit->setText("42");
    dialog.failSave = true;
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    // The exception's message becomes lastError() and the text of the message box.
    EXPECT_EQ(dialog.lastError(), "Disk full.");
    EXPECT_EQ(dialog.calls.filter("handleSaveDataFailure").size(), 1);
    auto box = dialog.findChild<QMessageBox*>();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowTitle(), "Saving failed");
    EXPECT_EQ(box->text(), "Disk full.");
    EXPECT_EQ(dialog.door->getExternalId(), "42");
    // Exactly one spinner covered the dialog while the save ran.
    EXPECT_EQ(dialog.spinnersDuringSave, 1);
    QApplication::processEvents(); // the spinner goes with deleteLater
    // Objects marked with deleteLater are not deleted by a bare processEvents() outside an event
    // loop, so the deferred deletes are sent explicitly.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.findChildren<OverlayWaitingSpinner*>().isEmpty());
    // A failed save keeps the locks, so the user can retry.
    EXPECT_FALSE(dialog.lockManager().heldLocks().isEmpty());

    dialog.failSave = false;
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.lockManager().heldLocks().isEmpty()); // released on close
    // A dialog that is already closed ignores reject(), so the result stays Accepted.
    dialog.reject(); // after closing: nothing
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// The dialog's own error stays through every validation, above the first failing
// rule's message, until the dialog clears it; it keeps nothing from being accepted.
TEST_F(DialogBaseTest, TheDialogsOwnErrorSurvivesValidation)
{
    // The error is raised before initialize() has built the label; the label shows it once it
    // exists.
    TestDialog dialog(tasks, common::ResourceLockType::Read);
    dialog.validator().showError("Raised during set-up"); // before the label exists
    ASSERT_TRUE(dialog.initialize());
    // The dialog's own error comes first, then a newline, then the first failing rule's message.
    EXPECT_EQ(dialog.label->text(), "Raised during set-up\nName it!");
    dialog.edit->setText("42");
    EXPECT_TRUE(dialog.validate());
    // When every rule passes, only the dialog's own error remains.
    EXPECT_EQ(dialog.label->text(), "Raised during set-up");
    dialog.validator().showError("A newer one");
    EXPECT_EQ(dialog.label->text(), "A newer one");
    dialog.edit->setText("4x");
    EXPECT_FALSE(dialog.validate());
    // The newer own error has replaced the older one and still sits above the rule's message.
    EXPECT_EQ(dialog.label->text(), "A newer one\nDigits only");
    dialog.validator().clearError();
    EXPECT_EQ(dialog.label->text(), "Digits only");
    EXPECT_TRUE(dialog.validator().error().isEmpty());
}

TEST_F(DialogBaseTest, LocksExcludeWritersAndAreReleasedOnClose)
{
    // The first dialog takes the write lock on the door set and keeps it until it closes.
    auto first = std::make_unique<TestDialog>(tasks, common::ResourceLockType::Write);
    ASSERT_TRUE(first->initialize());
    TestDialog second(tasks, common::ResourceLockType::Read);
    // A read lock is refused while a writer holds the set, and initialize() stops after addLocks.
    EXPECT_FALSE(second.initialize());
    EXPECT_FALSE(second.lastError().isEmpty());
    EXPECT_EQ(second.calls, QStringList{"addLocks"}); // nothing loaded

    first->reject();
    first->reject(); // idempotent
    EXPECT_EQ(first->result(), QDialog::Rejected);
    // Once the writer has closed, two readers can hold the set at the same time.
    TestDialog reader1(tasks, common::ResourceLockType::Read), reader2(tasks, common::ResourceLockType::Read);
    EXPECT_TRUE(reader1.initialize());
    EXPECT_TRUE(reader2.initialize()); // read locks are shared
    TestDialog writer(tasks, common::ResourceLockType::Write);
    // A writer is refused while the readers hold the set.
    EXPECT_FALSE(writer.initialize());
}

TEST_F(DialogBaseTest, FailedLoadStopsBeforeTheModels)
{
    TestDialog dialog(tasks, common::ResourceLockType::Write);
    dialog.failLoad = true;
    EXPECT_FALSE(dialog.initialize());
    EXPECT_EQ(dialog.calls, (QStringList{"addLocks", "loadData"}));
    EXPECT_EQ(dialog.lastError(), "Server unreachable.");
    // A failed load gives back the locks it had taken.
    EXPECT_TRUE(dialog.lockManager().heldLocks().isEmpty());
}

TEST_F(DialogBaseTest, OnlyCancelLeavesNothingToAccept)
{
    TestDialog dialog(tasks, common::ResourceLockType::Read);
    ASSERT_TRUE(dialog.initialize());
    dialog.show();
    // With only Cancel showing, accept() does not save and the dialog stays open.
    dialog.showOnlyCancelButton();
    auto box = dialog.findChild<QDialogButtonBox*>();
    EXPECT_FALSE(box->button(QDialogButtonBox::Ok)->isVisible());
    EXPECT_TRUE(box->button(QDialogButtonBox::Cancel)->isVisible());
    dialog.edit->setText("7");
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.calls.contains("persist"));
}

// The fixture provides es and the acme and other entities; its stored users decide the results
// below.
class ClientSessionTest : public AdminFixture
{
};

TEST_F(ClientSessionTest, PrivilegesComeFromTheHostStoreThroughTheCurrentSession)
{
    const common::Privilege page(typeid(common::IUsersAndDepartmentsPage));
    TestDialog dialog(env->taskService, common::ResourceLockType::Read);
    // With no current session, every privilege check returns false.
    EXPECT_FALSE(dialog.hasPrivilege(page, 1)); // no session: nothing

    // The check reads the privilege through the current session. "alice" passes at 1 but not at 2.
    IClientSession::setCurrent(std::make_shared<ClientSession>(es, "alice"));
    EXPECT_TRUE(dialog.hasPrivilege(page, 1));
    EXPECT_FALSE(dialog.hasPrivilege(page, 2));
    IClientSession::setCurrent(std::make_shared<ClientSession>(es, "bob"));
    EXPECT_TRUE(dialog.hasPrivilege(page, 2));
    EXPECT_FALSE(dialog.hasPrivilege(common::Privilege::fromName("vantor::common::IEventListPage"), 1));
    // For "carol" the result depends on the id passed to the session: acme's id grants it and
    // other's id does not.
    IClientSession::setCurrent(std::make_shared<ClientSession>(es, "carol", acme->getId()));
    EXPECT_TRUE(dialog.hasPrivilege(page, 2));
    IClientSession::setCurrent(std::make_shared<ClientSession>(es, "carol", other->getId()));
    EXPECT_FALSE(dialog.hasPrivilege(page, 1));
    IClientSession::setCurrent(std::make_shared<ClientSession>(es, "nobody-known"));
    EXPECT_FALSE(dialog.hasPrivilege(page, 1));
    // The current session is global state, so it is cleared for later tests.
    IClientSession::setCurrent(nullptr);
}

} // namespace
