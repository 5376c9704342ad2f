// The plug-in's card-publishing dialog on a seeded host database: the fields of each
// publish context, guest types and ticket rules, card rows, identification type and
// visitor reason, validation, settings, and the save through the host's users API with
// the plug-in's replaced methods.
#include "tests/client/PublishCardDialogFixture.h"
#include "tests/host/support/DiskFull.h"

namespace {

using namespace cardtest;

// Which fields each publish context shows and lets the operator edit.
TEST_F(PublishCardDialogTest, FieldsOfEachPublishContext)
{
    // Each case pairs a context and its open arguments with whether the selection row, the worker
    // fields and the guest fields are visible, and whether the personal data can be edited.
    struct Case {
        Context context;
        Args args;
        bool selection, userFields, guestFields, editable;
    };
    // Temporary cards take "userId", while guest edits and registered guests take
    // "selectedUserId". A new guest needs no argument and still gets a current user, as the check
    // below expects of every case.
    const QList<Case> cases{
        {Context::TemporaryCardContext, {{"userId", worker_->getId()}}, true, true, false, false},
        {Context::NewGuestContext, {}, false, false, true, true},
        {Context::GuestEditContext, {{"selectedUserId", guest_->getId()}}, false, false, true, true},
        {Context::RegisteredGuestContext, {{"selectedUserId", guest_->getId()}}, true, false, true, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.context));
        auto dialog = open(c.context, c.args);
        auto f = dialog->form();
        ASSERT_TRUE(dialog->getCurrentUser());
        // isVisibleTo and isEnabledTo judge a widget relative to the dialog, so the checks hold
        // although the dialog is never shown.
        EXPECT_EQ(f->selectionLayout->isVisibleTo(dialog.get()), c.selection);
        for (QWidget* w : QList<QWidget*>{f->departmentEdit, f->jobTitleEdit, f->accessGroupEdit, f->userIdEdit})
            EXPECT_EQ(w->isVisibleTo(dialog.get()), c.userFields) << w->objectName().toStdString();
        for (QWidget* w : QList<QWidget*>{f->companyEdit, f->phoneEdit, f->emailEdit, f->idCardEdit, f->pinWrapper,
                                          f->typeComboBox, f->addressEdit})
            EXPECT_EQ(w->isVisibleTo(dialog.get()), c.guestFields) << w->objectName().toStdString();
        // personalDataWrapper is checked with isEnabled, its own state; the other widgets are
        // checked relative to the dialog.
        EXPECT_EQ(f->personalDataWrapper->isEnabled(), c.editable);
        EXPECT_EQ(f->idCardEdit->isEnabledTo(dialog.get()), c.editable);
        EXPECT_EQ(f->reasonOfEntryComboBox->isEnabledTo(dialog.get()), c.editable);
        // With every right, the Save button shows in all four contexts, read-only ones included.
        EXPECT_EQ(f->buttonBox->button(QDialogButtonBox::Save)->isVisibleTo(dialog.get()), true);
    }
}

// The built-in type without rules comes first with its bare name. Contractor's rules follow by
// entry limit from -1 up, though stored as 10, 1, 5, -1, and the removed type is left out. Each
// item's data is what makeTypeComboBoxData gives for its type and rule: item 0 pairs Visitor with
// no rule, item 4 pairs Contractor with rule10_.
TEST_F(PublishCardDialogTest, GuestTypeEntriesSortedByEntryLimit)
{
    auto dialog = open(Context::NewGuestContext);
    auto combo = dialog->form()->typeComboBox;
    EXPECT_EQ(itemTexts(combo), (QStringList{"Visitor", "Contractor (-1)", "Contractor (1)", "Contractor (5)",
                                             "Contractor (10)"}));
    EXPECT_EQ(combo->itemData(0, Qt::UserRole).toString(),
              client::AbstractPublishCardDialog::makeTypeComboBoxData(visitorType_, nullptr));
    EXPECT_EQ(combo->itemData(4, Qt::UserRole).toString(),
              client::AbstractPublishCardDialog::makeTypeComboBoxData(contractorType_, rule10_));
}

