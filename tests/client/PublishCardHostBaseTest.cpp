// The host base of the card-publishing dialog on the plug-in's dialog: its keys, its
// exec, and a failed save reported through handleSaveDataFailure.
#include "tests/client/PublishCardDialogFixture.h"

#include <QKeyEvent>
#include <QTimer>

namespace {

using namespace cardtest;

class PublishCardHostBaseTest : public PublishCardDialogTest
{
protected:
    void TearDown() override
    {
        for (auto widget : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(widget))
                widget->close();
        QApplication::processEvents();
        PublishCardDialogTest::TearDown();
    }

    // A key press at the widget; what the widget leaves goes on to its parents.
    static void press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(widget, &event);
    }

    int storedUsers() { return rows(QStringLiteral("SELECT id FROM User")).size(); }

    // Calls `act` once, from the event loop (also a modal one), as soon as the dialog
    // is visible; checking stops when the returned timer goes.
    static std::unique_ptr<QTimer> whenVisible(QDialog* dialog, std::function<void()> act)
    {
        auto timer = std::make_unique<QTimer>();
        timer->setInterval(5);
        QTimer* raw = timer.get();
        QObject::connect(raw, &QTimer::timeout, raw, [raw, dialog, act] {
            if (!dialog->isVisible())
                return;
            raw->stop();
            act();
        });
        timer->start();
        return timer;
    }
};

