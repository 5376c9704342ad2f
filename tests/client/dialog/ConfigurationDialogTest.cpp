// The configuration dialog on a seeded SQLite database through the local proxy and the
// real synchronisation service: loading, editing, saving, cancelling and privileges.
#include "tests/client/dialog/ConfigurationDialogFixture.h"
#include "tests/host/support/DiskFull.h"

#include "backend/SelvaranAPIService.h"
#include "host/client/framework/CheckableEntityModel.h"
#include "host/client/framework/EntityManager.h"
#include "host/client/framework/EntityModel.h"
#include "host/client/framework/EntitySelector.h"
#include "host/client/framework/LockManager.h"
#include "host/client/framework/OverlayWaitingSpinner.h"
#include "host/client/framework/PlaceholderTutorial.h"
#include "host/client/framework/UIFactory.h"
#include "host/core/tasks/AsyncFunction.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "common/ISelvaranAPIServiceMeta.h"
#include "plugin/SelvaranPlugin.h"
#include "host/client/framework/SmartToolBar.h"
#include "host/core/crypto/DatabaseHelper.h"
#include "host/core/services/EntityService.h"
#include "tests/host/support/LogCapture.h"
#include "tests/host/support/TestCertificates.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTranslator>
#include <QTest>
#include <QPointer>
#include <QCollator>

#include <gtest/gtest.h>

using namespace vantor;
using vantor::client::SelvaranConfigurationDialog;
using vantor::testing::BoxAnswerer;

namespace {

class ConfigurationDialogTest : public vantor::testing::ConfigurationDialogFixture
{
protected:
    QTableView* table(QWidget* d, const char* name) { return widget<QTableView>(d, name); }
    QLineEdit* edit(QWidget* d, const char* name) { return widget<QLineEdit>(d, name); }
    QStackedWidget* stack(QWidget* d, const char* name) { return widget<QStackedWidget>(d, name); }


    // The entity shown in a row of a table.
    template <typename E>
    static std::shared_ptr<E> entityAt(QTableView* view, int row)
    {
        auto model = qobject_cast<client::core::EntityModel*>(view->model());
        return model ? model->getEntity<E>(model->index(row, 0)) : nullptr;
    }
    template <typename E>
    static int rowOf(QTableView* view, int id)
    {
        auto model = qobject_cast<client::core::EntityModel*>(view->model());
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->getEntity(model->index(row, 0))->getId() == id)
                return row;
        return -1;
    }
    static client::core::CheckableEntityModel* selector(QWidget* d)
    {
        auto found = d->findChild<client::core::EntitySelector*>();
        return found ? found->model() : nullptr;
    }
    static QList<int> offeredDoorIds(QWidget* d)
    {
        QList<int> ids;
        auto model = selector(d);
        for (int row = 0; row < model->rowCount(); ++row)
            ids << model->getEntity(model->index(row, 0))->getId();
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    static bool check(QWidget* d, int doorId, bool on)
    {
        auto model = selector(d);
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->getEntity(model->index(row, 0))->getId() == doorId)
                return model->setData(model->index(row, 0), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
        ADD_FAILURE() << "door " << doorId << " is not offered";
        return false;
    }
    static QPushButton* button(QWidget* d, QDialogButtonBox::StandardButton which)
    {
        return widget<QDialogButtonBox>(d, "buttonBox")->button(which);
    }
    static QList<QToolButton*> toolButtons(QWidget* d, const char* wrapper)
    {
        auto bar = widget<QWidget>(d, wrapper)->findChild<client::SmartToolBar*>();
        return bar ? bar->buttons() : QList<QToolButton*>();
    }
    int id(int door) const { return doors[door - 1]->getId(); }
};

} // namespace

// Loading: the three tables, the first HFE and category selected, the door editor on
// its placeholder, the certificate fields (password never shown), the access group.
TEST_F(ConfigurationDialogTest, LoadsTheConfiguration)
{
    auto dialog = open();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(table(dialog.get(), "hFETableView")->model()->rowCount(), 2);
    EXPECT_EQ(table(dialog.get(), "categoryTableView")->model()->rowCount(), 2);
    EXPECT_EQ(table(dialog.get(), "doorTableView")->model()->rowCount(), 6); // turnstiles only
    EXPECT_EQ(table(dialog.get(), "hFETableView")->model()->headerData(0, Qt::Horizontal).toString(), "URL");
    EXPECT_EQ(table(dialog.get(), "doorTableView")->model()->headerData(1, Qt::Horizontal).toString(), "Serial Number");

    auto hfeRows = table(dialog.get(), "hFETableView")->selectionModel()->selectedRows();
    ASSERT_EQ(hfeRows.size(), 1);
    auto shown = entityAt<db::Selvaran_HFE>(table(dialog.get(), "hFETableView"), hfeRows.first().row());
    EXPECT_EQ(edit(dialog.get(), "urlLineEdit")->text(), shown->getBaseURL());
    EXPECT_EQ(edit(dialog.get(), "serialLineEdit")->text(), shown->getSerialNumber());
    EXPECT_EQ(stack(dialog.get(), "stackedWidget")->currentIndex(), 0);
    EXPECT_EQ(table(dialog.get(), "categoryTableView")->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(stack(dialog.get(), "stackedWidget_2")->currentIndex(), 0);
    EXPECT_TRUE(table(dialog.get(), "doorTableView")->selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(stack(dialog.get(), "stackedWidget_3")->currentIndex(), 1);
    auto placeholders = dialog->findChildren<client::PlaceholderTutorial*>();
    QStringList titles;
    for (auto placeholder : placeholders)
        titles << placeholder->title();
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"Select a HFE to edit", "Select a category to edit", "Select a turnstile gate to edit"}));

    EXPECT_EQ(edit(dialog.get(), "sslLineEdit")->text(), vantor::testing::TestCertificates::shared().clientBundle);
    auto password = edit(dialog.get(), "passwordLineEdit");
    EXPECT_EQ(password->text(), "");
    EXPECT_EQ(password->placeholderText(), "(unchanged)");
    EXPECT_TRUE(password->isEnabled());
    EXPECT_EQ(password->toolTip(), "");
    EXPECT_FALSE(widget<QCheckBox>(dialog.get(), "ignoreCheckBox")->isChecked());

    auto combo = widget<QComboBox>(dialog.get(), "accessGroupComboBox");
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), "No group");
    EXPECT_EQ(combo->itemData(0).toInt(), -1);
    EXPECT_EQ(combo->currentData().toInt(), groups[0]->getId());
    EXPECT_EQ(toolButtons(dialog.get(), "hFEToolbarWrapper").size(), 2);
    EXPECT_EQ(toolButtons(dialog.get(), "categoryToolbarWrapper").size(), 2);
    EXPECT_TRUE(button(dialog.get(), QDialogButtonBox::Ok)->isVisible());
    EXPECT_EQ(widget<QLabel>(dialog.get(), "validationLabel")->text(), "");
}