// Changing a guest's ticket rule asks first: No keeps the rule and its remaining
// entries, Yes starts them from the new rule's limit. A type without rules is taken
// without asking.
TEST_F(PublishCardDialogTest, TicketRuleChangeIsConfirmed)
{
    // The guest holds rule5_ with 3 entries left, so the combo opens on "Contractor (5)" with
    // "3/5" and nothing has been asked yet.
    auto dialog = open(Context::GuestEditContext, {{"selectedUserId", guest_->getId()}});
    auto f = dialog->form();
    auto user = dialog->getCurrentUser();
    EXPECT_EQ(f->typeComboBox->currentText(), QStringLiteral("Contractor (5)"));
    EXPECT_TRUE(f->remainingEntryWrapper->isVisibleTo(dialog.get()));
    EXPECT_EQ(f->remainingEntryCount->text(), QStringLiteral("3/5"));
    EXPECT_EQ(dialog->questions, 0);

    // Answering No puts the combo back on "Contractor (5)" and leaves the held rule and its 3
    // entries as they were.
    dialog->answer = false;
    f->typeComboBox->setCurrentIndex(indexOfText(f->typeComboBox, QStringLiteral("Contractor (10)")));
    EXPECT_EQ(dialog->questions, 1);
    EXPECT_EQ(f->typeComboBox->currentText(), QStringLiteral("Contractor (5)"));
    auto held = user->getTicketRule<true>();
    EXPECT_EQ(held.first->getId(), rule5_->getId());
    EXPECT_EQ(held.second->getRemainingEntryCount(), 3);

    // Answering Yes switches to rule10_ and starts its entries at the limit, shown as "10/10",
    // with the activate box enabled.
    dialog->answer = true;
    f->typeComboBox->setCurrentIndex(indexOfText(f->typeComboBox, QStringLiteral("Contractor (10)")));
    EXPECT_EQ(dialog->questions, 2);
    held = user->getTicketRule<true>();
    EXPECT_EQ(held.first->getId(), rule10_->getId());
    EXPECT_EQ(held.second->getRemainingEntryCount(), 10);
    EXPECT_EQ(f->remainingEntryCount->text(), QStringLiteral("10/10"));
    EXPECT_TRUE(f->activateUserCheckBox->isEnabled());

    // The reset button starts the entries again from the rule's limit.
    db::TicketRuleUsersRelation used;
    // Four of ten left before the reset; the button sets the count back to the rule's 10.
    used.setRemainingEntryCount(4);
    user->setOrReplaceTicketRule(rule10_, used);
    f->resetEntryCountButton->click();
    EXPECT_EQ(user->getTicketRule<true>().second->getRemainingEntryCount(), 10);
    EXPECT_EQ(f->remainingEntryCount->text(), QStringLiteral("10/10"));

    // Visitor has no rules, so no question is asked (the count stays 2). The held rule is dropped,
    // the remaining-entry row hides and the activate box is disabled.
    f->typeComboBox->setCurrentIndex(indexOfText(f->typeComboBox, QStringLiteral("Visitor")));
    EXPECT_EQ(dialog->questions, 2);
    EXPECT_FALSE(user->getTicketRule());
    EXPECT_EQ(user->getGuestType()->getId(), visitorType_->getId());
    EXPECT_FALSE(f->remainingEntryWrapper->isVisibleTo(dialog.get()));
    EXPECT_FALSE(f->activateUserCheckBox->isEnabled());
}

// Cards in card order: function 0 by number as text, the other functions, then the
// cards without a type; the header stands above the rows in the rows' layout.
TEST_F(PublishCardDialogTest, CardRowsInCardOrder)
{
    // The worker's five cards, stored as "Z", "A1", "9", "B", "10".
    auto dialog = open(Context::TemporaryCardContext, {{"userId", worker_->getId()}});
    const auto rowsShown = dialog->getCurrentCardRows();
    QStringList numbers;
    for (auto row : rowsShown)
        numbers << row->getCard()->getNumber();
    // Function-0 numbers compare as text, so "10" precedes "9"; then come "B" (function 1), "A1"
    // (function 2) and untyped "Z" last.
    EXPECT_EQ(numbers, (QStringList{"10", "9", "B", "A1", "Z"}));
    auto layout = dialog->form()->currentCardsLayout;
    for (int i = 0; i < rowsShown.size(); ++i) {
        // The header is item 0 of the layout, so row i sits at i + 1 and indexOfCardRow reports
        // that layout index.
        EXPECT_EQ(dialog->indexOfCardRow(rowsShown[i]), i + 1); // the header is item 0
        EXPECT_EQ(layout->itemAt(i + 1)->widget(), rowsShown[i]);
    }
    EXPECT_TRUE(qobject_cast<client::CurrentCardsHeader*>(layout->itemAt(0)->widget()));
    // A row that is not in the layout, here null, gives -1.
    EXPECT_EQ(dialog->indexOfCardRow(nullptr), -1);
    // noCardsLabel stays hidden while the person has cards.
    EXPECT_FALSE(dialog->form()->noCardsLabel->isVisibleTo(dialog.get()));
}

// The card order is a strict weak order (a total one here) over every kind of card.
TEST_F(PublishCardDialogTest, CardOrderIsConsistent)
{
    using Base = client::PublishCardDialogBase<client::Ui::SelvaranPublishCardDialog>;
    // The worker's cards plus one more numbered "9", with a type taken from an existing card, so
    // the checks also meet a duplicate number.
    auto cards = worker_->getCards();
    auto extra = make<db::Card>();
    extra->setNumber(QStringLiteral("9"));
    extra->save();
    extra->setCardType(cards.first()->getCardType()); // another card of a used type
    extra->save();
    cards << extra;
    // cardComesBefore is checked over every pair and triple. It is never true for a card against
    // itself, true in exactly one direction for two distinct cards, and transitive whenever a
    // precedes b and b precedes c.
    for (auto const& a : cards) {
        EXPECT_FALSE(Base::cardComesBefore(a, a));
        for (auto const& b : cards) {
            if (a != b) {
                EXPECT_NE(Base::cardComesBefore(a, b), Base::cardComesBefore(b, a));
            }
            for (auto const& c : cards) {
                if (Base::cardComesBefore(a, b) && Base::cardComesBefore(b, c)) {
                    EXPECT_TRUE(Base::cardComesBefore(a, c));
                }
            }
        }
    }
}

