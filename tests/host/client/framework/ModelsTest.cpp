// Entity models, the checkable model's limit and the standard table set-up, as real
// widgets under the offscreen platform.
#include "host/client/framework/CheckableEntityModel.h"
#include "host/client/framework/EntityFieldColumn.h"
#include "host/client/framework/EntityManager.h"
#include "host/client/framework/EntityModel.h"
#include "host/client/framework/NumericDisplay.h"
#include "host/client/framework/StringDisplay.h"
#include "host/client/framework/UIHelperNG.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTableView>

#include <gtest/gtest.h>

namespace db = vantor::db;
using vantor::client::EntityManager;
using vantor::client::UIHelperNG;
using namespace vantor::client::core;

namespace {

// A delegate that counts the editors it makes.
class CountingDelegate : public BasicDelegate
{
public:
    using BasicDelegate::BasicDelegate;
    QWidget* createEditor(QWidget* parent, QStyleOptionViewItem const& option, QModelIndex const& index) const override
    {
        ++made;
        return BasicDelegate::createEditor(parent, option, index);
    }
    mutable int made = 0;
};

class ModelsTest : public ::testing::Test
{
protected:
    std::shared_ptr<db::Selvaran_VisitorReasonCategory> category(QString const& name, int code)
    {
        auto entity = manager->create<db::Selvaran_VisitorReasonCategory>();
        entity->setName(name);
        entity->setCode(code);
        return entity;
    }

    EntityModel* categoryModel()
    {
        return new EntityModel(manager,
                               {new EntityFieldColumn("Name", db::Selvaran_VisitorReasonCategory::Name, std::make_shared<StringDisplay>()),
                                new EntityFieldColumn("Code", db::Selvaran_VisitorReasonCategory::Code, std::make_shared<NumericDisplay>())},
                               &owner);
    }

    static QStringList names(EntityModel* model)
    {
        QStringList out;
        for (int row = 0; row < model->rowCount(); ++row)
            out << model->index(row, 0).data().toString();
        return out;
    }

