// The desktop client's "Publish card" button on the remote road: the host program (a
// child process on a seeded database with a password key, HTTPS on loopback) serves
// the card dialog's five services, and its users API runs the plug-in's replaced
// methods. The plug-in's dialog opens in its four contexts with the server's data; a
// new guest's identification type and visitor reason reach the server's database; the
// client never holds the password key and no answer carries it.
#include "host/net/auth/AuthenticationService.h"
#include "host/client/cards/PublishCardActions.h"
#include "host/client/framework/EntityManager.h"
#include "host/client/framework/InjectorHelper.h"
#include "host/programs/clientapp/DesktopClient.h"
#include "host/client/ui/UsersAndDepartmentsPage.h"
#include "host/core/crypto/DatabaseHelper.h"
#include "host/testing/seed/DemoSeed.h"
#include "host/core/entity/Entities.h"
#include "host/net/remote/ServerControlService.h"
#include "host/core/services/DataSet.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/IUsersAPIService.h"
#include "tests/host/programs/clientapp/HostProgramProcess.h"
#include "tests/host/support/TestCertificates.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>

using namespace vantor;
using Context = common::IPublishCardDialog::PublishContext;

namespace {

// One password serves both administrators, card-admin and card-reader.
const QString kPassword = QStringLiteral("remote-card-Pw-19b4");

// One host process and one folder, held in static members, serve every test in the suite. Each
// test gets a fresh client that talks to the host only over HTTPS.
class RemoteCardTest : public ::testing::Test
{
protected:
    // The key file is written before the host starts, because --key-file points at it. card-admin
    // is added through the running host. card-reader is then written straight into the server's
    // file with Read access. A failing ASSERT here returns only from this function.
    static void SetUpTestSuite()
    {
        dir_ = new QTemporaryDir();
        // The server's password key: 32 random bytes the client must never see.
        key_.resize(32);
        // 8 quint32 values fill the 32 bytes. The key stays in key_ so a later test can search the
        // server's replies for it.
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(key_.data()), 8);
        QFile keyFile(dir_->filePath("password.key"));
        ASSERT_TRUE(keyFile.open(QIODevice::WriteOnly));
        keyFile.write(key_);
        keyFile.close();
        auto const& certificates = vantor::testing::TestCertificates::shared();
        host_ = new vantor::testing::HostProgramProcess();
        ASSERT_TRUE(host_->start(
            QStringLiteral(HOST_PATH),
            {"--db", dir_->filePath("host.sqlite"), "--key-file", dir_->filePath("password.key"), "--seed", "--plugin",
             QStringLiteral(PLUGIN_PATH), "--listen", "127.0.0.1:0", "--server-cert", certificates.serverCertificate,
             "--server-key", certificates.serverKey}));
        serverUrl_ = host_->serverUrl();
        ASSERT_TRUE(host_->addAdministrator(QStringLiteral("card-admin"), kPassword));
        // An administrator who may only read cards, added to the server's file.
        auto database = serverDatabase();
        common::AuthenticationService authentication(database);
        host::DemoSeed::addAdministrator(database, authentication, QStringLiteral("card-reader"), kPassword,
                                         db::AdminPrivilegeAccessLevel::Read);
    }

    // The host is deleted before the folder that holds its database and key file.
    static void TearDownTestSuite()
    {
        delete host_;
        host_ = nullptr;
        delete dir_;
        dir_ = nullptr;
    }

    // Every test starts as card-admin; one test restarts as card-reader.
    void SetUp() override { startClient(QStringLiteral("card-admin")); }
    void TearDown() override { client_.reset(); }

    // If suite setup failed before the host printed its URL, serverUrl_ is empty and the test
    // stops here. The old client is reset before the new one is made, so only one exists at a
    // time.
    void startClient(QString const& userName)
    {
        ASSERT_FALSE(serverUrl_.isEmpty());
        client_.reset();
        host::DesktopClient::Options options;
        options.pluginPath = QStringLiteral(PLUGIN_PATH);
        options.serverUrl = serverUrl_;
        // No database path and no key file are given: the client works only through the server URL
        // and its CA certificate.
        options.caCertificateFile = vantor::testing::TestCertificates::shared().serverCaCertificate;
        options.userName = userName;
        options.password = kPassword;
        client_ = std::make_unique<host::DesktopClient>(options);
        client_->start();
        ASSERT_TRUE(client_->login(false));
        client_->openMainWindow();
    }

    // The server's database, read fresh from its file.
    static std::shared_ptr<common::EntityService> serverDatabase()
    {
        // Opened anew on each call, so it sees what the host has written since.
        return common::EntityService::open(dir_->filePath("host.sqlite"));
    }
    // The entity reads its relations through the database it came from: kept open.
    std::shared_ptr<db::User> storedUser(QString const& lastName)
    {
        // Replaces the previous database, so the fixture keeps open only the source of the latest
        // entity.
        database_ = serverDatabase();
        return database_->getOne<db::User>(
            common::Predicate(common::PredicateOperator::Equal, db::User::LastName, lastName));
    }