// The combos show the stored values, found by their data; choosing writes the chosen
// item's value, not its position; no item changes nothing.
TEST_F(PublishCardDialogTest, IdentificationTypeAndReasonSelectedByData)
{
    // Guest edit of the seeded guest, who has identification type 7 and reason Inspection.
    auto dialog = open(Context::GuestEditContext, {{"selectedUserId", guest_->getId()}});
    auto f = dialog->form();
    auto user = dialog->getCurrentUser();
    // The id combo is matched on the stored value "7" as item data, not as a position.
    EXPECT_EQ(f->idTypeComboBox->currentData(Qt::UserRole).toString(), QStringLiteral("7"));
    EXPECT_EQ(f->reasonOfEntryComboBox->currentText(), QStringLiteral("Inspection"));
    // Reasons are listed in stored order, and showing the guest's values records no change.
    EXPECT_EQ(itemTexts(f->reasonOfEntryComboBox), (QStringList{"Meeting", "Delivery", "Inspection"}));
    EXPECT_FALSE(dialog->entityManager()->hasChanges());

    // Meeting shares its code with Inspection: the chosen item is what the user gets.
    f->reasonOfEntryComboBox->setCurrentIndex(indexOfText(f->reasonOfEntryComboBox, QStringLiteral("Meeting")));
    // Meeting and Inspection share code 7, yet the user gets the category of the chosen item.
    EXPECT_EQ(user->getSelvaranVisitorReason()->getId(), meeting_->getId());
    // Item 0's data converted to a number is written; it is expected to be nonzero, so writing the
    // position 0 instead would fail the check.
    f->idTypeComboBox->setCurrentIndex(0);
    EXPECT_EQ(user->getIdentificationTypeId(), f->idTypeComboBox->itemData(0).toString().toInt());
    EXPECT_NE(user->getIdentificationTypeId(), 0);

    // Setting both combos to -1 leaves the user with the values chosen last.
    f->idTypeComboBox->setCurrentIndex(-1);
    f->reasonOfEntryComboBox->setCurrentIndex(-1);
    EXPECT_EQ(user->getIdentificationTypeId(), f->idTypeComboBox->itemData(0).toString().toInt());
    EXPECT_EQ(user->getSelvaranVisitorReason()->getId(), meeting_->getId());
}

TEST_F(PublishCardDialogTest, UnlistedIdentificationTypeLeavesTheUserUnchanged)
{
    // Identification type 5, which matches no item's data in the combo.
    guest_->setIdentificationTypeId(5);
    guest_->save();
    auto dialog = open(Context::GuestEditContext, {{"selectedUserId", guest_->getId()}});
    // No item is selected, and opening does not overwrite the stored 5.
    EXPECT_EQ(dialog->form()->idTypeComboBox->currentIndex(), -1);
    EXPECT_EQ(dialog->getCurrentUser()->getIdentificationTypeId(), 5);
}

// Without a person (registered-guest context, nobody chosen yet) the slots and
// accepting do nothing.
TEST_F(PublishCardDialogTest, NothingHappensWithoutACurrentUser)
{
    // Registered-guest context opened without selectedUserId, so nobody is chosen.
    auto dialog = open(Context::RegisteredGuestContext);
    auto f = dialog->form();
    ASSERT_FALSE(dialog->getCurrentUser());
    // -1 is the id reported while nobody is selected.
    EXPECT_EQ(dialog->getSelectedUserId(), -1);
    // At least two reasons, so index 1 is a real change of item.
    ASSERT_GT(f->reasonOfEntryComboBox->count(), 1);
    f->reasonOfEntryComboBox->setCurrentIndex(1);
    f->idTypeComboBox->setCurrentIndex(1);
    // The slots are reachable through the meta-object too, in their declared order.
    const QMetaObject* meta = dialog->metaObject();
    // ProbeDialog declares no Q_OBJECT, so metaObject() is the dialog class's own and
    // methodOffset() points at its first declared method.
    EXPECT_EQ(meta->method(meta->methodOffset()).name(), QByteArray("onReasonChanged"));
    EXPECT_EQ(meta->method(meta->methodOffset() + 1).name(), QByteArray("onIdTypeChanged"));
    // Invoking the slots directly, with nobody chosen, must succeed and change nothing.
    EXPECT_TRUE(QMetaObject::invokeMethod(dialog.get(), "onReasonChanged"));
    EXPECT_TRUE(QMetaObject::invokeMethod(dialog.get(), "onIdTypeChanged"));
    // accepting() reports false, and accept() leaves the result unaccepted with no pending
    // changes.
    EXPECT_FALSE(dialog->accepting());
    dialog->accept();
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->entityManager()->hasChanges());
}