// Return and Enter in a field never save the long form; Ctrl+Return and Ctrl+Enter save
// as the Save button does, and only while it can be pressed; Escape cancels.
TEST_F(PublishCardHostBaseTest, KeysOfTheDialog)
{
    const int before = storedUsers();
    auto dialog = open(Context::NewGuestContext);
    dialog->show();
    auto f = dialog->form();
    f->firstNameEdit->setText(QStringLiteral("Erik"));
    f->lastNameEdit->setText(QStringLiteral("Keys"));
    f->idCardEdit->setText(QStringLiteral("XY987654"));
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        press(f->lastNameEdit, key);
        press(f->sendEmailCheckBox, key);
    }
    press(f->lastNameEdit, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_FALSE(dialog->isClosed());
    EXPECT_EQ(storedUsers(), before);

    press(f->lastNameEdit, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(dialog->isClosed());
    EXPECT_EQ(dialog->result(), QDialog::Accepted) << dialog->lastError().toStdString();
    EXPECT_EQ(storedUsers(), before + 1);

    // Read-only: no key saves; Escape closes without saving.
    client::IClientSession::setCurrent(std::make_shared<TestSession>(false));
    auto readOnly = open(Context::GuestEditContext, {{"selectedUserId", guest_->getId()}});
    readOnly->show();
    readOnly->form()->displayNameEdit->setText(QStringLiteral("Changed"));
    press(readOnly->form()->jobTitleEdit, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_FALSE(readOnly->isClosed());
    press(readOnly->form()->jobTitleEdit, Qt::Key_Escape);
    EXPECT_TRUE(readOnly->isClosed());
    EXPECT_EQ(readOnly->result(), QDialog::Rejected);
    EXPECT_EQ(storedUsers(), before + 1);
}

// exec sets an untouched dialog up before showing it, shows nothing when the set-up
// fails, and does not show a closed dialog again (it could not be closed a second time).
TEST_F(PublishCardHostBaseTest, ExecSetsUpOnceAndNeverReopens)
{
    auto dialog = std::make_unique<ProbeDialog>(
        services_->get<ioc::Named<common::IMonitorAPIService, common::svctag::ServiceProxy>>(),
        services_->get<ioc::Named<common::IUsersAPIService, common::svctag::ServiceProxy>>(),
        services_->get<ioc::Named<common::IUploadFileService, common::svctag::ServiceProxy>>(),
        services_->get<ioc::Named<common::IUploadAPIService, common::svctag::ServiceProxy>>(),
        services_->get<ioc::Named<common::IAdditionalAPIService, common::svctag::ServiceProxy>>(), nullptr,
        Context::GuestEditContext, Args{{"selectedUserId", guest_->getId()}});
    ASSERT_FALSE(dialog->isInitialized());
    QString shownName;
    auto closing = whenVisible(dialog.get(), [&] {
        shownName = dialog->form()->firstNameEdit->text();
        dialog->reject();
    });
    EXPECT_EQ(dialog->exec(), QDialog::Rejected);
    EXPECT_TRUE(dialog->isInitialized());
    EXPECT_EQ(shownName, QStringLiteral("Vera"));

    // Shown again, a closed dialog would stay open for good: hidden here if it appears.
    bool shownAgain = false;
    auto guard = whenVisible(dialog.get(), [&] {
        shownAgain = true;
        dialog->hide();
    });
    EXPECT_EQ(dialog->exec(), QDialog::Rejected);
    EXPECT_FALSE(shownAgain);

    // The dialog's data cannot be loaded: Rejected, nothing shown but the error.
    auto tasks = env_->taskService;
    backend_->replaceMethod(
        typeid(common::UsersAPIService_GetDataForEditVisitorDialog),
        vexo::any(vantor::plugins::EditVisitorDialogMethods::GetReplacement(
            [tasks](std::experimental::optional<int>, common::CallerContext) {
                return tasks->createFunction<std::shared_ptr<common::DataSet>>(
                    std::function<void(std::shared_ptr<common::IUsersAPIService::DataFunction>)>(
                        [](std::shared_ptr<common::IUsersAPIService::DataFunction>) {
                            throw std::runtime_error("The server is unreachable.");
                        }));
            })),
        plugin_);
    auto broken = std::make_unique<ProbeDialog>(
        services_->get<ioc::Named<common::IMonitorAPIService, common::svctag::ServiceProxy>>(),
        services_->get<ioc::Named<common::IUsersAPIService, common::svctag::ServiceProxy>>(),
        services_->get<ioc::Named<common::IUploadFileService, common::svctag::ServiceProxy>>(),
        services_->get<ioc::Named<common::IUploadAPIService, common::svctag::ServiceProxy>>(),
        services_->get<ioc::Named<common::IAdditionalAPIService, common::svctag::ServiceProxy>>(), nullptr,
        Context::NewGuestContext, Args{});
    bool brokenShown = false;
    auto brokenGuard = whenVisible(broken.get(), [&] {
        brokenShown = true;
        broken->hide();
    });
    EXPECT_EQ(broken->exec(), QDialog::Rejected);
    EXPECT_FALSE(brokenShown);
    EXPECT_FALSE(broken->isInitialized());
    EXPECT_EQ(broken->lastError(), QStringLiteral("The server is unreachable."));
}

// A save the host refuses goes through handleSaveDataFailure: the message box of the
// host's dialogs, and the reason stays in the validation label, above the rules'
// message, through later validations.
TEST_F(PublishCardHostBaseTest, AFailedSaveIsReportedInABoxAndTheLabel)
{
    auto dialog = open(Context::NewGuestContext);
    dialog->show();
    auto f = dialog->form();
    f->firstNameEdit->setText(QStringLiteral("Nameless"));
    f->displayNameEdit->setText(QStringLiteral("Nameless guest"));
    f->idCardEdit->setText(QStringLiteral("ZZ000001"));
    dialog->accept(); // the host refuses a guest without a last name
    ASSERT_FALSE(dialog->isClosed());
    ASSERT_FALSE(dialog->lastError().isEmpty());
    auto box = dialog->findChild<QMessageBox*>();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Saving failed"));
    EXPECT_EQ(box->text(), dialog->lastError());
    const QString nameRule = QStringLiteral("User must have a name between 2 and 50 characters.");
    EXPECT_EQ(f->validationLabel->text(), dialog->lastError() + QLatin1Char('\n') + nameRule);
    EXPECT_TRUE(dialog->validate()); // that rule only warns
    EXPECT_EQ(f->validationLabel->text(), dialog->lastError() + QLatin1Char('\n') + nameRule);
    box->close();
}

// The dialog's messages about a person go when another person is chosen.
TEST_F(PublishCardHostBaseTest, ChoosingSomeoneClearsTheMessagesAboutNobody)
{
    auto dialog = open(Context::RegisteredGuestContext);
    auto f = dialog->form();
    dialog->accept();
    EXPECT_FALSE(dialog->isClosed());
    EXPECT_EQ(f->validationLabel->text(), QStringLiteral("Select a user to publish cards"));
    f->userSelector->setCurrentIndex(f->userSelector->findData(guest_->getId(), Qt::UserRole + 1));
    ASSERT_TRUE(dialog->getCurrentUser());
    EXPECT_FALSE(f->validationLabel->text().contains(QStringLiteral("Select a user")));
}

} // namespace
