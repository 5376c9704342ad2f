// The desktop client's "Publish card" buttons in process on a seeded SQLite file,
// with the built plug-in loaded by path: the plug-in's card dialog opens for a guest
// with the guest's stored values, and its save stores the identification type and
// the visitor reason through the plug-in's replaced users methods in this process.
#include "host/client/cards/PublishCardActions.h"
#include "host/programs/clientapp/DesktopClient.h"
#include "host/client/ui/UsersAndDepartmentsPage.h"
#include "host/core/entity/Entities.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/HostEnvironment.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>

using namespace vantor;
using Context = common::IPublishCardDialog::PublishContext;

namespace {

// Each test gets its own temporary folder and a desktop client running in process on a seeded
// SQLite file inside it, logged in as admin with its main window open, so a test can both drive
// the UI and read back the same file.
class DesktopClientCardTest : public ::testing::Test
{
protected:
    // The order is needed: start, then login, then openMainWindow. A failing ASSERT stops SetUp,
    // and gtest then skips the test body.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        host::DesktopClient::Options options;
        options.pluginPath = QStringLiteral(PLUGIN_PATH);
        options.inProcess = true;
        options.databasePath = dir_.filePath(QStringLiteral("client.sqlite"));
        // seed fills the new file, so the guest with last name Kertesz that the tests look up is
        // already there.
        options.seed = true;
        options.userName = QStringLiteral("admin");
        options.password = QStringLiteral("test-only-Pw-4e1a");
        options.keyFilePath = dir_.filePath(QStringLiteral("password.key"));
        client_ = std::make_unique<host::DesktopClient>(options);
        client_->start();
        ASSERT_TRUE(client_->login(false));
        client_->openMainWindow();
    }
    // The client is destroyed here, before dir_ removes the folder that holds its database and key
    // file.
    void TearDown() override { client_.reset(); }

    // Searches by last name through the client's own entity service. Tests ASSERT the result
    // before using it.
    std::shared_ptr<db::User> stored(QString const& lastName)
    {
        return client_->environment()->entityService->getOne<db::User>(
            common::Predicate(common::PredicateOperator::Equal, db::User::LastName, lastName));
    }

    // Declared before client_, so the folder is built first and destroyed last.
    QTemporaryDir dir_;
    std::unique_ptr<host::DesktopClient> client_;
};

} // namespace

TEST_F(DesktopClientCardTest, TheUsersPageHasTheFourActions)
{
    // Both the texts and their order must match PublishCardActions::actions().
    auto* button = client_->usersAndDepartmentsPage()->toolBar()->findChild<QToolButton*>("publishCardButton");
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->menu());
    QStringList texts;
    for (auto* action : button->menu()->actions())
        texts << action->text();
    QStringList expected;
    for (auto const& action : host::PublishCardActions::actions())
        expected << action.text;
    EXPECT_EQ(texts, expected);
}

TEST_F(DesktopClientCardTest, AGuestIsEditedAndSavedThroughThePluginsDialog)
{
    auto anna = stored(QStringLiteral("Kertesz"));
    ASSERT_TRUE(anna);
    // The page's row of the guest is the chosen user.
    auto* page = client_->usersAndDepartmentsPage();
    // Column 0 of each row holds the user id under Qt::UserRole. Setting the current cell is what
    // makes that user the page's chosen user.
    for (int row = 0; row < page->userTable()->rowCount(); ++row)
        if (page->userTable()->item(row, 0)->data(Qt::UserRole).toInt() == anna->getId())
            page->userTable()->setCurrentCell(row, 0);
    ASSERT_TRUE(page->chosenUser());
    EXPECT_EQ(page->chosenUser()->id, anna->getId());
    EXPECT_TRUE(page->chosenUser()->guest);

    // Read before the dialog opens, to check that the dialog shows it and that the new choice
    // differs from it.
    const QString storedReason = anna->getSelvaranVisitorReason()->getName();
    QString className, firstName, reasonShown, reasonChosen, validation;
    const bool accepted = host::PublishCardActions::open(
        client_->mainWindow(), Context::GuestEditContext, anna->getId(), [&](common::IPublishCardDialog* opened) {
            QDialog* dialog = opened->dialog();
            className = QString::fromLatin1(dialog->metaObject()->className());
            firstName = dialog->findChild<QLineEdit*>(QStringLiteral("firstNameEdit"))->text();
            auto* reason = dialog->findChild<QComboBox*>(QStringLiteral("reasonOfEntryComboBox"));
            auto* idType = dialog->findChild<QComboBox*>(QStringLiteral("idTypeComboBox"));
            reasonShown = reason->currentText();
            // Picks an entry other than the current one: with 4 reasons, current 3 gives 0 and
            // current 1 gives 3. The reason only changes if there are at least two entries.
            reason->setCurrentIndex(reason->count() - 1 == reason->currentIndex() ? 0 : reason->count() - 1);
            reasonChosen = reason->currentText();
            // Chooses the entry whose UserRole data is "7"; the value 7 is expected in the file at
            // the end.
            idType->setCurrentIndex(idType->findData(QStringLiteral("7"), Qt::UserRole));
            // The dialog's result, not the call to accept, decides. The validation label is read
            // afterwards, so a refused save shows why in the failure message.
            dialog->accept();
            validation = dialog->findChild<QLabel*>(QStringLiteral("validationLabel"))->text();
            return dialog->result() == QDialog::Accepted;
        });
    EXPECT_EQ(className, "vantor::client::SelvaranPublishCardDialog");
    EXPECT_EQ(firstName, "Anna");
    EXPECT_EQ(reasonShown, storedReason);
    EXPECT_NE(reasonChosen, storedReason);
    ASSERT_TRUE(accepted) << validation.toStdString();

    // A fresh read of the file: the plug-in's relation and the host's user fields.
    auto reread = common::EntityService::open(dir_.filePath(QStringLiteral("client.sqlite")));
    auto saved = reread->getById<db::User>(anna->getId());
    EXPECT_EQ(saved->getIdentificationTypeId(), 7);
    ASSERT_TRUE(saved->getSelvaranVisitorReason());
    EXPECT_EQ(saved->getSelvaranVisitorReason()->getName(), reasonChosen);
    // The guest type, which the dialog does not touch, keeps its seeded name through the save.
    EXPECT_EQ(saved->getGuestType()->getName(), "Contractor");
}