// The identity-card rule exists only where the number can be typed in, with the base's
// rules; elsewhere no rule at all.
TEST_F(PublishCardDialogTest, ValidationRulesPerContext)
{
    // The message the identity-card rule fails with.
    const QString idMessage = QStringLiteral("Visitor must have a valid Id Card number.");
    struct Case {
        Context context;
        Args args;
        int rules;
    };
    // No rules where the card number cannot be typed in; both editable guest contexts have 11,
    // with the identity-card rule last, on idCardEdit.
    const QList<Case> cases{{Context::TemporaryCardContext, {{"userId", worker_->getId()}}, 0},
                            {Context::NewGuestContext, {}, 11},
                            {Context::GuestEditContext, {{"selectedUserId", guest_->getId()}}, 11},
                            {Context::RegisteredGuestContext, {{"selectedUserId", guest_->getId()}}, 0}};
    for (auto const& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.context));
        auto dialog = open(c.context, c.args);
        auto const& rules = dialog->validator().rules();
        EXPECT_EQ(rules.size(), c.rules);
        if (c.rules == 0)
            continue;
        EXPECT_EQ(rules.last()->message(), idMessage);
        EXPECT_EQ(rules.last()->widget(), dialog->form()->idCardEdit);
        // A one-character number fails the rule and "XY987654" passes; validate() refreshes
        // failingMessages().
        dialog->form()->idCardEdit->setText(QStringLiteral("x"));
        dialog->validate();
        EXPECT_TRUE(dialog->validator().failingMessages().contains(idMessage));
        dialog->form()->idCardEdit->setText(QStringLiteral("XY987654"));
        dialog->validate();
        EXPECT_FALSE(dialog->validator().failingMessages().contains(idMessage));
    }
}

TEST_F(PublishCardDialogTest, SettingsAreReadAndKept)
{
    {
        // Written before the dialog opens; the inner block ends this QSettings object before
        // open() reads the settings.
        QSettings settings;
        settings.setValue(client::AbstractPublishCardDialog::SendEmailSettingsKey, true);
        settings.setValue(client::AbstractPublishCardDialog::DefaultGuestTypeSettingsKey, contractorType_->getId());
    }
    {
        auto dialog = open(Context::NewGuestContext);
        auto f = dialog->form();
        // The stored e-mail choice ticks the box and enables the QR box without ticking it.
        // Immediate upload, with no stored value after clear(), starts ticked.
        EXPECT_TRUE(f->sendEmailCheckBox->isChecked());
        EXPECT_TRUE(f->qrCodeCheckBox->isEnabled());
        EXPECT_FALSE(f->qrCodeCheckBox->isChecked());
        EXPECT_TRUE(f->uploadImmediatelyCheckBox->isChecked());
        // The stored default guest type chooses Contractor for the new guest.
        EXPECT_EQ(dialog->getCurrentGuestType()->getId(), contractorType_->getId());
        // The new guest holds the type's first rule as stored.
        EXPECT_EQ(dialog->getCurrentUser()->getTicketRule()->getId(), rule10_->getId());
        // Unticking upload is stored, as the check after the dialog is destroyed shows; unticking
        // e-mail disables the QR box.
        f->uploadImmediatelyCheckBox->setChecked(false);
        f->sendEmailCheckBox->setChecked(false);
        EXPECT_FALSE(f->qrCodeCheckBox->isEnabled());
    }
    EXPECT_FALSE(QSettings().value(client::UIComponentBase::ImmediateUploadSettingsKey).toBool());
    // A guest edit takes the stored upload choice, so the upload box is unticked.
    auto again = open(Context::GuestEditContext, {{"selectedUserId", guest_->getId()}});
    EXPECT_FALSE(again->form()->uploadImmediatelyCheckBox->isChecked());
    // The stored e-mail choice is for new guests only.
    EXPECT_FALSE(again->form()->sendEmailCheckBox->isChecked());
    // For an existing guest, the e-mail box is captioned as a resend.
    EXPECT_EQ(again->form()->sendEmailCheckBox->text(), QStringLiteral("Resend welcome email"));
}