// A door is offered to one HFE at a time, an HFE takes at most four, and the doors
// checked when the dialog is accepted are the HFEs' doors in the database.
TEST_F(ConfigurationDialogTest, DoorSelectionWithTheFourDoorLimit)
{
    auto dialog = open();
    ASSERT_TRUE(dialog);
    auto hfes = table(dialog.get(), "hFETableView");
    hfes->selectRow(rowOf<db::Selvaran_HFE>(hfes, hfeA->getId()));
    EXPECT_EQ(offeredDoorIds(dialog.get()), (QList<int>{id(1), id(3), id(4), id(5), id(6)}));
    EXPECT_EQ(selector(dialog.get())->checkedCount(), 1);

    EXPECT_TRUE(check(dialog.get(), id(3), true));
    EXPECT_TRUE(check(dialog.get(), id(4), true));
    EXPECT_TRUE(check(dialog.get(), id(5), true));
    EXPECT_FALSE(check(dialog.get(), id(6), true)); // a fifth door is refused
    EXPECT_EQ(selector(dialog.get())->checkedCount(), 4);
    EXPECT_TRUE(check(dialog.get(), id(1), false)); // given back

    // hfeB is offered door1 (free again) and door6, not the doors hfeA holds.
    hfes->selectRow(rowOf<db::Selvaran_HFE>(hfes, hfeB->getId()));
    EXPECT_EQ(offeredDoorIds(dialog.get()), (QList<int>{id(1), id(2), id(6)}));
    EXPECT_TRUE(check(dialog.get(), id(1), true));

    // Selecting back and forth changes nothing.
    hfes->selectRow(rowOf<db::Selvaran_HFE>(hfes, hfeA->getId()));
    EXPECT_EQ(offeredDoorIds(dialog.get()), (QList<int>{id(3), id(4), id(5), id(6)}));
    EXPECT_EQ(selector(dialog.get())->checkedCount(), 3);
    EXPECT_EQ(storedDoorIdsOf(hfeA->getId()), (QList<int>{id(1)})); // nothing saved yet

    button(dialog.get(), QDialogButtonBox::Ok)->click();
    EXPECT_FALSE(dialog->isVisible()) << dialog->lastError().toStdString();
    EXPECT_EQ(storedDoorIdsOf(hfeA->getId()), (QList<int>{id(3), id(4), id(5)}));
    EXPECT_EQ(storedDoorIdsOf(hfeB->getId()), (QList<int>{id(1), id(2)}));
}

// The selector lists the free doors, then the HFE's own, each part by name: the same
// order every time the HFE is shown, whatever order its doors are held in.
TEST_F(ConfigurationDialogTest, DoorSelectorListsDoorsByName)
{
    // Names in the opposite order of the doors' ids.
    const char* names[] = {"Zulu", "Yankee", "X-ray", "Whiskey", "Victor", "Uniform"};
    for (int i = 0; i < doors.size(); ++i) {
        doors[i]->setName(QString::fromLatin1(names[i]));
        doors[i]->save();
    }
    auto rowsInOrder = [](QWidget* d) {
        QList<int> ids;
        auto model = selector(d);
        for (int row = 0; row < model->rowCount(); ++row)
            ids << model->getEntity(model->index(row, 0))->getId();
        return ids;
    };
    const QList<int> expected{id(6), id(5), id(4), id(3), id(1)};

    auto dialog = open();
    ASSERT_TRUE(dialog);
    auto hfes = table(dialog.get(), "hFETableView");
    hfes->selectRow(rowOf<db::Selvaran_HFE>(hfes, hfeA->getId()));
    for (int door : {3, 4, 5})
        EXPECT_TRUE(check(dialog.get(), id(door), true));
    hfes->selectRow(rowOf<db::Selvaran_HFE>(hfes, hfeB->getId()));
    hfes->selectRow(rowOf<db::Selvaran_HFE>(hfes, hfeA->getId()));
    EXPECT_EQ(rowsInOrder(dialog.get()), expected);
    button(dialog.get(), QDialogButtonBox::Ok)->click();
    ASSERT_FALSE(dialog->isVisible()) << dialog->lastError().toStdString();

    auto again = open();
    ASSERT_TRUE(again);
    hfes = table(again.get(), "hFETableView");
    hfes->selectRow(rowOf<db::Selvaran_HFE>(hfes, hfeA->getId()));
    EXPECT_EQ(rowsInOrder(again.get()), expected);
}

// Selecting and deselecting rows writes the shown values back unchanged: nothing is
// left to save.
TEST_F(ConfigurationDialogTest, SelectingRowsChangesNothing)
{
    auto dialog = open();
    ASSERT_TRUE(dialog);
    for (auto name : {"hFETableView", "categoryTableView", "doorTableView"}) {
        auto view = table(dialog.get(), name);
        for (int row = 0; row < view->model()->rowCount(); ++row)
            view->selectRow(row);
        view->selectRow(0);
        view->clearSelection();
    }
    auto manager = dialog->entityManager();
    EXPECT_FALSE(manager->hasChanges());
    // The door checks were applied again: the same relations, nothing to send.
    auto relations = manager->getDataSetForPersist();
    manager->exportRelationChanges<db::Selvaran_HFEDoorsRelation>(relations);
    manager->exportRelationChanges<db::Selvaran_ConfigAccessGroupRelation>(relations);
    EXPECT_TRUE(relations->isEmpty());
}