    std::unique_ptr<host::DesktopClient> client_;
    std::shared_ptr<common::EntityService> database_;
    static inline QTemporaryDir* dir_ = nullptr;
    static inline vantor::testing::HostProgramProcess* host_ = nullptr;
    static inline QString serverUrl_;
    static inline QByteArray key_;
};

} // namespace

TEST_F(RemoteCardTest, TheUsersPageHasThePublishCardButtonWithTheFourActions)
{
    auto* button = client_->usersAndDepartmentsPage()->toolBar()->findChild<QToolButton*>("publishCardButton");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("Publish card"));
    ASSERT_TRUE(button->menu());
    QStringList texts, expected;
    for (auto* action : button->menu()->actions())
        texts << action->text();
    for (auto const& action : host::PublishCardActions::actions())
        expected << action.text;
    EXPECT_EQ(texts, expected);
}

// Each context opens the plug-in's dialog on the server's data (the visitor reasons
// come from the plug-in's replaced get on the server); a new guest saved there holds
// the chosen identification type and visitor reason in the server's database.
TEST_F(RemoteCardTest, TheFourContextsOpenAndANewGuestIsStoredOnTheServer)
{
    // Read from the server's file, not through the client, to compare with what the dialog shows.
    auto anna = storedUser(QStringLiteral("Kertesz"));
    ASSERT_TRUE(anna);
    ASSERT_TRUE(anna->getSelvaranVisitorReason());
    const QString annasReason = anna->getSelvaranVisitorReason()->getName();
    int workerId = 0;
    // The test `workerId == 0` keeps the first non-guest in getAll order. A worker is needed for
    // the temporary-card context.
    for (auto const& user : serverDatabase()->getAll<db::User>())
        if (!user->getIsGuest() && workerId == 0)
            workerId = user->getId();
    ASSERT_NE(workerId, 0);

    struct Case {
        Context context;
        int chosen;
    };
    // Three contexts are only opened and rejected. NewGuestContext, the fourth, is saved below.
    for (auto const& c : {Case{Context::TemporaryCardContext, workerId}, Case{Context::RegisteredGuestContext, anna->getId()},
                          Case{Context::GuestEditContext, anna->getId()}}) {
        QString className, firstName, reasonShown;
        int reasons = 0;
        // The callback rejects and returns false, so nothing is saved, and open's return value is
        // not used.
        host::PublishCardActions::open(client_->mainWindow(), c.context, c.chosen,
                                       [&](common::IPublishCardDialog* opened) {
                                           QDialog* dialog = opened->dialog();
                                           className = QString::fromLatin1(dialog->metaObject()->className());
                                           firstName = dialog->findChild<QLineEdit*>("firstNameEdit")->text();
                                           auto* reason = dialog->findChild<QComboBox*>("reasonOfEntryComboBox");
                                           reasons = reason->count();
                                           reasonShown = reason->currentText();
                                           dialog->reject();
                                           return false;
                                       });
        // Cast to int so the context can be streamed into failure messages.
        const int context = static_cast<int>(c.context);
        EXPECT_EQ(className, "vantor::client::SelvaranPublishCardDialog") << context;
        EXPECT_GT(reasons, 0) << context;
        // Only the edit context loads Anna's own values; the other contexts are checked only for
        // the class and for a non-empty reason list.
        if (c.context == Context::GuestEditContext) {
            EXPECT_EQ(firstName, "Anna");
            EXPECT_EQ(reasonShown, annasReason);
        }
    }

    QString className, reasonChosen, validation;
    // A new guest has no existing user, so 0 is passed as the chosen id.
    const bool accepted = host::PublishCardActions::open(
        client_->mainWindow(), Context::NewGuestContext, 0, [&](common::IPublishCardDialog* opened) {
            QDialog* dialog = opened->dialog();
            className = QString::fromLatin1(dialog->metaObject()->className());
            dialog->findChild<QLineEdit*>("firstNameEdit")->setText(QStringLiteral("Erik"));
            dialog->findChild<QLineEdit*>("lastNameEdit")->setText(QStringLiteral("Remote-Guest"));
            dialog->findChild<QLineEdit*>("idCardEdit")->setText(QStringLiteral("XY987654"));
            auto* idType = dialog->findChild<QComboBox*>("idTypeComboBox");
            idType->setCurrentIndex(idType->findData(QStringLiteral("7"), Qt::UserRole));
            auto* reason = dialog->findChild<QComboBox*>("reasonOfEntryComboBox");
            // The last reason is chosen, and its text is kept to compare with the server's copy.
            reason->setCurrentIndex(reason->count() - 1);
            reasonChosen = reason->currentText();
            dialog->accept();
            validation = dialog->findChild<QLabel*>("validationLabel")->text();
            return dialog->result() == QDialog::Accepted;
        });
    EXPECT_EQ(className, "vantor::client::SelvaranPublishCardDialog");
    ASSERT_TRUE(accepted) << validation.toStdString();

    // Read fresh from the server's file, so a match proves the save went through the host into its
    // database.
    auto saved = storedUser(QStringLiteral("Remote-Guest"));
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->getIsGuest());
    EXPECT_EQ(saved->getIdentificationTypeId(), 7);
    ASSERT_TRUE(saved->getSelvaranVisitorReason());
    EXPECT_EQ(saved->getSelvaranVisitorReason()->getName(), reasonChosen);
}