// A new guest with an identification type and a reason is saved through the host's
// users API (the plug-in's replaced save stores the reason); opened again for editing
// the dialog shows the stored values.
TEST_F(PublishCardDialogTest, SaveRoundTrip)
{
    // Filled from the database below and used to reopen the guest.
    int newId = 0;
    {
        // guestTypeParam preselects Contractor, so the new guest holds its first stored rule,
        // rule10_.
        auto dialog = open(Context::NewGuestContext, {{client::AbstractPublishCardDialog::guestTypeParam,
                                                       contractorType_->getId()}});
        auto f = dialog->form();
        f->firstNameEdit->setText(QStringLiteral("Erik"));
        f->lastNameEdit->setText(QStringLiteral("Szabo"));
        // The display name is already filled from the two names.
        EXPECT_FALSE(f->displayNameEdit->text().isEmpty());
        f->idCardEdit->setText(QStringLiteral("XY987654"));
        // Identification type chosen by its data "3", stored and read back as the number 3.
        f->idTypeComboBox->setCurrentIndex(f->idTypeComboBox->findData(QStringLiteral("3")));
        f->reasonOfEntryComboBox->setCurrentIndex(indexOfText(f->reasonOfEntryComboBox, QStringLiteral("Delivery")));
        dialog->accept();
        ASSERT_EQ(dialog->result(), QDialog::Accepted) << dialog->lastError().toStdString();
    }
    // Read from the database directly; the columns are id, identification type, identity-card
    // number and guest flag, in that order.
    auto stored = rows(QStringLiteral("SELECT id, IdentificationTypeId, IdentityCardNumber, IsGuest FROM User "
                                      "WHERE LastName = ?"),
                       {QStringLiteral("Szabo")});
    ASSERT_EQ(stored.size(), 1);
    newId = stored.first()[0].toInt();
    EXPECT_EQ(stored.first()[1].toInt(), 3);
    EXPECT_EQ(stored.first()[2].toString(), QStringLiteral("XY987654"));
    EXPECT_TRUE(stored.first()[3].toBool());
    // The reason relation is stored for the new id.
    EXPECT_EQ(storedReasonOf(newId), delivery_->getId());

    // Reopened for editing: every field shows the stored value, and loading them records no
    // change.
    auto dialog = open(Context::GuestEditContext, {{"selectedUserId", newId}});
    auto f = dialog->form();
    EXPECT_EQ(f->firstNameEdit->text(), QStringLiteral("Erik"));
    EXPECT_EQ(f->idTypeComboBox->currentData().toString(), QStringLiteral("3"));
    EXPECT_EQ(f->reasonOfEntryComboBox->currentText(), QStringLiteral("Delivery"));
    // rule10_ gives "Contractor (10)".
    EXPECT_EQ(f->typeComboBox->currentText(), QStringLiteral("Contractor (10)"));
    EXPECT_FALSE(dialog->entityManager()->hasChanges());
}

// The host's save refuses the guest (no last name): nothing is stored, not even the
// reason, and the dialog stays open with the operator's input; a corrected save works.
TEST_F(PublishCardDialogTest, FailingHostSaveStoresNothing)
{
    // Count of all users before the failed save.
    const int usersBefore = rows(QStringLiteral("SELECT id FROM User")).size();
    auto dialog = open(Context::NewGuestContext);
    auto f = dialog->form();
    // No last name is given, so the host's save refuses the guest.
    f->firstNameEdit->setText(QStringLiteral("Nameless"));
    f->displayNameEdit->setText(QStringLiteral("Nameless guest"));
    f->idCardEdit->setText(QStringLiteral("ZZ000001"));
    dialog->accept();
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->lastError().isEmpty());
    // No user is stored, and no reason relation exists for anybody but the seeded guest.
    EXPECT_EQ(rows(QStringLiteral("SELECT id FROM User")).size(), usersBefore);
    EXPECT_TRUE(rows(QStringLiteral("SELECT first_id FROM Selvaran_VisitorReasonRelation WHERE first_id <> ?"),
                     {guest_->getId()})
                    .isEmpty());
    // The operator's input is still in the form.
    EXPECT_EQ(f->firstNameEdit->text(), QStringLiteral("Nameless"));

    // With a last name the same dialog saves, adding exactly one user.
    f->lastNameEdit->setText(QStringLiteral("Toth"));
    dialog->accept();
    EXPECT_EQ(dialog->result(), QDialog::Accepted) << dialog->lastError().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT id FROM User")).size(), usersBefore + 1);
}

// A guest the database cannot store (its file cannot grow) is a failed save: the error
// is kept for the operator, the input stays and nothing is stored; with room it saves.
TEST_F(PublishCardDialogTest, ASaveTheDatabaseCannotStoreFailsAndKeepsTheInput)
{
    // The database file the host environment opened in SetUp.
    const QString path = dir_.filePath(QStringLiteral("host.sqlite"));
    const int usersBefore = rows(QStringLiteral("SELECT id FROM User")).size();
    auto dialog = open(Context::NewGuestContext);
    auto f = dialog->form();
    f->firstNameEdit->setText(QStringLiteral("Erik"));
    f->lastNameEdit->setText(QStringLiteral("Full"));
    f->idCardEdit->setText(QStringLiteral("XY987654"));
    {
        // DiskFull acts on the file only inside this block; the save made during it must fail with
        // an error kept in lastError.
        vantor::testing::DiskFull full(path);
        dialog->accept();
        EXPECT_NE(dialog->result(), QDialog::Accepted);
        EXPECT_FALSE(dialog->lastError().isEmpty());
    }
    // After the failed write, the file passes the integrity check and holds the same number of
    // users, read straight from the file.
    EXPECT_EQ(vantor::testing::DiskFull::integrity(path), "ok");
    EXPECT_EQ(vantor::testing::DiskFull::scalar(path, QStringLiteral("SELECT COUNT(*) FROM User")).toInt(), usersBefore);
    // The input survives the failure.
    EXPECT_EQ(f->lastNameEdit->text(), QStringLiteral("Full"));

    // With the block over, accepting the unchanged input stores one more user.
    dialog->accept();
    EXPECT_EQ(dialog->result(), QDialog::Accepted) << dialog->lastError().toStdString();
    EXPECT_EQ(vantor::testing::DiskFull::scalar(path, QStringLiteral("SELECT COUNT(*) FROM User")).toInt(),
              usersBefore + 1);
}

