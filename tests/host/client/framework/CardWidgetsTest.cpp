// The card dialog's widgets as real widgets under the offscreen platform: the photo
// label, the card rows and their header, and the card selector on an entity manager
// loaded from seeded SQLite data.
#include "host/client/framework/CardSelectorWidget.h"
#include "host/client/framework/CurrentCardRow.h"
#include "host/client/framework/CurrentCardsHeader.h"
#include "host/client/framework/EntityManager.h"
#include "host/client/framework/ImageLabel.h"
#include "host/core/entity/Entities.h"
#include "host/plugin/BackendContext.h"
#include "host/testing/seed/CardSeed.h"
#include "host/core/services/DataSet.h"
#include "host/core/services/HostEnvironment.h"
#include "host/core/services/EntityService.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "host/client/users/UsersAPIService.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vantor;
using client::CurrentCardRow;

namespace {

// Finds the card whose number equals the given text through the manager's own query, then casts
// the entity to db::Card; the callers check the result before using it.
std::shared_ptr<db::Card> cardOf(client::EntityManager& manager, QString const& number)
{
    return std::static_pointer_cast<db::Card>(manager.getOne(
        db::EntityType::Card, common::Predicate(common::PredicateOperator::Equal, db::Card::Number, number)));
}

} // namespace

// Clicks count only while the label is enabled, and its text is hidden until it is forced to show
// or, as the note below says, the pointer hovers over it.
TEST(CardWidgetsTest, ImageLabelClicksOnlyWhenEnabledAndShowsItsText)
{
    client::ImageLabel label;
    label.setText("Add photo");
    // QTest::mouseClick with no position clicks the widget's centre, so the label needs a real
    // size for the click to land on it.
    label.resize(101, 101);
    label.show();
    QSignalSpy clicked(&label, &client::ImageLabel::clicked);
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    label.setEnabled(false);
    QTest::mouseClick(&label, Qt::LeftButton);
    // The click on the disabled label leaves the count at 1.
    EXPECT_EQ(clicked.count(), 1);

    EXPECT_FALSE(label.isTextVisible());
    label.setShowTextAlways(true);
    EXPECT_TRUE(label.isTextVisible());
    // The 20 by 10 picture is smaller than the 101 by 101 label; image() still reports 20 by 10,
    // so the label keeps the picture as given rather than a copy scaled to its own size.
    QImage photo(20, 10, QImage::Format_RGB32);
    photo.fill(Qt::red);
    label.setImage(photo);
    EXPECT_EQ(label.image().size(), QSize(20, 10));
    label.setShowTextAlways(false);
    EXPECT_FALSE(label.isTextVisible()); // on hover only now
    // grab() paints the label with its picture into a pixmap, which is not null here.
    EXPECT_FALSE(label.grab().isNull());
}

// Each test gets a fresh SQLite database in a temporary folder, seeded with cards. The data comes
// from the users service's edit-visitor-dialog function, run synchronously, and goes into a
// manager that is linked to a snapshot copied from it.
class CardSelectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The database file lives inside this folder, so a folder that could not be made stops the
        // test before any service opens it.
        ASSERT_TRUE(folder.isValid());
        env = host::HostEnvironment::create(folder.filePath("host.sqlite"));
        ASSERT_TRUE(host::CardSeed::seed(env->entityService));
        common::UsersAPIService users(env->entityService, env->taskService, std::make_shared<common::BackendContext>());
        // The function is called with empty arguments and run on this thread; its result is only
        // read after resultAvailable() confirms there is one.
        auto function = users.getDataForEditVisitorDialog({}, {});
        function->runSync();
        ASSERT_TRUE(function->resultAvailable());
        manager = std::make_shared<client::EntityManager>();
        snapshot = std::make_shared<client::EntityManager>();
        // The link is set before loading, and the snapshot is copied only after loadData, so the
        // snapshot holds exactly the loaded state.
        manager->setOtherManager(snapshot.get());
        manager->loadData(function->getResult());
        snapshot->copyData(manager, false);
    }
    // Waits up to 10000 ms for queued tasks so that no task still uses the environment when the
    // fixture's members are destroyed.
    void TearDown() override { env->taskService->waitForIdle(10000); }

    // Members are destroyed in reverse order, so the folder and its database file outlive the
    // environment that uses them.
    QTemporaryDir folder;
    std::shared_ptr<host::HostEnvironment> env;
    std::shared_ptr<client::EntityManager> manager;
    std::shared_ptr<client::EntityManager> snapshot;
};

// A card a user holds: its texts, the replaced-card state and the remove button.
TEST_F(CardSelectorTest, CardRowsShowTheCardAndFollowTheirState)
{
    auto card = cardOf(*manager, "E-3001");
    ASSERT_TRUE(card);
    // With false the row starts in the Current state; the pending row below, made with true,
    // starts as Pending.
    CurrentCardRow row(card, false);
    EXPECT_EQ(row.getCard(), card);
    EXPECT_EQ(row.numberText(), "E-3001");
    EXPECT_EQ(row.typeText(), "Employee card");
    EXPECT_EQ(row.getCurrentCardState(), CurrentCardRow::Current);
    QSignalSpy removed(&row, &CurrentCardRow::removeRequested);
    QSignalSpy restored(&row, &CurrentCardRow::restoreRequested);
    // The button is found by its object name, so renaming "cardRemoveButton" breaks this lookup.
    auto* button = row.findChild<QPushButton*>("cardRemoveButton");
    ASSERT_TRUE(button);
    button->click();
    EXPECT_EQ(removed.count(), 1);
    // In the Removed state the same button emits restoreRequested instead of removeRequested.
    row.setCurrentCardState(CurrentCardRow::Removed);
    button->click();
    EXPECT_EQ(restored.count(), 1);

    // Marking the row as replaced is not enough for the Replaced state, which also needs a
    // replacement card; until then, and again after it is cleared with null, the state reads 0.
    row.setAsReplacedCard();
    EXPECT_EQ(row.getCurrentCardState(), 0);
    auto temporary = cardOf(*manager, "T-9001");
    row.setReplacement(temporary);
    EXPECT_EQ(row.getCurrentCardState(), CurrentCardRow::Replaced);
    // The state text names the replacement card's number.
    EXPECT_TRUE(row.stateText().contains("T-9001"));
    row.setReplacement(nullptr);
    EXPECT_EQ(row.getCurrentCardState(), 0);

    // A card just created by the manager has no card type, so the row falls back to "(No card
    // type)".
    CurrentCardRow pending(manager->create<db::Card>(), true);
    EXPECT_EQ(pending.getCurrentCardState(), CurrentCardRow::Pending);
    EXPECT_EQ(pending.typeText(), "(No card type)");
    EXPECT_EQ(client::CurrentCardsHeader().captions(), (QStringList{"Card number", "Card type", "State"}));
}