    std::shared_ptr<EntityManager> manager = std::make_shared<EntityManager>();
    QObject owner;
};

TEST_F(ModelsTest, RowsComeAndGoWithRowSignalsAndSortStably)
{
    auto model = categoryModel();
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    auto c = category("Courier", 2), a = category("Architect", 1), b = category("Builder", 2), d = category("Driver", 1);
    model->addEntitiesGeneric(QList<std::shared_ptr<db::Selvaran_VisitorReasonCategory>>{c, a, b, d});
    model->addEntity(a); // once only
    ASSERT_EQ(model->rowCount(), 4);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Code");
    EXPECT_EQ(model->getEntity<db::Selvaran_VisitorReasonCategory>(model->index(2, 0)), b);

    model->sort(1); // numeric, equal codes keep their order
    EXPECT_EQ(names(model), (QStringList{"Architect", "Driver", "Courier", "Builder"}));

    // An orderer that answers "a first" for equal keys both ways (not a strict weak
    // order): the model keeps such rows as they are, and never corrupts the list.
    model->setCustomOrderer([](EntityModelItem* x, EntityModelItem* y) {
        auto cx = x->getEntity<db::Selvaran_VisitorReasonCategory>()->getCode();
        auto cy = y->getEntity<db::Selvaran_VisitorReasonCategory>()->getCode();
        return cx < cy ? 1 : -1; // lower codes first (a positive answer), -1 also when equal
    });
    for (int i = 0; i < 3; ++i) {
        model->sort(0, Qt::DescendingOrder);
        EXPECT_EQ(names(model), (QStringList{"Courier", "Builder", "Architect", "Driver"}));
        model->sort(0);
        EXPECT_EQ(names(model), (QStringList{"Architect", "Driver", "Courier", "Builder"}));
    }
    // Plenty of equal keys: a sort with an inconsistent comparator must stay in bounds.
    for (int i = 0; i < 200; ++i)
        model->addEntity(category(QString("Bulk %1").arg(i, 3, 10, QChar('0')), i % 3));
    EXPECT_EQ(model->rowCount(), 204);
    const auto all = model->getEntities();
    EXPECT_EQ(QSet<db::EntityPtr>(all.begin(), all.end()).size(), 204);

    EXPECT_TRUE(model->removeEntity(b));
    EXPECT_FALSE(model->removeEntity(b));
    EXPECT_FALSE(model->indexOfEntity(b).isValid());
    model->clearEntities();
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(removed.count(), 2);
    EXPECT_EQ(resets.count(), 0);
}

// With an orderer the rows are in its order from the moment it is installed, and every
// row that enters later goes where the orderer puts it, after the rows it ranks equal
// with: single adds, lists, and a refill after clearing. The direction of the last
// sort() holds for later rows too.
TEST_F(ModelsTest, OrdererPlacesRowsAsTheyEnter)
{
    auto byCode = [](EntityModelItem* x, EntityModelItem* y) {
        return y->getEntity<db::Selvaran_VisitorReasonCategory>()->getCode()
               - x->getEntity<db::Selvaran_VisitorReasonCategory>()->getCode(); // positive: x has the lower code
    };
    struct Step {
        const char* what;
        std::function<void(EntityModel*)> act;
        QStringList expected;
    };
    const QList<Step> steps{
        {"installed on loaded rows",
         [&](EntityModel* m) {
             m->addEntitiesGeneric(QList<std::shared_ptr<db::Selvaran_VisitorReasonCategory>>{
                 category("c3", 3), category("c1", 1), category("c0", 0), category("c2", 2)});
             m->setCustomOrderer(byCode);
         },
         {"c0", "c1", "c2", "c3"}},
        {"one row between", [&](EntityModel* m) { m->addEntity(category("c2b", 2)); }, {"c0", "c1", "c2", "c2b", "c3"}},
        {"first and last", [&](EntityModel* m) {
             m->addEntitiesGeneric(QList<std::shared_ptr<db::Selvaran_VisitorReasonCategory>>{category("c9", 9), category("m1", -1)});
         },
         {"m1", "c0", "c1", "c2", "c2b", "c3", "c9"}},
        {"descending by a header click", [&](EntityModel* m) { m->sort(1, Qt::DescendingOrder); },
         {"c9", "c3", "c2", "c2b", "c1", "c0", "m1"}},
        {"then a row", [&](EntityModel* m) { m->addEntity(category("c2c", 2)); },
         {"c9", "c3", "c2", "c2b", "c2c", "c1", "c0", "m1"}},
        {"cleared and refilled",
         [&](EntityModel* m) {
             m->sort(1, Qt::AscendingOrder);
             m->clearEntities();
             for (int code : {5, 4, 6})
                 m->addEntity(category(QString("r%1").arg(code), code));
         },
         {"r4", "r5", "r6"}},
    };
    auto model = categoryModel();
    model->sortOnInsert = false; // the orderer places rows whatever this says
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    for (auto const& step : steps) {
        SCOPED_TRACE(step.what);
        step.act(model);
        EXPECT_EQ(names(model), step.expected);
    }
    // Rows go in where they belong with the row signals: a selection stays on its row.
    QItemSelectionModel selection(model);
    selection.select(model->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    model->addEntity(category("r0", 0));
    EXPECT_EQ(inserted.last().at(1).toInt(), 0);
    ASSERT_EQ(selection.selectedRows().size(), 1);
    EXPECT_EQ(selection.selectedRows().first().data().toString(), "r5");
}

// When the table is first shown every column gets what its title and cells need and the
// first column the rest; when the width is short the later columns keep their cells'
// width (titles elided) and nothing runs past the view.
TEST_F(ModelsTest, ColumnsSizedByTheirTextsWhenShown)
{
    struct Case {
        const char* what;
        int width;
        bool whole; // every title and cell fits
    };
    for (auto const& c : {Case{"room enough", 600, true}, Case{"short", 260, false}}) {
        SCOPED_TRACE(c.what);
        auto model = new EntityModel(
            manager,
            {new EntityFieldColumn("Name", db::Selvaran_VisitorReasonCategory::Name, std::make_shared<StringDisplay>()),
             new EntityFieldColumn("A rather long code title", db::Selvaran_VisitorReasonCategory::Code,
                                   std::make_shared<NumericDisplay>())},
            &owner);
        model->addEntity(category("Epitesfelugyeleti Hatosagi Ellenor", 9));
        QTableView view;
        UIHelperNG::initializeTable(model, &view, {}, false);
        view.resize(c.width, 200);
        view.show();
        QApplication::processEvents();
        auto header = view.horizontalHeader();
        const int name = view.fontMetrics().horizontalAdvance("Epitesfelugyeleti Hatosagi Ellenor");
        EXPECT_LE(header->length(), view.viewport()->width());
        EXPECT_EQ(header->textElideMode(), Qt::ElideRight);
        EXPECT_GE(header->sectionSize(1), view.fontMetrics().horizontalAdvance("9"));
        EXPECT_EQ(header->sectionSize(0) >= name && header->sectionSize(1) >= header->sectionSizeHint(1), c.whole);
        if (!c.whole) {
            EXPECT_GE(header->sectionSize(0), view.viewport()->width() / 2);
        }
    }
}

TEST_F(ModelsTest, RowAccessedOncePerRow)
{
    auto model = categoryModel();
    QSignalSpy accessed(model, &EntityModel::rowAccessed);
    model->addEntity(category("A", 1));
    model->addEntity(category("B", 2));
    model->index(1, 0).data();
    model->index(1, 1).data();
    model->index(0, 1).data();
    ASSERT_EQ(accessed.count(), 2);
    EXPECT_EQ(accessed.at(0).at(1).toInt(), 1);
    EXPECT_EQ(accessed.at(1).at(1).toInt(), 0);
}

TEST_F(ModelsTest, CheckLimitRefusesOnlyTheUsersChecks)
{
    CheckableEntityModel model(manager, &owner);
    model.setMaxCheckedItemCount(2);
    QList<std::shared_ptr<db::Door>> doors;
    for (int i = 0; i < 4; ++i) {
        auto door = manager->create<db::Door>();
        door->setName(QString("Gate %1").arg(i));
        doors << door;
    }
    model.addEntitiesGeneric(doors);
    EXPECT_EQ(model.index(0, 0).data().toString(), "Gate 0"); // the default column: Name
    QSignalSpy changed(&model, &CheckableEntityModel::checkedChanged);

    // A stored set larger than the limit is kept whole.
    model.setCheckedEntitiesGeneric(doors.mid(0, 3));
    EXPECT_EQ(model.getCheckedEntities<db::Door>(), doors.mid(0, 3));
    EXPECT_EQ(changed.count(), 1);
    // The user cannot add a fourth, may uncheck, and is held to the limit again.
    EXPECT_FALSE(model.setData(model.index(3, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(model.setData(model.index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(model.setData(model.index(3, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(model.setData(model.index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_TRUE(model.setData(model.index(3, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(model.index(3, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_EQ(changed.count(), 4);
    model.clearChecked();
    EXPECT_TRUE(model.getCheckedEntities().isEmpty());
}

TEST_F(ModelsTest, InitializeTableGivesTheStandardTable)
{
    auto model = categoryModel();
    model->addEntity(category("A", 1));
    QTableView view;
    UIHelperNG::initializeTable(model, &view, {}, true);
    EXPECT_FALSE(view.verticalHeader()->isVisible());
    EXPECT_EQ(view.editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(view.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(view.selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_TRUE(view.alternatingRowColors());
    EXPECT_EQ(view.horizontalHeader()->minimumSectionSize(), 80);
    EXPECT_TRUE(view.horizontalHeader()->stretchLastSection());
    EXPECT_TRUE(view.isSortingEnabled());
    EXPECT_FALSE(view.horizontalHeader()->isSortIndicatorShown());
    EXPECT_FALSE(view.showGrid());
    EXPECT_EQ(view.model(), model);

    // Every column its own delegate, owned by the view; hovering reaches only the
    // delegate of the cell's column.
    auto d0 = qobject_cast<BasicDelegate*>(view.itemDelegateForColumn(0));
    auto d1 = qobject_cast<BasicDelegate*>(view.itemDelegateForColumn(1));
    ASSERT_TRUE(d0 && d1);
    EXPECT_NE(d0, d1);
    EXPECT_EQ(d0->parent(), &view);
    emit view.entered(model->index(0, 1));
    EXPECT_FALSE(d0->hoveredIndex().isValid());
    EXPECT_EQ(d1->hoveredIndex(), model->index(0, 1));
}

TEST_F(ModelsTest, EditorsOpenOnAccessedRowsAfterTheEventLoopTurns)
{
    auto model = new EntityModel(manager,
                                 {new EntityFieldColumn("A", "Name", nullptr), new EntityFieldColumn("B", "Name", nullptr),
                                  new EntityFieldColumn("C", "Name", nullptr)},
                                 &owner);
    for (int i = 0; i < 6; ++i)
        model->addEntity(category(QString("R%1").arg(i), i));
    auto view = new QTableView;
    auto editing = new CountingDelegate(&owner);
    auto outside = new BasicDelegate(&owner);
    UIHelperNG::initializeTable(model, view, {{2, editing}, {7, outside}}, true);
    EXPECT_EQ(view->itemDelegateForColumn(2), editing);
    EXPECT_EQ(view->itemDelegateForColumn(7), outside); // set although the model has no such column

    emit model->rowAccessed(QModelIndex(), 5);
    EXPECT_FALSE(view->isPersistentEditorOpen(model->index(5, 2))); // not during the signal
    QApplication::processEvents();
    EXPECT_TRUE(view->isPersistentEditorOpen(model->index(5, 2)));
    EXPECT_FALSE(view->isPersistentEditorOpen(model->index(5, 1)));
    EXPECT_EQ(editing->made, 1);

    // A row removed before the deferred step: no editor opens, neither on the row that
    // took its place.
    emit model->rowAccessed(QModelIndex(), 3);
    model->removeEntity(model->getEntity(model->index(3, 0)));
    QApplication::processEvents();
    EXPECT_EQ(editing->made, 1);
    for (int row = 0; row < 4; ++row)
        EXPECT_FALSE(view->isPersistentEditorOpen(model->index(row, 2))) << row;

    // The view gone before the deferred step: the step leaves it alone.
    QPointer<QTableView> watch(view);
    emit model->rowAccessed(QModelIndex(), 2);
    delete view;
    ASSERT_FALSE(watch);
    QApplication::processEvents();
    EXPECT_EQ(editing->made, 1);
}

} // namespace