// The guest handed in comes with the dialog's lists: the stored escort is shown and
// kept; the registered-guest context shows no reason it does not know and, being
// read-only, writes none.
TEST_F(PublishCardDialogTest, GuestEditShowsTheEscortAndReadOnlyContextsWriteNoReason)
{
    // The worker is stored as the guest's escort before the dialog opens.
    guest_->setEscortingUser(worker_);
    guest_->save();
    {
        auto dialog = open(Context::GuestEditContext, {{"selectedUserId", guest_->getId()}});
        // The escort is shown by display name and the reason as stored.
        EXPECT_EQ(dialog->form()->escortSelector->currentText(), QStringLiteral("Kovacs Anna"));
        EXPECT_EQ(dialog->form()->reasonOfEntryComboBox->currentText(), QStringLiteral("Inspection"));
        dialog->accept();
        ASSERT_EQ(dialog->result(), QDialog::Accepted) << dialog->lastError().toStdString();
    }
    // Read fresh by id: the save kept the escort and the reason.
    EXPECT_EQ(entities_->getById<db::User>(guest_->getId())->getEscortingUserId(), worker_->getId());
    EXPECT_EQ(storedReasonOf(guest_->getId()), inspection_->getId());

    // Registered-guest context: accepting reports true, yet no reason relation change is exported.
    auto dialog = open(Context::RegisteredGuestContext, {{"selectedUserId", guest_->getId()}});
    ASSERT_TRUE(dialog->getCurrentUser());
    EXPECT_TRUE(dialog->accepting());
    auto changes = std::make_shared<common::DataSet>();
    dialog->entityManager()->exportRelationChanges<db::Selvaran_VisitorReasonRelation>(changes);
    EXPECT_TRUE(changes->isEmpty());
}

// A temporary card needs a normal user: without any, the operator is told once and the
// dialog closes itself.
TEST_F(PublishCardDialogTest, TemporaryCardWithoutUsersIsRejected)
{
    // Deleting the worker leaves only the guest, so no normal user exists.
    worker_->markDeleted();
    worker_->save();
    auto dialog = open(Context::TemporaryCardContext);
    // Showing the dialog is when the message is expected.
    dialog->show();
    QMessageBox* told = nullptr;
    // Found among the top-level widgets by object name and visibility.
    for (auto widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QStringLiteral("noUsersMessage") && widget->isVisible())
            told = qobject_cast<QMessageBox*>(widget);
    ASSERT_TRUE(told);
    EXPECT_EQ(told->windowTitle(), QStringLiteral("No users"));
    // Pending events run before the dialog is checked as rejected and hidden.
    QApplication::processEvents();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(dialog->isVisible());
    // Closed so the box does not outlive the test.
    told->close();
}

// Workers get no reason: the form is read-only for them and they are no visitors.
TEST_F(PublishCardDialogTest, WorkersGetNoDefaultReason)
{
    // For the worker the reason box shows nothing, and accepting() does not give them a reason.
    auto dialog = open(Context::TemporaryCardContext, {{"userId", worker_->getId()}});
    EXPECT_EQ(dialog->form()->reasonOfEntryComboBox->currentIndex(), -1);
    EXPECT_TRUE(dialog->accepting());
    EXPECT_FALSE(dialog->getCurrentUser()->getSelvaranVisitorReason());
}

// A guest without a reason is offered the first one and gets it when accepted.
TEST_F(PublishCardDialogTest, GuestWithoutReasonGetsTheShownOne)
{
    // The guest's reason is cleared and saved before opening.
    guest_->clearSelvaranVisitorReason();
    guest_->save();
    auto dialog = open(Context::GuestEditContext, {{"selectedUserId", guest_->getId()}});
    // The combo shows the first category, Meeting, while the user still has no reason until
    // accepting() writes it.
    EXPECT_EQ(dialog->form()->reasonOfEntryComboBox->currentText(), QStringLiteral("Meeting"));
    EXPECT_FALSE(dialog->getCurrentUser()->getSelvaranVisitorReason());
    EXPECT_TRUE(dialog->accepting());
    EXPECT_EQ(dialog->getCurrentUser()->getSelvaranVisitorReason()->getId(), meeting_->getId());
}