// The client works without the password key, and none of the dialog's answers
// carries the server's key in any form.
TEST_F(RemoteCardTest, ThePasswordKeyNeverLeavesTheServer)
{
    // Checked in this test process, both before and after the raw calls.
    EXPECT_FALSE(common::DatabaseHelper::isKeyAvailable());
    auto anna = storedUser(QStringLiteral("Kertesz"));
    ASSERT_TRUE(anna);
    // A raw connection of its own, apart from the fixture's client, so the reply bodies can be
    // searched directly.
    common::ServerControlService connection(QUrl(serverUrl_),
                                            vantor::testing::TestCertificates::shared().serverCaCertificate);
    connection.login(QStringLiteral("card-admin"), kPassword);
    // One body has no user, one names Anna. Both must return her data and none of the key.
    for (QByteArray const& body : {QByteArray(R"({"hasUserId": false, "userId": 0})"),
                                   QStringLiteral(R"({"hasUserId": true, "userId": %1})").arg(anna->getId()).toUtf8()}) {
        // The auth-token header carries the token from the log-in above.
        const auto reply = connection.post(QUrl(serverUrl_ + "/api/UsersAPIService/getDataForEditVisitorDialog"), body,
                                           {{"auth-token", connection.getAuthToken().toUtf8()}});
        ASSERT_EQ(reply.status, 200) << reply.body.left(200).toStdString();
        EXPECT_TRUE(reply.body.contains("Kertesz"));
        // The key is looked for raw, as hex, as Base64 and as URL-safe Base64.
        for (QByteArray const& form : {key_, key_.toHex(), key_.toBase64(), key_.toBase64(QByteArray::Base64UrlEncoding)})
            EXPECT_FALSE(reply.body.contains(form));
    }
    connection.logout();
    EXPECT_FALSE(common::DatabaseHelper::isKeyAvailable());
}

// An administrator without the right to publish cards reads the dialog's data, but
// the server refuses the save (403) and stores nothing.
TEST_F(RemoteCardTest, ACallerWithoutThePublishingRightIsRefused)
{
    // Replaces the card-admin client made in SetUp.
    startClient(QStringLiteral("card-reader"));
    // Takes the users service from the client's injector, so the calls go to the server as
    // card-reader.
    auto users = client::InjectorHelper::getInstance({})->inject<common::IUsersAPIService>();
    ASSERT_TRUE(users);
    auto load = users->getDataForEditVisitorDialog({}, {});
    load->runSync();
    ASSERT_TRUE(load->resultAvailable());

    // The snapshot gets a copy of the loaded data before the guest is created. The manager is
    // linked to the snapshot, and its persist set is built from that state.
    auto manager = std::make_shared<client::EntityManager>();
    auto snapshot = std::make_shared<client::EntityManager>();
    manager->setOtherManager(snapshot.get());
    manager->loadData(load->getResult());
    snapshot->copyData(manager, false);
    auto guest = manager->create<db::User>();
    guest->setLastName(QStringLiteral("Reader-Guest"));
    guest->setIsGuest(true);
    auto changes = manager->getDataSetForPersist();
    manager->exportEntityChanges<db::User>(changes);

    // Only the change set is given; the other arguments are left empty or false.
    auto save = users->saveDataForEditVisitorDialog(changes, {}, false, QString(), {}, -1, false, false, false);
    save->runSync();
    // A refused save leaves no result; its stored exception is rethrown to get the message.
    EXPECT_FALSE(save->resultAvailable());
    std::string refusal;
    // With no stored exception, refusal stays empty and the 403 check fails.
    try {
        if (auto error = save->getStoredException())
            std::rethrow_exception(error);
    } catch (std::exception const& e) {
        refusal = e.what();
    }
    EXPECT_NE(refusal.find("403"), std::string::npos) << refusal;
    // A fresh read of the server's file shows that no guest was stored.
    EXPECT_FALSE(storedUser(QStringLiteral("Reader-Guest")));
}