// New numbers make new cards in the manager; a free stored card comes with its
// relations; held, repeated or empty numbers are refused; one card at a time.
TEST_F(CardSelectorTest, SelectorChoosesNewAndFreeCardsAndRefusesTheOthers)
{
    QWidget parent;
    // The first selector gets the task service and flags under which an unknown number makes a new
    // card; the strict selector below differs in these flags and refuses the same kinds of input
    // in other ways.
    client::CardSelectorWidget selector(manager, snapshot, env->taskService, &parent, true, false, true, false, false);
    QSignalSpy selected(&selector, &client::CardSelectorWidget::onCardSelected);
    QSignalSpy withRelations(&selector, &client::CardSelectorWidget::onCardSelectedWithRelations);
    QSignalSpy deselected(&selector, &client::CardSelectorWidget::onCardDeselected);
    QSignalSpy errors(&selector, &client::CardSelectorWidget::onError);
    EXPECT_EQ(selector.cardTypeCombo()->itemText(0), "Employee card"); // function 0 first
    // The seed data holds 4 card types.
    EXPECT_EQ(selector.cardTypeCombo()->count(), 4);

    // Card count before the add, to show that it makes exactly one new card in the manager.
    const int cards = manager->getAll(db::EntityType::Card).size();
    selector.cardTypeCombo()->setCurrentText("Visitor card");
    // The surrounding spaces are trimmed: the card is made with the number "N-7000".
    selector.numberEdit()->setText("  N-7000 ");
    selector.addButton()->click();
    ASSERT_EQ(selected.count(), 1);
    // The signal carries the card as a std::shared_ptr<db::Card> inside a QVariant.
    auto fresh = selected.at(0).at(0).value<std::shared_ptr<db::Card>>();
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->isNew());
    EXPECT_EQ(fresh->getNumber(), "N-7000");
    EXPECT_EQ(fresh->getCardType()->getName(), "Visitor card");
    EXPECT_EQ(manager->getAll(db::EntityType::Card).size(), cards + 1);
    // A newly made card has no stored relations, so only onCardSelected fires.
    EXPECT_EQ(withRelations.count(), 0);
    // After a successful add the number field is emptied for the next entry.
    EXPECT_TRUE(selector.numberEdit()->text().isEmpty());

    // selectNumber takes the same path as a typed number; T-9001 is a stored card that no user
    // holds.
    selector.selectNumber("T-9001");
    ASSERT_EQ(selected.count(), 2);
    EXPECT_EQ(deselected.count(), 1); // single card: the first one goes
    EXPECT_EQ(deselected.at(0).at(0).value<std::shared_ptr<db::Card>>(), fresh);
    ASSERT_EQ(withRelations.count(), 1);
    // The data set sent with a stored card holds that one card and its link to its card type.
    auto set = withRelations.at(0).at(0).value<std::shared_ptr<common::DataSet>>();
    EXPECT_EQ(set->getEntities(db::EntityType::Card).size(), 1);
    EXPECT_EQ(set->getRelations(db::RelationType::CardTypeCardsRelation).size(), 1);
    EXPECT_EQ(selector.selectedCard(), cardOf(*manager, "T-9001"));

    // These are, in order, a card a user already holds, the card just chosen, and a number made
    // only of spaces.
    for (QString number : {QString("A-1001"), QString("T-9001"), QString("   ")})
        selector.selectNumber(number);
    ASSERT_EQ(errors.count(), 3);
    EXPECT_EQ(errors.at(0).at(0).toString(), "The card A-1001 already belongs to a user.");
    EXPECT_EQ(errors.at(1).at(0).toString(), "The card T-9001 is already chosen.");
    EXPECT_EQ(errors.at(2).at(0).toString(), "Enter a card number.");
    // None of the refused numbers emitted onCardSelected.
    EXPECT_EQ(selected.count(), 2);

    // This selector has no task service; its refusals still arrive as onError signals on the spy.
    client::CardSelectorWidget strict(manager, snapshot, nullptr, &parent, false, false, false, false, true);
    QSignalSpy strictErrors(&strict, &client::CardSelectorWidget::onError);
    strict.selectNumber("N-7001");
    // T-9002 exists, but this selector's flags do not allow choosing it.
    strict.selectNumber("T-9002");
    ASSERT_EQ(strictErrors.count(), 2);
    EXPECT_EQ(strictErrors.at(0).at(0).toString(), "There is no card with the number N-7001.");
    EXPECT_EQ(strictErrors.at(1).at(0).toString(), "The card T-9002 cannot be chosen.");
}
