// The configuration dialog on the remote proxy: what it loads and saves crosses the
// host's client-server connection as JSON.
#include "client/SelvaranConfigurationDialog.h"
#include "host/core/api/AdminPrivilegeStore.h"
#include "host/core/api/IEventListPage.h"
#include "host/client/ui/IUsersAndDepartmentsPage.h"
#include "host/core/api/Privilege.h"
#include "host/client/framework/CheckableEntityModel.h"
#include "host/client/framework/ClientSession.h"
#include "host/client/framework/EntityModel.h"
#include "host/client/framework/EntitySelector.h"
#include "host/client/framework/SmartToolBar.h"
#include "host/core/crypto/DatabaseHelper.h"
#include "host/core/entity/Entities.h"
#include "host/core/services/EntityService.h"
#include "remote/RemoteSelvaranAPIService.h"
#include "tests/host/support/LogCapture.h"
#include "tests/remote/endtoend/RemoteTestBed.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace vantor;

// Doors moved and given to a new HFE, a door serial number, the password, the access
// group and the ignore-SSL flag, saved from a remote client, are what the server stores;
// the typed password is in no log line, neither in clear nor encoded.
TEST(ConfigurationDialogRemote, EditsReachTheServer)
{
    // The dialog here talks to the server through the host's client-server connection instead of
    // the local proxy.
    vantor::testing::RemoteTestBed bed;
    auto es = bed.env->entityService;
    bed.configureClientCertificate();
    auto hfe = bed.addHfe(QStringLiteral("https://127.0.0.1:1"));
    hfe->setSerialNumber("HFE-A");
    hfe->save();
    QList<std::shared_ptr<db::Door>> doors;
    // doors[0] belongs to HFE-A from the start; doors[1]..doors[3] are free.
    for (int i = 1; i <= 4; ++i)
        doors << bed.addDoor(i == 1 ? hfe : nullptr, QStringLiteral("GATE-%1").arg(i))->getDoor<false>();
    auto group = es->createInitialized<db::AccessGroup>();
    group->setName("Workers");
    group->save();
    // The administrator may also add and delete HFEs.
    for (auto const& admin : es->getAll<db::Administrator>())
        if (admin->getUsername() == "admin")
            for (auto const& g : admin->getAdminGroups())
                common::AdminPrivilegeStore(es).grant(g->getId(), common::Privilege(typeid(common::IEventListPage)),
                                                      db::AdminPrivilegeAccessLevel::Write);
    // The grant just above gives "admin" the event-list right, without which the dialog shows no
    // tool buttons and no HFE could be added; the client session reads the same entity service, so
    // it sees that grant.
    auto client = bed.clientFor(QStringLiteral("admin"));
    client::IClientSession::setCurrent(std::make_shared<client::ClientSession>(es, QStringLiteral("admin")));
    // The guard clears the current session even when an ASSERT leaves the test early.
    struct SignOut {
        ~SignOut() { client::IClientSession::setCurrent(nullptr); }
    } signOut;

    // Capturing starts before the dialog exists, so every line from loading to saving is searched
    // for the password.
    vantor::testing::LogCapture log;
    {
        // The dialog is built directly on the client's proxy and destroyed at the end of this
        // block, before the server's state is read.
        client::SelvaranConfigurationDialog dialog(client.proxy);
        ASSERT_TRUE(dialog.initialize()) << dialog.lastError().toStdString();
        dialog.show();
        auto hfes = dialog.findChild<QTableView*>("hFETableView");
        ASSERT_EQ(hfes->model()->rowCount(), 1);
        auto selector = dialog.findChild<client::core::EntitySelector*>()->model();
        // Finds the door's row in the selector and sets its check state; returns setData's answer
        // (false when the check is refused) or false when the door is not offered.
        auto check = [&](int doorId, bool on) {
            for (int row = 0; row < selector->rowCount(); ++row)
                if (selector->getEntity(selector->index(row, 0))->getId() == doorId)
                    return selector->setData(selector->index(row, 0), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
            return false;
        };
        // The first HFE, HFE-A, is selected at load, so doors[1] joins doors[0] there.
        EXPECT_TRUE(check(doors[1]->getId(), true));
        auto bar = dialog.findChild<QWidget*>("hFEToolbarWrapper")->findChild<client::SmartToolBar*>();
        ASSERT_TRUE(bar);
        // The first toolbar button adds an HFE and selects it, so the serial number, URL and the
        // next two checks apply to the new HFE.
        bar->buttons().value(0)->click();
        dialog.findChild<QLineEdit*>("serialLineEdit")->setText("HFE-NEW");
        dialog.findChild<QLineEdit*>("urlLineEdit")->setText("https://new.example");
        EXPECT_TRUE(check(doors[2]->getId(), true));
        EXPECT_TRUE(check(doors[3]->getId(), true));
        auto doorsView = dialog.findChild<QTableView*>("doorTableView");
        // Row 0 of the door table is expected to be doors[0], whose external id is checked after
        // saving.
        doorsView->selectRow(0);
        dialog.findChild<QLineEdit*>("doorSerialNumberLineEdit")->setText("SERIAL-1");
        dialog.findChild<QLineEdit*>("passwordLineEdit")->setText("remote-secret");
        dialog.findChild<QCheckBox*>("ignoreCheckBox")->setChecked(true);
        auto combo = dialog.findChild<QComboBox*>("accessGroupComboBox");
        // Items carry the group id as data, so the index is found by id rather than by name.
        combo->setCurrentIndex(combo->findData(group->getId()));
        dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        // isClosed tells that the save was accepted; otherwise the dialog's last error is printed.
        EXPECT_TRUE(dialog.isClosed()) << dialog.lastError().toStdString();
    }
    // Settling lets the server finish storing before the database is read.
    bed.settle();
    auto stored = es->getAll<db::Selvaran_HFE>();
    ASSERT_EQ(stored.size(), 2);
    // Doors are grouped by serial number because the new HFE's id is not known to the test.
    QMap<QString, QList<int>> doorsOf;
    for (auto const& h : stored) {
        QList<int> ids;
        for (auto const& d : h->getDoors<false>())
            ids << d->getId();
        std::sort(ids.begin(), ids.end());
        doorsOf.insert(h->getSerialNumber(), ids);
    }
    EXPECT_EQ(doorsOf.value("HFE-A"), (QList<int>{doors[0]->getId(), doors[1]->getId()}));
    EXPECT_EQ(doorsOf.value("HFE-NEW"), (QList<int>{doors[2]->getId(), doors[3]->getId()}));
    EXPECT_EQ(es->getById<db::Door>(doors[0]->getId())->getExternalId(), "SERIAL-1");
    auto config = es->getAll<db::Selvaran_Config>().value(0);
    ASSERT_TRUE(config);
    // The stored password is encoded; decoding it must give back exactly what was typed.
    EXPECT_EQ(common::DatabaseHelper::dechipper(config->getPassword()), "remote-secret");
    ASSERT_TRUE(config->getAccessGroup<false>());
    EXPECT_EQ(config->getAccessGroup<false>()->getId(), group->getId());
    // The ignore-SSL flag is kept in QSettings, not in the configuration entity.
    EXPECT_TRUE(QSettings().value("SelvaranPlugin/IgnoreSslErrors").toBool());
    EXPECT_EQ(log.count("remote-secret"), 0);
    // Neither the typed text nor the stored encoded form may appear in any captured log line.
    EXPECT_EQ(log.count(config->getPassword()), 0);
}