// Deleting an HFE asks first; on Yes its doors become free and the HFE is gone once
// the dialog is accepted.
TEST_F(ConfigurationDialogTest, DeletingAnHfeAsksFirst)
{
    auto dialog = open();
    ASSERT_TRUE(dialog);
    auto hfes = table(dialog.get(), "hFETableView");
    hfes->selectRow(rowOf<db::Selvaran_HFE>(hfes, hfeB->getId()));
    auto deleteButton = toolButtons(dialog.get(), "hFEToolbarWrapper").value(1);
    ASSERT_TRUE(deleteButton);
    EXPECT_TRUE(deleteButton->isEnabled());

    BoxAnswerer answerer(QMessageBox::No);
    deleteButton->click();
    ASSERT_EQ(answerer.seen(), (QStringList{"Are you sure?: If you remove a HFE, the URL and connections with that type "
                                            "will be deleted. Do you wish to continue?"}));
    EXPECT_EQ(hfes->model()->rowCount(), 2);

    answerer.setAnswer(QMessageBox::Yes);
    deleteButton->click();
    EXPECT_EQ(answerer.seen().size(), 2);
    EXPECT_EQ(hfes->model()->rowCount(), 1);
    EXPECT_TRUE(hfes->selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(stack(dialog.get(), "stackedWidget")->currentIndex(), 1);
    EXPECT_FALSE(deleteButton->isEnabled()); // nothing selected

    // door2 is offered to hfeA again.
    hfes->selectRow(0);
    EXPECT_TRUE(offeredDoorIds(dialog.get()).contains(id(2)));

    button(dialog.get(), QDialogButtonBox::Ok)->click();
    EXPECT_FALSE(dialog->isVisible()) << dialog->lastError().toStdString();
    EXPECT_FALSE(storedHfe(hfeB->getId()));
    EXPECT_EQ(hfeCount(), 1);
    EXPECT_FALSE(storedDoor(id(2))->getSelvaran_HFE<false>());
}

// Two HFEs with one serial number cannot be saved; the message names the problem.
TEST_F(ConfigurationDialogTest, DuplicatedSerialNumbersBlockSaving)
{
    auto dialog = open();
    ASSERT_TRUE(dialog);
    auto add = toolButtons(dialog.get(), "hFEToolbarWrapper").value(0);
    ASSERT_TRUE(add);
    add->click();
    EXPECT_EQ(edit(dialog.get(), "urlLineEdit")->text(), "https://");
    EXPECT_EQ(edit(dialog.get(), "serialLineEdit")->text(), "111222333");
    add->click();
    EXPECT_EQ(table(dialog.get(), "hFETableView")->model()->rowCount(), 4);

    button(dialog.get(), QDialogButtonBox::Ok)->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(widget<QLabel>(dialog.get(), "validationLabel")->text(), "Duplicated serial numbers!");
    EXPECT_EQ(hfeCount(), 2);

    // The second new HFE is selected; a serial number of its own makes the form valid
    // and takes the message away; a duplicate again brings it back.
    edit(dialog.get(), "serialLineEdit")->setText("HFE-A");
    EXPECT_EQ(widget<QLabel>(dialog.get(), "validationLabel")->text(), "Duplicated serial numbers!");
    edit(dialog.get(), "serialLineEdit")->setText("HFE-C");
    EXPECT_EQ(widget<QLabel>(dialog.get(), "validationLabel")->text(), "");
    edit(dialog.get(), "urlLineEdit")->setText("https://hfe-c.example");
    button(dialog.get(), QDialogButtonBox::Ok)->click();
    EXPECT_FALSE(dialog->isVisible()) << dialog->lastError().toStdString();
    QStringList serials;
    for (auto const& hfe : bed->env->entityService->getAll<db::Selvaran_HFE>())
        serials << hfe->getSerialNumber();
    serials.sort();
    EXPECT_EQ(serials, (QStringList{"111222333", "HFE-A", "HFE-B", "HFE-C"}));
}

// Categories: a new one starts as "Category" with code 1 and is selected; its editor
// writes name and code (text that is no number gives 0); deleting asks first.
TEST_F(ConfigurationDialogTest, AddingEditingAndDeletingCategories)
{
    auto dialog = open();
    ASSERT_TRUE(dialog);
    auto categories = table(dialog.get(), "categoryTableView");
    auto add = toolButtons(dialog.get(), "categoryToolbarWrapper").value(0);
    auto remove = toolButtons(dialog.get(), "categoryToolbarWrapper").value(1);
    ASSERT_TRUE(add && remove);
    EXPECT_EQ(add->text(), "Add category");
    EXPECT_EQ(remove->text(), "delete");

    add->click();
    EXPECT_EQ(categories->model()->rowCount(), 3);
    EXPECT_EQ(edit(dialog.get(), "categoryNameLineEdit")->text(), "Category");
    EXPECT_EQ(edit(dialog.get(), "categoryCodeLineEdit")->text(), "1");
    edit(dialog.get(), "categoryNameLineEdit")->setText("Courier");
    edit(dialog.get(), "categoryCodeLineEdit")->setText("12x");
    const int added = categories->selectionModel()->selectedRows().value(0).row();
    EXPECT_EQ(categories->model()->index(added, 0).data().toString(), "Courier");
    EXPECT_EQ(categories->model()->index(added, 1).data().toInt(), 0);
    edit(dialog.get(), "categoryCodeLineEdit")->setText("12");

    std::shared_ptr<db::Selvaran_VisitorReasonCategory> pizza;
    for (auto const& category : storedCategories())
        if (category->getCode() == 11)
            pizza = category;
    ASSERT_TRUE(pizza);
    categories->selectRow(rowOf<db::Selvaran_VisitorReasonCategory>(categories, pizza->getId()));
    BoxAnswerer answerer(QMessageBox::No);
    remove->click();
    ASSERT_EQ(answerer.seen(), (QStringList{"Are you sure?: If you remove a Category, the Name and connections with "
                                            "that type will be deleted. Do you wish to continue?"}));
    EXPECT_EQ(categories->model()->rowCount(), 3);
    answerer.setAnswer(QMessageBox::Yes);
    remove->click();
    EXPECT_EQ(categories->model()->rowCount(), 2);
    EXPECT_TRUE(categories->selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(stack(dialog.get(), "stackedWidget_2")->currentIndex(), 1);
    EXPECT_FALSE(remove->isEnabled());

    button(dialog.get(), QDialogButtonBox::Ok)->click();
    EXPECT_FALSE(dialog->isVisible()) << dialog->lastError().toStdString();
    QMap<int, QString> stored;
    for (auto const& category : storedCategories())
        stored.insert(category->getCode(), category->getName());
    EXPECT_EQ(stored, (QMap<int, QString>{{12, "Courier"}, {15, "Nav Ellenor"}}));
}

// The defaults replace every category; nothing stays selected and the editor holds
// no deleted category.
TEST_F(ConfigurationDialogTest, GeneratingTheDefaultCategories)
{
    auto dialog = open();
    ASSERT_TRUE(dialog);
    auto categories = table(dialog.get(), "categoryTableView");
    ASSERT_EQ(categories->selectionModel()->selectedRows().size(), 1);

    BoxAnswerer answerer(QMessageBox::No);
    widget<QPushButton>(dialog.get(), "generateDefaultButton")->click();
    ASSERT_EQ(answerer.seen(), (QStringList{"Are you sure?: All of your categories will be deleted during the "
                                            "process. Do you wish to continue?"}));
    EXPECT_EQ(categories->model()->rowCount(), 2);

    answerer.setAnswer(QMessageBox::Yes);
    widget<QPushButton>(dialog.get(), "generateDefaultButton")->click();
    EXPECT_EQ(categories->model()->rowCount(), 16);
    EXPECT_TRUE(categories->selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(stack(dialog.get(), "stackedWidget_2")->currentIndex(), 1);
    EXPECT_EQ(edit(dialog.get(), "categoryNameLineEdit")->text(), "");
    // Typing into the hidden editor touches no category.
    edit(dialog.get(), "categoryNameLineEdit")->setText("Changed");
    edit(dialog.get(), "categoryCodeLineEdit")->setText("99");

    button(dialog.get(), QDialogButtonBox::Ok)->click();
    EXPECT_FALSE(dialog->isVisible()) << dialog->lastError().toStdString();
    QMap<int, QString> stored;
    for (auto const& category : storedCategories())
        stored.insert(category->getCode(), category->getName());
    ASSERT_EQ(stored.size(), 16);
    EXPECT_EQ(stored.firstKey(), 1);
    EXPECT_EQ(stored.lastKey(), 16);
    EXPECT_EQ(stored.value(1), "Epitteto");
    EXPECT_EQ(stored.value(11), "Pizzafutar");
    EXPECT_EQ(stored.value(16), "Tek");
}

// A door's serial number edited in the door editor is stored.
TEST_F(ConfigurationDialogTest, DoorSerialNumberIsSaved)
{
    auto dialog = open();
    ASSERT_TRUE(dialog);
    auto doorsView = table(dialog.get(), "doorTableView");
    doorsView->selectRow(rowOf<db::Door>(doorsView, id(4)));
    EXPECT_EQ(stack(dialog.get(), "stackedWidget_3")->currentIndex(), 0);
    EXPECT_EQ(edit(dialog.get(), "doorSerialNumberLineEdit")->text(), "GATE-4");
    edit(dialog.get(), "doorSerialNumberLineEdit")->setText("GATE-4-NEW");
    EXPECT_EQ(doorsView->model()->index(rowOf<db::Door>(doorsView, id(4)), 1).data().toString(), "GATE-4-NEW");
    doorsView->clearSelection();
    EXPECT_EQ(stack(dialog.get(), "stackedWidget_3")->currentIndex(), 1);

    button(dialog.get(), QDialogButtonBox::Ok)->click();
    EXPECT_FALSE(dialog->isVisible()) << dialog->lastError().toStdString();
    EXPECT_EQ(storedDoor(id(4))->getExternalId(), "GATE-4-NEW");
    EXPECT_EQ(storedDoor(id(3))->getExternalId(), "GATE-3");
}

// The password: left empty it stays; typed it is stored encoded (and is not logged);
// typed and cleared again it stays.
TEST_F(ConfigurationDialogTest, PasswordUntouchedNewOrCleared)
{
    const QString original = vantor::testing::TestCertificates::shared().password;
    struct Case {
        const char* name;
        QStringList typed; // successive texts of the field
        QString expected;
    } const cases[] = {
        {"untouched", {}, original},
        {"new", {"n3w-secret"}, "n3w-secret"},
        {"typed then cleared", {"n3w-secret", ""}, original},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        bed->configureClientCertificate();
        vantor::testing::LogCapture log;
        auto dialog = open();
        ASSERT_TRUE(dialog);
        for (auto const& text : c.typed)
            edit(dialog.get(), "passwordLineEdit")->setText(text);
        // Only the encoded form is in the dialog's entity.
        auto inDialog = dialog->entityManager()->getAll<db::Selvaran_Config>().value(0);
        ASSERT_TRUE(inDialog);
        EXPECT_FALSE(inDialog->getPassword().contains("n3w-secret"));
        button(dialog.get(), QDialogButtonBox::Ok)->click();
        EXPECT_FALSE(dialog->isVisible()) << dialog->lastError().toStdString();
        EXPECT_EQ(common::DatabaseHelper::dechipper(storedConfig()->getPassword()), c.expected);
        EXPECT_TRUE(storedConfig()->getPassword().startsWith("v1:"));
        EXPECT_EQ(log.count("n3w-secret"), 0);
        EXPECT_EQ(log.count(original), 0);
    }
}

// A client without the host's password key cannot change the password, says so, and
// makes no key of its own; the rest of the configuration still saves.
TEST_F(ConfigurationDialogTest, WithoutTheHostsKeyThePasswordCannotChange)
{
    const QString hostKey = common::DatabaseHelper::keyFilePath();
    QTemporaryDir elsewhere;
    const QString missing = elsewhere.filePath("client/password.key");
    common::DatabaseHelper::setKeyFilePath(missing);
    struct Restore {
        QString path;
        ~Restore() { common::DatabaseHelper::setKeyFilePath(path); }
    } restore{hostKey};
    EXPECT_FALSE(common::DatabaseHelper::isKeyAvailable());

    auto dialog = open();
    ASSERT_TRUE(dialog);
    auto password = edit(dialog.get(), "passwordLineEdit");
    EXPECT_FALSE(password->isEnabled());
    EXPECT_EQ(password->placeholderText(), "(no password key)");
    EXPECT_EQ(password->toolTip(), "The password cannot be changed here: the host's password key is missing or cannot be read.");
    password->setText("typed anyway");
    edit(dialog.get(), "sslLineEdit")->setText("/etc/other.pfx");
    button(dialog.get(), QDialogButtonBox::Ok)->click();
    EXPECT_FALSE(dialog->isVisible()) << dialog->lastError().toStdString();
    EXPECT_FALSE(QFile::exists(missing));

    common::DatabaseHelper::setKeyFilePath(hostKey);
    EXPECT_EQ(storedConfig()->getSslKeyLocation(), "/etc/other.pfx");
    EXPECT_EQ(common::DatabaseHelper::dechipper(storedConfig()->getPassword()),
              vantor::testing::TestCertificates::shared().password);
}

// The access group: another group replaces it, "No group" removes it, and a combo
// with no current item leaves it as it is.
TEST_F(ConfigurationDialogTest, AccessGroupChoices)
{
    struct Case {
        const char* name;
        int index; // -1: no current item
        int expectedGroup; // index into groups, -1: none
    } const cases[] = {
        {"other group", 2, 1},
        {"no current item", -1, 1},
        {"No group", 0, -1},
        {"no current item after none", -1, -1},
        {"first group", 1, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto dialog = open();
        ASSERT_TRUE(dialog);
        widget<QComboBox>(dialog.get(), "accessGroupComboBox")->setCurrentIndex(c.index);
        button(dialog.get(), QDialogButtonBox::Ok)->click();
        EXPECT_FALSE(dialog->isVisible()) << dialog->lastError().toStdString();
        auto group = storedConfig()->getAccessGroup<false>();
        EXPECT_EQ(group ? group->getId() : -1, c.expectedGroup < 0 ? -1 : groups[c.expectedGroup]->getId());
    }
}

// The ignore-SSL flag reaches the server's settings and its running invoker, and comes
// back checked next time.
TEST_F(ConfigurationDialogTest, IgnoreSslSetting)
{
    ASSERT_TRUE(service->getInvoker()->getIgnorableSslErrors().isEmpty());
    {
        auto dialog = open();
        ASSERT_TRUE(dialog);
        widget<QCheckBox>(dialog.get(), "ignoreCheckBox")->setChecked(true);
        button(dialog.get(), QDialogButtonBox::Ok)->click();
        EXPECT_FALSE(dialog->isVisible()) << dialog->lastError().toStdString();
    }
    EXPECT_TRUE(QSettings().value("SelvaranPlugin/IgnoreSslErrors").toBool());
    EXPECT_FALSE(service->getInvoker()->getIgnorableSslErrors().isEmpty());
    {
        auto dialog = open();
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(widget<QCheckBox>(dialog.get(), "ignoreCheckBox")->isChecked());
        widget<QCheckBox>(dialog.get(), "ignoreCheckBox")->setChecked(false);
        button(dialog.get(), QDialogButtonBox::Ok)->click();
    }
    EXPECT_FALSE(QSettings().value("SelvaranPlugin/IgnoreSslErrors").toBool());
    EXPECT_TRUE(service->getInvoker()->getIgnorableSslErrors().isEmpty());
}

// Cancel sends nothing: the database, the settings and the running service stay as
// they were, and the locks are free for the next dialog.
TEST_F(ConfigurationDialogTest, CancelLeavesEverythingUnchanged)
{
    const QString passwordBefore = storedConfig()->getPassword();
    {
        auto dialog = open();
        ASSERT_TRUE(dialog);
        edit(dialog.get(), "urlLineEdit")->setText("https://changed.example");
        edit(dialog.get(), "passwordLineEdit")->setText("other");
        edit(dialog.get(), "sslLineEdit")->setText("/tmp/other.pfx");
        widget<QCheckBox>(dialog.get(), "ignoreCheckBox")->setChecked(true);
        widget<QComboBox>(dialog.get(), "accessGroupComboBox")->setCurrentIndex(0);
        toolButtons(dialog.get(), "categoryToolbarWrapper").value(0)->click();
        check(dialog.get(), id(3), true);
        button(dialog.get(), QDialogButtonBox::Cancel)->click();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_TRUE(dialog->isClosed());
    }
    EXPECT_EQ(storedHfe(hfeA->getId())->getBaseURL(), simulator->baseUrl());
    EXPECT_EQ(storedHfe(hfeB->getId())->getBaseURL(), "https://127.0.0.1:1");
    EXPECT_EQ(storedDoorIdsOf(hfeA->getId()), (QList<int>{id(1)}));
    EXPECT_EQ(storedConfig()->getPassword(), passwordBefore);
    EXPECT_EQ(storedConfig()->getSslKeyLocation(), vantor::testing::TestCertificates::shared().clientBundle);
    EXPECT_EQ(storedConfig()->getAccessGroup<false>()->getId(), groups[0]->getId());
    EXPECT_EQ(storedCategories().size(), 2);
    EXPECT_FALSE(QSettings().value("SelvaranPlugin/IgnoreSslErrors").toBool());
    EXPECT_TRUE(service->getInvoker()->getIgnorableSslErrors().isEmpty());
    auto again = open();
    EXPECT_TRUE(again) << "the first dialog's locks were not released";
}

// A save the server refuses keeps the dialog open with the user's edits; once the
// right is back, the same edits save.
TEST_F(ConfigurationDialogTest, AFailedSaveKeepsTheEdits)
{
    auto dialog = open();
    ASSERT_TRUE(dialog);
    auto hfes = table(dialog.get(), "hFETableView");
    hfes->selectRow(rowOf<db::Selvaran_HFE>(hfes, hfeB->getId()));
    edit(dialog.get(), "urlLineEdit")->setText("https://kept.example");

    // The administrator loses the right to write the configuration meanwhile.
    signInAs(QStringLiteral("reader"));
    BoxAnswerer answerer(QMessageBox::Ok);
    button(dialog.get(), QDialogButtonBox::Ok)->click();
    ASSERT_TRUE(answerer.waitFor(1));
    EXPECT_TRUE(answerer.seen().first().startsWith("Saving failed: Access denied")) << answerer.seen().first().toStdString();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(edit(dialog.get(), "urlLineEdit")->text(), "https://kept.example");
    EXPECT_EQ(storedHfe(hfeB->getId())->getBaseURL(), "https://127.0.0.1:1");

    signInAs(QStringLiteral("admin"));
    button(dialog.get(), QDialogButtonBox::Ok)->click();
    EXPECT_FALSE(dialog->isVisible()) << dialog->lastError().toStdString();
    EXPECT_EQ(storedHfe(hfeB->getId())->getBaseURL(), "https://kept.example");
}

// A save the database cannot store (its file cannot grow) is a failed save too: the
// error is shown, the edits stay and nothing is stored; with room the same edits save.
TEST_F(ConfigurationDialogTest, ASaveTheDatabaseCannotStoreKeepsTheEdits)
{
    const QString path = bed->folder.filePath(QStringLiteral("host.sqlite"));
    auto dialog = open();
    ASSERT_TRUE(dialog);
    auto hfes = table(dialog.get(), "hFETableView");
    hfes->selectRow(rowOf<db::Selvaran_HFE>(hfes, hfeB->getId()));
    edit(dialog.get(), "urlLineEdit")->setText("https://kept.example");
    {
        vantor::testing::DiskFull full(path);
        BoxAnswerer answerer(QMessageBox::Ok);
        button(dialog.get(), QDialogButtonBox::Ok)->click();
        ASSERT_TRUE(answerer.waitFor(1));
        EXPECT_TRUE(answerer.seen().first().startsWith("Saving failed: ")) << answerer.seen().first().toStdString();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(edit(dialog.get(), "urlLineEdit")->text(), "https://kept.example");
    }
    EXPECT_EQ(vantor::testing::DiskFull::integrity(path), "ok");
    EXPECT_EQ(storedHfe(hfeB->getId())->getBaseURL(), "https://127.0.0.1:1");

    button(dialog.get(), QDialogButtonBox::Ok)->click();
    EXPECT_FALSE(dialog->isVisible()) << dialog->lastError().toStdString();
    EXPECT_EQ(storedHfe(hfeB->getId())->getBaseURL(), "https://kept.example");
}

// Without the event-list right no tool buttons; without the right to write the
// users-and-departments page only Cancel and no access-group choice.
TEST_F(ConfigurationDialogTest, Privileges)
{
    struct Case {
        const char* user;
        int toolButtons;
        bool okShown;
        bool groupEditable;
    } const cases[] = {
        {"admin", 2, true, true},
        {"clerk", 0, false, true},
        {"reader", 0, false, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.user);
        signInAs(QString::fromLatin1(c.user));
        auto dialog = open();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(toolButtons(dialog.get(), "hFEToolbarWrapper").size(), c.toolButtons);
        EXPECT_EQ(toolButtons(dialog.get(), "categoryToolbarWrapper").size(), c.toolButtons);
        EXPECT_EQ(button(dialog.get(), QDialogButtonBox::Ok)->isVisible(), c.okShown);
        EXPECT_TRUE(button(dialog.get(), QDialogButtonBox::Cancel)->isVisible());
        EXPECT_EQ(widget<QComboBox>(dialog.get(), "accessGroupComboBox")->isEnabled(), c.groupEditable);
        // Fields stay editable in the dialog, but nothing can be accepted.
        edit(dialog.get(), "urlLineEdit")->setText("https://edited.example");
        dialog->accept();
        EXPECT_EQ(dialog->isVisible(), !c.okShown);
        if (dialog->isVisible())
            dialog->reject();
    }
}

// The password's texts in Hungarian, through the plug-in's translation.
TEST_F(ConfigurationDialogTest, PasswordTextsInHungarian)
{
    QTranslator hungarian;
    ASSERT_TRUE(hungarian.load(":/selvaran_plugin/hu.qm"));
    QCoreApplication::installTranslator(&hungarian);
    struct Remove {
        QTranslator* translator;
        ~Remove() { QCoreApplication::removeTranslator(translator); }
    } remove{&hungarian};
    auto dialog = open();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(edit(dialog.get(), "passwordLineEdit")->placeholderText(), QString::fromUtf8("(változatlan)"));
    EXPECT_EQ(widget<QLabel>(dialog.get(), "hfeLabel")->text(), QString::fromUtf8("HFE-k"));
    dialog.reset();
    const QString hostKey = common::DatabaseHelper::keyFilePath();
    common::DatabaseHelper::setKeyFilePath(hostKey + ".missing");
    auto withoutKey = open();
    common::DatabaseHelper::setKeyFilePath(hostKey);
    ASSERT_TRUE(withoutKey);
    EXPECT_EQ(edit(withoutKey.get(), "passwordLineEdit")->placeholderText(), QString::fromUtf8("(nincs jelszókulcs)"));
    EXPECT_EQ(edit(withoutKey.get(), "passwordLineEdit")->toolTip(),
              QString::fromUtf8("A jelszó itt nem módosítható: a szerver jelszókulcsa hiányzik vagy nem olvasható."));
}

// ---- health check and synchronisation -----------------------------------------------------

// A health check covers the dialog with a spinner until the HFE answered, then says
// how it went; an HFE that answers with an error fails the check.
TEST_F(ConfigurationDialogTest, HealthCheckShowsSpinnerAndResult)
{
    auto dialog = open();
    ASSERT_TRUE(dialog);
    auto hfes = table(dialog.get(), "hFETableView");
    hfes->selectRow(rowOf<db::Selvaran_HFE>(hfes, hfeA->getId()));

    struct Case {
        const char* name;
        hfesim::HfeSimulator::Mode mode;
        const char* result;
    } const cases[] = {
        {"answers", hfesim::HfeSimulator::Mode::Ok, "Health check result: Successful!"},
        {"fails", hfesim::HfeSimulator::Mode::Error, "Health check result: Failed!"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        simulator->setMode(c.mode);
        simulator->clearRequests();
        BoxAnswerer answerer(QMessageBox::Ok);
        widget<QPushButton>(dialog.get(), "healthCheckButton")->click();
        auto spinners = dialog->findChildren<client::OverlayWaitingSpinner*>();
        ASSERT_EQ(spinners.size(), 1);
        QPointer<client::OverlayWaitingSpinner> spinner(spinners.first());
        EXPECT_EQ(spinner->text(), "Please wait...");
        ASSERT_TRUE(answerer.waitFor(1));
        EXPECT_EQ(answerer.seen(), QStringList{c.result});
        EXPECT_TRUE(QTest::qWaitFor([&] { return spinner.isNull(); }, 10000));
        EXPECT_EQ(simulator->requestCount(), 1);
        EXPECT_EQ(simulator->requests().value(0).path, "/api/SelfCheck");
    }

    // Without a selected HFE nothing is checked.
    hfes->clearSelection();
    simulator->clearRequests();
    QMetaObject::invokeMethod(dialog.get(), "onHealthCheckRequested");
    EXPECT_TRUE(dialog->findChildren<client::OverlayWaitingSpinner*>().isEmpty());
    EXPECT_EQ(simulator->requestCount(), 0);
}

TEST_F(ConfigurationDialogTest, SynchronisationShowsSpinnerAndResult)
{
    // A worker whose announcement failed, so that the synchronisation has it to send;
    // the announcement's own task must have ended before the synchronisation starts.
    auto tasks = bed->env->taskService;
    simulator->setMode(hfesim::HfeSimulator::Mode::Error);
    bed->addWorker("W-1", "8123456789");
    ASSERT_TRUE(simulator->waitForRequests(1, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tasks->activeTaskCount() == 0; }, 10000));
    simulator->clearRequests();
    simulator->setMode(hfesim::HfeSimulator::Mode::Ok);
    auto dialog = open();
    ASSERT_TRUE(dialog);
    BoxAnswerer answerer(QMessageBox::Ok);
    widget<QPushButton>(dialog.get(), "synchronizeButton")->click();
    QPointer<client::OverlayWaitingSpinner> spinner(dialog->findChild<client::OverlayWaitingSpinner*>());
    ASSERT_TRUE(spinner);
    ASSERT_TRUE(answerer.waitFor(1));
    EXPECT_EQ(answerer.seen(), QStringList{"Synchronization result: Successful!"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return spinner.isNull(); }, 10000));
    EXPECT_EQ(simulator->requests().value(0).path, "/api/WorkerPid");
}

// An action that ends after its dialog was closed shows nothing, also when the
// dialog (and with it the spinner) is gone.
TEST_F(ConfigurationDialogTest, ActionsEndingAfterTheDialogClosedShowNothing)
{
    // A worker no HFE took yet, for the synchronisation to send.
    auto tasks = bed->env->taskService;
    simulator->setMode(hfesim::HfeSimulator::Mode::Error);
    bed->addWorker("W-2", "8123456780");
    ASSERT_TRUE(simulator->waitForRequests(1, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tasks->activeTaskCount() == 0; }, 10000));
    simulator->clearRequests();
    simulator->setMode(hfesim::HfeSimulator::Mode::Hang);
    BoxAnswerer answerer(QMessageBox::Ok);

    // Closed and deleted while the health check hangs.
    {
        auto dialog = open();
        ASSERT_TRUE(dialog);
        auto hfes = table(dialog.get(), "hFETableView");
        hfes->selectRow(rowOf<db::Selvaran_HFE>(hfes, hfeA->getId()));
        widget<QPushButton>(dialog.get(), "healthCheckButton")->click();
        ASSERT_TRUE(simulator->waitForRequests(1, 10000));
        dialog->reject();
    }
    // Closed, not deleted, while the synchronisation hangs.
    auto dialog = open();
    ASSERT_TRUE(dialog);
    simulator->clearRequests();
    widget<QPushButton>(dialog.get(), "synchronizeButton")->click();
    QPointer<client::OverlayWaitingSpinner> spinner(dialog->findChild<client::OverlayWaitingSpinner*>());
    ASSERT_TRUE(spinner);
    ASSERT_TRUE(simulator->waitForRequests(1, 10000));
    dialog->reject();

    simulator->stop(); // the hanging requests fail now
    EXPECT_TRUE(QTest::qWaitFor([&] { return tasks->activeTaskCount() == 0 && spinner.isNull(); }, 20000))
        << tasks->activeTaskCount() << " tasks, spinner " << !spinner.isNull();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_TRUE(answerer.seen().isEmpty()) << answerer.seen().join(" | ").toStdString();
}

// ---- factory and orderers ---------------------------------------------------------------

// The UI factory makes the dialog through the plug-in's binding, initialised, as the
// configuration-dialog interface; other open arguments are refused before anything is
// made.
TEST_F(ConfigurationDialogTest, OpenedThroughTheFactory)
{
    bool called = false;
    const bool opened = client::UIFactory::openDialog<common::ISelvaranConfigurationDialog, plugins::SelvaranPlugin>(
        plugin.get(), [&](common::ISelvaranConfigurationDialog* dialog) {
            called = true;
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->getDialogType(), std::type_index(typeid(common::ISelvaranConfigurationDialog)));
            EXPECT_EQ(dialog->getComponentType(), std::type_index(typeid(common::ISelvaranConfigurationDialog)));
            auto concrete = dynamic_cast<SelvaranConfigurationDialog*>(dialog);
            ASSERT_TRUE(concrete);
            EXPECT_EQ(dialog->dialog(), static_cast<QDialog*>(concrete));
            EXPECT_EQ(table(concrete, "hFETableView")->model()->rowCount(), 2);
        });
    EXPECT_TRUE(opened);
    EXPECT_TRUE(called);
    EXPECT_THROW(client::UIFactory::createDialog(typeid(common::ISelvaranConfigurationDialog), vexo::any()),
                 vexo::bad_any_cast);
    EXPECT_THROW(client::UIFactory::createDialog(typeid(common::ISelvaranConfigurationDialog), vexo::any(std::tuple<int>(1))),
                 vexo::bad_any_cast);
}

namespace {

template <typename E>
std::shared_ptr<E> entity(int id, std::function<void(E&)> const& fill)
{
    auto made = std::make_shared<E>();
    made->setId(id);
    fill(*made);
    return made;
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

// The orderer's answers for the listed pairs (by sign), and the order a table model
// makes of the items with it (a positive answer places a first).
void expectOrderer(client::core::EntityModel::Orderer const& orderer, QList<db::EntityPtr> const& entities,
                   QList<std::tuple<int, int, int>> const& expected, QList<int> const& modelOrder)
{
    std::vector<std::unique_ptr<client::core::EntityModelItem>> items;
    for (auto const& e : entities)
        items.push_back(std::make_unique<client::core::EntityModelItem>(e));
    for (auto const& [a, b, result] : expected)
        EXPECT_EQ(sign(orderer(items[a].get(), items[b].get())), result) << a << "," << b;

    client::core::EntityModel model(std::make_shared<client::EntityManager>(), {});
    for (auto const& e : entities)
        model.addEntity(e);
    model.setCustomOrderer(orderer);
    QList<int> order;
    for (auto const& e : model.getEntities())
        order << entities.indexOf(e);
    EXPECT_EQ(order, modelOrder);
}

} // namespace

// Unsaved rows answer 1 (also against each other), saved ones against unsaved -1;
// between saved rows the category and door orderers answer 1 when a's key is lower and
// -1 otherwise (also when equal), the HFE orderer the collator's comparison.
TEST(ConfigurationDialogOrderers, AnswerAndOrder)
{
    QCollator collator{QLocale(QLocale::English)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    {
        SCOPED_TRACE("HFEs");
        auto hfe = [](int id, const char* url) {
            return entity<db::Selvaran_HFE>(id, [url](db::Selvaran_HFE& h) { h.setBaseURL(url); });
        };
        // 0, 1 new; 2..4 saved; 3 and 4 have equal URLs but for case.
        expectOrderer(SelvaranConfigurationDialog::hfeOrderer(collator),
                      {hfe(-1, "https://"), hfe(-2, "https://"), hfe(1, "https://b.example"),
                       hfe(2, "https://a.example"), hfe(3, "https://A.example")},
                      {{0, 1, 1}, {1, 0, 1}, {0, 2, 1}, {2, 0, -1}, {3, 2, -1}, {2, 3, 1}, {3, 4, 0}},
                      {0, 1, 2, 3, 4});
    }
    {
        SCOPED_TRACE("categories");
        auto category = [](int id, int code) {
            return entity<db::Selvaran_VisitorReasonCategory>(id, [code](db::Selvaran_VisitorReasonCategory& c) { c.setCode(code); });
        };
        expectOrderer(SelvaranConfigurationDialog::categoryOrderer(collator),
                      {category(1, 7), category(-1, 1), category(2, 3), category(3, 7), category(-2, 1), category(4, 0)},
                      {{1, 4, 1}, {4, 1, 1}, {1, 0, 1}, {0, 1, -1}, {2, 0, 1}, {0, 2, -1}, {0, 3, -1}, {3, 0, -1}},
                      {1, 4, 5, 2, 0, 3});
    }
    {
        SCOPED_TRACE("doors");
        auto door = [](int id, const char* name) {
            return entity<db::Door>(id, [name](db::Door& d) { d.setName(name); });
        };
        expectOrderer(SelvaranConfigurationDialog::doorOrderer(collator),
                      {door(1, "gate a"), door(2, "Gate B"), door(-1, "New"), door(3, "Gate A"), door(4, "Gate B")},
                      {{2, 0, 1}, {0, 2, -1}, {3, 1, 1}, {1, 3, -1}, {1, 4, -1}, {4, 1, -1}, {3, 0, 1}},
                      {2, 3, 1, 4, 0});
    }
}

namespace {

// A service whose configuration answer lacks the configuration entity.
class IncompleteService : public common::ISelvaranAPIService
{
public:
    explicit IncompleteService(std::shared_ptr<vexo::common::AsyncTaskService> tasks) : tasks_(std::move(tasks))
    {
        setMeta(new common::details::ISelvaranAPIServiceMeta());
    }
    std::shared_ptr<vexo::common::AsyncFunction<common::UserDataResponse>> getConfig() override
    {
        return tasks_->createFunction<common::UserDataResponse>(
            [](std::shared_ptr<vexo::common::AsyncFunction<common::UserDataResponse>> f) {
                common::UserDataResponse response;
                response.dataSet = std::make_shared<common::DataSet>();
                f->setResult(response);
            });
    }
    std::shared_ptr<vexo::common::AsyncTask> synchronizeDataWithHfes() override { return plain(); }
    std::shared_ptr<vexo::common::AsyncTask> saveConfig(common::UserDataResponse) override { return plain(); }
    std::shared_ptr<vexo::common::AsyncFunction<bool>> doHfeHealthCheck(int) override
    {
        return tasks_->createFunction<bool>([](std::shared_ptr<vexo::common::AsyncFunction<bool>> f) { f->setResult(false); });
    }
    std::shared_ptr<vexo::common::AsyncTask> WorkerDataProxy(QList<backend::SelvaranWorkerData>) override { return plain(); }

private:
    std::shared_ptr<vexo::common::AsyncTask> plain()
    {
        return tasks_->createTask([](std::shared_ptr<vexo::common::AsyncTask>) {});
    }
    std::shared_ptr<vexo::common::AsyncTaskService> tasks_;
};

} // namespace

// An answer without the configuration entity opens a dialog that only shows.
TEST(ConfigurationDialogAnswers, WithoutTheConfigurationEntityNothingCanBeSaved)
{
    auto tasks = vexo::common::AsyncTaskService::create(2);
    {
        SelvaranConfigurationDialog dialog(std::make_shared<IncompleteService>(tasks));
        ASSERT_TRUE(dialog.initialize());
        EXPECT_TRUE(dialog.isOnlyCancelShown());
        EXPECT_FALSE(dialog.findChild<QLineEdit*>("sslLineEdit")->isEnabled());
        EXPECT_FALSE(dialog.findChild<QComboBox*>("accessGroupComboBox")->isEnabled());
        dialog.findChild<QLineEdit*>("sslLineEdit")->setText("/x.pfx");
        dialog.accept();
        dialog.reject();
    }
    EXPECT_TRUE(tasks->waitForIdle(10000));
}

// While the dialog is open everything it edits is locked for writing: the doors, the
// HFEs, the categories and the configuration entity; access groups stay free.
TEST_F(ConfigurationDialogTest, EditedEntitiesAreLockedForWriting)
{
    using common::LockableResource;
    auto dialog = open();
    ASSERT_TRUE(dialog);
    for (auto type : {db::EntityType::Door, db::EntityType::Selvaran_HFE, db::EntityType::Selvaran_VisitorReasonCategory,
                      db::EntityType::Selvaran_Config}) {
        client::LockManager other;
        EXPECT_FALSE(other.addLocks({{LockableResource{LockableResource::EntitySet, type, -1}, common::ResourceLockType::Read}}))
            << int(type);
    }
    client::LockManager reader;
    EXPECT_TRUE(reader.addLocks(
        {{LockableResource{LockableResource::EntitySet, db::EntityType::AccessGroup, -1}, common::ResourceLockType::Read}}));
    reader.releaseLocks();
    dialog->reject();
    client::LockManager after;
    EXPECT_TRUE(after.addLocks(
        {{LockableResource{LockableResource::Entity, db::EntityType::Door, id(1)}, common::ResourceLockType::Write}}));
}

// Odd data: a door without a name, an HFE holding more doors than the dialog would
// give, HFEs without doors or with equal URLs, categories with equal codes, many rows.
// The dialog opens, sorts every table by a header click, shows every row and saves.
TEST_F(ConfigurationDialogTest, OddDataOpensSortsAndSaves)
{
    auto es = bed->env->entityService;
    doors[5]->setName(QString());
    doors[5]->save();
    for (int door : {3, 4, 5, 6})
        hfeA->addDoor(doors[door - 1]);
    hfeA->save();
    for (int i = 0; i < 40; ++i) {
        auto hfe = bed->addHfe(i % 2 ? QStringLiteral("https://same.example") : QStringLiteral("HTTPS://SAME.example"));
        hfe->setSerialNumber(QStringLiteral("S-%1").arg(i));
        hfe->save();
        auto category = es->createInitialized<db::Selvaran_VisitorReasonCategory>();
        category->setName(QString());
        category->setCode(i % 3);
        category->save();
    }

    auto dialog = open();
    ASSERT_TRUE(dialog);
    for (auto name : {"hFETableView", "categoryTableView", "doorTableView"}) {
        SCOPED_TRACE(name);
        auto view = table(dialog.get(), name);
        const int rows = view->model()->rowCount();
        for (int click = 0; click < 2; ++click) {
            QTest::mouseClick(view->horizontalHeader()->viewport(), Qt::LeftButton, {},
                              QPoint(view->horizontalHeader()->sectionViewportPosition(0) + 5, 5));
            EXPECT_EQ(view->model()->rowCount(), rows);
        }
        for (int row = 0; row < rows; ++row)
            view->selectRow(row);
        view->clearSelection();
    }
    // Sorted: the codes run one way (equal codes side by side).
    auto categories = table(dialog.get(), "categoryTableView");
    QList<int> codes;
    for (int row = 0; row < categories->model()->rowCount(); ++row)
        codes << categories->model()->index(row, 1).data().toInt();
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()) || std::is_sorted(codes.rbegin(), codes.rend()))
        << ::testing::PrintToString(std::vector<int>(codes.begin(), codes.end()));
    auto hfes = table(dialog.get(), "hFETableView");
    EXPECT_EQ(hfes->model()->rowCount(), 42);
    hfes->selectRow(rowOf<db::Selvaran_HFE>(hfes, hfeA->getId()));
    EXPECT_EQ(selector(dialog.get())->checkedCount(), 5);
    EXPECT_TRUE(check(dialog.get(), id(6), false));
    EXPECT_FALSE(check(dialog.get(), id(6), true)); // back to five: over the limit

    button(dialog.get(), QDialogButtonBox::Ok)->click();
    EXPECT_FALSE(dialog->isVisible()) << dialog->lastError().toStdString();
    EXPECT_EQ(storedDoorIdsOf(hfeA->getId()), (QList<int>{id(1), id(3), id(4), id(5)}));
}

// The tables show their rows in the orderers' order when the dialog opens and keep it
// as rows enter: categories by ascending code (a code 0 stored last comes first, equal
// codes keep the order they were loaded in), doors by ascending name (case-sensitive),
// HFEs by descending URL; new rows come first and the newest is the selected row; the
// sixteen defaults (all new) stay in the order they were made.
TEST_F(ConfigurationDialogTest, RowsFollowTheOrderersAtLoadAndAfterAdds)
{
    auto es = bed->env->entityService;
    for (auto const& c : {qMakePair(QStringLiteral("Courier"), 3), qMakePair(QStringLiteral("Eleven too"), 11),
                          qMakePair(QStringLiteral("Nobody"), 0)}) {
        auto category = es->createInitialized<db::Selvaran_VisitorReasonCategory>();
        category->setName(c.first);
        category->setCode(c.second);
        category->save();
    }
    const QStringList doorNames{"turnstile b", "Turnstile A", "Gate C", "Gate C", "Back gate", "Yard"};
    for (int i = 0; i < doors.size(); ++i) {
        doors[i]->setName(doorNames[i]);
        doors[i]->save();
    }
    for (auto url : {"https://a.example", "https://Z.example"})
        bed->addHfe(QString::fromLatin1(url));
    const QString portUrl = hfeA->getBaseURL(), oneUrl = hfeB->getBaseURL();

    auto dialog = open();
    ASSERT_TRUE(dialog);
    auto column = [&](const char* view, int col) {
        QStringList out;
        auto model = table(dialog.get(), view)->model();
        for (int row = 0; row < model->rowCount(); ++row)
            out << model->index(row, col).data().toString();
        return out;
    };
    auto selectedRow = [&](const char* view) {
        auto rows = table(dialog.get(), view)->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.first().row() : -1;
    };
    auto toolButton = [&](const char* wrapper) { return toolButtons(dialog.get(), wrapper).value(0); };

    struct Case {
        const char* view;
        int column;
        QStringList atLoad;
        const char* addWrapper; // null: the table has no add button
        QStringList afterTwoAdds;
    };
    const QList<Case> cases{
        {"categoryTableView", 0, {"Nobody", "Courier", "Pizzafutar", "Eleven too", "Nav Ellenor"}, "categoryToolbarWrapper",
         {"Category", "Category", "Nobody", "Courier", "Pizzafutar", "Eleven too", "Nav Ellenor"}},
        {"hFETableView", 0, {"https://Z.example", "https://a.example", portUrl, oneUrl}, "hFEToolbarWrapper",
         {"https://", "https://", "https://Z.example", "https://a.example", portUrl, oneUrl}},
        {"doorTableView", 0, {"Back gate", "Gate C", "Gate C", "Turnstile A", "Yard", "turnstile b"}, nullptr, {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.view);
        EXPECT_EQ(column(c.view, c.column), c.atLoad);
        if (!c.addWrapper)
            continue;
        auto add = toolButton(c.addWrapper);
        ASSERT_TRUE(add);
        add->click();
        EXPECT_EQ(selectedRow(c.view), 0);
        add->click();
        EXPECT_EQ(column(c.view, c.column), c.afterTwoAdds);
        // The newest row is the selected one, and its entity is the one being edited.
        const int row = selectedRow(c.view);
        ASSERT_EQ(row, 1);
        EXPECT_FALSE(entityAt<db::Entity>(table(dialog.get(), c.view), row)->isPersistent());
        EXPECT_NE(entityAt<db::Entity>(table(dialog.get(), c.view), row),
                  entityAt<db::Entity>(table(dialog.get(), c.view), 0));
    }
    EXPECT_EQ(column("doorTableView", 1).mid(1, 2), (QStringList{"GATE-3", "GATE-4"})); // equal names: as loaded

    // Clear and refill: the defaults, all new, in the order they were made.
    BoxAnswerer answerer(QMessageBox::Yes);
    widget<QPushButton>(dialog.get(), "generateDefaultButton")->click();
    QStringList codes;
    for (int code = 1; code <= 16; ++code)
        codes << QString::number(code);
    EXPECT_EQ(column("categoryTableView", 1), codes);
}

// The tables show long URLs and names and their titles whole when the dialog opens (it
// opens wider when its texts need it), with nothing running past a table.
TEST_F(ConfigurationDialogTest, TablesShowTheirTextsWhole)
{
    hfeA->setBaseURL(QStringLiteral("https://hfe-debrecen.example.hu:8443"));
    hfeA->save();
    doors[0]->setName(QStringLiteral("Warehouse turnstile by the crane yard"));
    doors[0]->save();
    auto dialog = open();
    ASSERT_TRUE(dialog);
    QApplication::processEvents();
    for (auto name : {"hFETableView", "categoryTableView", "doorTableView"}) {
        SCOPED_TRACE(name);
        auto view = table(dialog.get(), name);
        auto header = view->horizontalHeader();
        EXPECT_LE(header->length(), view->viewport()->width());
        for (int column = 0; column < header->count(); ++column)
            EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << column;
        for (int row = 0; row < view->model()->rowCount(); ++row)
            EXPECT_GE(header->sectionSize(0),
                      view->fontMetrics().horizontalAdvance(view->model()->index(row, 0).data().toString()))
                << row;
    }
}