TEST_F(PublishCardDialogTest, ReadOnlyWithoutPublishingRight)
{
    // Replaces the session from SetUp with one that denies every privilege, before the dialog
    // opens.
    client::IClientSession::setCurrent(std::make_shared<TestSession>(false));
    auto dialog = open(Context::GuestEditContext, {{"selectedUserId", guest_->getId()}});
    auto f = dialog->form();
    // Personal data and type are locked and Save is hidden while Cancel stays; the validation
    // rules are still built.
    EXPECT_FALSE(f->personalDataWrapper->isEnabled());
    EXPECT_FALSE(f->typeComboBox->isEnabled());
    EXPECT_FALSE(f->buttonBox->button(QDialogButtonBox::Save)->isVisibleTo(dialog.get()));
    EXPECT_TRUE(f->buttonBox->button(QDialogButtonBox::Cancel)->isVisibleTo(dialog.get()));
    EXPECT_TRUE(dialog->validator().rules().size() > 0);
}

TEST_F(PublishCardDialogTest, LicencePlateRules)
{
    // License plate in a new-guest dialog, where the field is enabled.
    auto dialog = open(Context::NewGuestContext);
    auto plate = dialog->form()->licensePlateEdit;
    ASSERT_TRUE(plate->isEnabled());
    const QString characters = QStringLiteral("Invalid character(s) in license plate number");
    const QString length = QStringLiteral("License plate number must contain at least 3 and at most 10 characters");
    struct Case {
        const char* text;
        bool charactersOk, lengthOk;
    };
    // Empty passes both rules, and "ab-c" passes with lower case and a dash. "AB" (2) and
    // "ABCDEFGHIJK" (11) fail the 3-to-10 length, while "AB#123" has a fitting length but a
    // refused character.
    for (auto const& c : {Case{"", true, true}, Case{"ab-c", true, true}, Case{"AB", true, false},
                          Case{"ABCDEFGHIJK", true, false}, Case{"AB#123", false, true}}) {
        plate->setText(QString::fromUtf8(c.text));
        dialog->validate();
        const auto failing = dialog->validator().failingMessages();
        // Each message is checked alone, so a text can fail one rule and pass the other.
        EXPECT_EQ(!failing.contains(characters), c.charactersOk) << c.text;
        EXPECT_EQ(!failing.contains(length), c.lengthOk) << c.text;
    }
}

// The QR box follows the e-mail box; ticking it without cards makes the QR card, which
// unticking takes away again.
TEST_F(PublishCardDialogTest, EmailAndQrCodeBoxes)
{
    // A new guest starts with no cards and the QR box disabled.
    auto dialog = open(Context::NewGuestContext);
    auto f = dialog->form();
    EXPECT_FALSE(f->qrCodeCheckBox->isEnabled());
    f->sendEmailCheckBox->setChecked(true);
    EXPECT_TRUE(f->qrCodeCheckBox->isEnabled());
    // Ticking QR with no cards creates one card numbered "QR" as the only row.
    f->qrCodeCheckBox->setChecked(true);
    ASSERT_TRUE(dialog->getQRCard());
    ASSERT_EQ(dialog->getCurrentCardRows().size(), 1);
    EXPECT_EQ(dialog->getCurrentCardRows().first()->getCard()->getNumber(), QStringLiteral("QR"));
    // Unticking e-mail unticks and disables QR and removes the QR card and its row.
    f->sendEmailCheckBox->setChecked(false);
    EXPECT_FALSE(f->qrCodeCheckBox->isChecked());
    EXPECT_FALSE(f->qrCodeCheckBox->isEnabled());
    EXPECT_TRUE(dialog->getCurrentCardRows().isEmpty());
    EXPECT_FALSE(dialog->getQRCard());
    // Ticking e-mail again enables QR but does not tick it.
    f->sendEmailCheckBox->setChecked(true);
    EXPECT_TRUE(f->qrCodeCheckBox->isEnabled());
    EXPECT_FALSE(f->qrCodeCheckBox->isChecked());
}

// The display name follows the names until the operator types one of their own.
TEST_F(PublishCardDialogTest, DisplayNameFollowsTheNames)
{
    auto dialog = open(Context::NewGuestContext);
    auto f = dialog->form();
    f->firstNameEdit->setText(QStringLiteral("Erik"));
    f->lastNameEdit->setText(QStringLiteral("Szabo"));
    // The generated text holds both names; its exact form is not checked.
    const QString generated = f->displayNameEdit->text();
    EXPECT_TRUE(generated.contains(QStringLiteral("Erik")) && generated.contains(QStringLiteral("Szabo")));
    // With "Dr. " put before the generated name, a new first name still shows up behind the
    // prefix.
    f->displayNameEdit->setText(QStringLiteral("Dr. ") + generated);
    f->firstNameEdit->setText(QStringLiteral("Erika"));
    EXPECT_TRUE(f->displayNameEdit->text().startsWith(QStringLiteral("Dr. ")));
    EXPECT_TRUE(f->displayNameEdit->text().contains(QStringLiteral("Erika")));
    // A text of the operator's own stops following: a new last name leaves "The inspector" as it
    // is.
    f->displayNameEdit->setText(QStringLiteral("The inspector"));
    f->lastNameEdit->setText(QStringLiteral("Kiss"));
    EXPECT_EQ(f->displayNameEdit->text(), QStringLiteral("The inspector"));
}

// --- the factory ---------------------------------------------------------------

class PublishCardFactoryTest : public PublishCardDialogTest
{
protected:
    // Builds an injector of its own that binds the client's services and NoSelvaranService, hands
    // it to InjectorHelper, and only then registers the plug-in's UI components.
    void SetUp() override
    {
        PublishCardDialogTest::SetUp();
        auto table = std::make_shared<ioc::Injector::BindingTable>(std::make_shared<ioc::internal::NullLockFactory>());
        ioc::Binder binder(*table);
        common::ClientServicesModule::bind(binder, users_);
        binder.bind<common::ISelvaranAPIService>()
            .named<common::svctag::ServiceProxy>()
            .in<ioc::SingletonScope>()
            .to<NoSelvaranService()>();
        client::InjectorHelper::getInstance({})->setInjector(ioc::Injector::create<ioc::SingletonScope>(nullptr, table));
        plugin_.registerUIComponents();
    }
    void TearDown() override
    {
        // Clears the injector set in SetUp before the base tears down.
        client::InjectorHelper::getInstance({})->setInjector(nullptr);
        PublishCardDialogTest::TearDown();
    }
};

TEST_F(PublishCardFactoryTest, OpensThePluginsDialogForTheHostsInterface)
{
    // The plug-in overrides exactly one UI component, the publish-card dialog.
    EXPECT_EQ(plugin_.getOverridenUIComponents(),
              QSet<std::type_index>{std::type_index(typeid(common::IPublishCardDialog))});
    bool called = false;
    // Opens through the host's interface with the plug-in, a callback, the context and the
    // arguments; the callback checks that it got the plug-in's dialog on the seeded guest.
    const bool opened = client::UIFactory::openDialog<common::IPublishCardDialog>(
        &plugin_,
        std::function<void(common::IPublishCardDialog*)>([&](common::IPublishCardDialog* dialog) {
            called = true;
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->getDialogType(), std::type_index(typeid(common::IPublishCardDialog)));
            EXPECT_EQ(dialog->getContext(), Context::GuestEditContext);
            auto own = dynamic_cast<client::SelvaranPublishCardDialog*>(dialog);
            ASSERT_TRUE(own);
            EXPECT_EQ(own->getCurrentUser()->getId(), guest_->getId());
        }),
        Context::GuestEditContext, Args{{"selectedUserId", guest_->getId()}});
    // Both the result and the callback are checked, so a return without a call fails.
    EXPECT_TRUE(opened);
    EXPECT_TRUE(called);
}

// Open arguments of another type fail before any service is asked for: with an
// injector that binds nothing, only the right arguments reach the container.
TEST_F(PublishCardFactoryTest, WrongOpenArgumentsFailBeforeAnyService)
{
    // Replaces SetUp's injector with one that binds nothing.
    auto table = std::make_shared<ioc::Injector::BindingTable>(std::make_shared<ioc::internal::NullLockFactory>());
    client::InjectorHelper::getInstance({})->setInjector(ioc::Injector::create<ioc::SingletonScope>(nullptr, table));
    const std::type_index type(typeid(common::IPublishCardDialog));
    // An empty any, a one-element tuple and a tuple in swapped order all fail the cast of the open
    // arguments.
    EXPECT_THROW(client::UIFactory::createDialog(type, vexo::any()), vexo::bad_any_cast);
    EXPECT_THROW(client::UIFactory::createDialog(type, vexo::any(std::make_tuple(Context::NewGuestContext))),
                 vexo::bad_any_cast);
    EXPECT_THROW(client::UIFactory::createDialog(type, vexo::any(std::make_tuple(Args(), Context::NewGuestContext))),
                 vexo::bad_any_cast);
    // The right tuple gets past the cast and fails in the container instead.
    EXPECT_THROW(client::UIFactory::createDialog(type, vexo::any(std::make_tuple(Context::NewGuestContext, Args()))),
                 std::exception);
    // Run again to tell the two failures apart: a cast failure means the arguments were refused,
    // and any other exception must mention "unbound".
    try {
        client::UIFactory::createDialog(type, vexo::any(std::make_tuple(Context::NewGuestContext, Args())));
    } catch (vexo::bad_any_cast const&) {
        ADD_FAILURE() << "the right arguments were refused";
    } catch (std::exception const& e) {
        EXPECT_NE(std::string(e.what()).find("unbound"), std::string::npos) << e.what();
    }
}

} // namespace
