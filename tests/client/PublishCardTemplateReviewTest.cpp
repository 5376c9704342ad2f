// The card-publishing dialog template on odd data: what a new guest is given, what each
// publish context shows, and what is written back into the person.
#include "tests/client/PublishCardDialogFixture.h"

namespace {

using namespace cardtest;

class PublishCardTemplateTest : public PublishCardDialogTest
{
protected:
    void SetUp() override
    {
        PublishCardDialogTest::SetUp();
        removedType_ = std::static_pointer_cast<db::GuestType>(
            entities_->getOne(db::EntityType::GuestType,
                              common::Predicate(common::PredicateOperator::Equal, db::GuestType::Name,
                                                QStringLiteral("Removed"))));
        ASSERT_TRUE(removedType_);
    }

    static QString nameOf(std::shared_ptr<db::GuestType> const& type)
    {
        return type ? type->getName() : QStringLiteral("(none)");
    }

    std::shared_ptr<db::GuestType> removedType_;
};

// A new guest holds the guest type its type combo shows, whichever way the type was
// chosen; a removed guest type is never given.
TEST_F(PublishCardTemplateTest, NewGuestHoldsTheShownGuestType)
{
    struct Case {
        const char* name;
        QVariant defaultSetting; // invalid: not set
        QVariant pageArgument;   // invalid: absent
        QString shown;
    };
    const QList<Case> cases{
        {"nothing chosen", {}, {}, "Visitor"},
        {"default names no guest type", 999, {}, "Visitor"},
        {"default names a removed guest type", removedType_->getId(), {}, "Visitor"},
        {"default with ticket rules", contractorType_->getId(), {}, "Contractor (10)"},
        {"argument names a removed guest type", {}, removedType_->getId(), "Visitor"},
        {"argument with ticket rules", {}, contractorType_->getId(), "Contractor (10)"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        QSettings().remove(client::AbstractPublishCardDialog::DefaultGuestTypeSettingsKey);
        if (c.defaultSetting.isValid())
            QSettings().setValue(client::AbstractPublishCardDialog::DefaultGuestTypeSettingsKey, c.defaultSetting);
        Args args;
        if (c.pageArgument.isValid())
            args.insert(client::AbstractPublishCardDialog::guestTypeParam, c.pageArgument);
        auto dialog = open(Context::NewGuestContext, args);
        auto f = dialog->form();
        auto user = dialog->getCurrentUser();
        ASSERT_TRUE(user);
        EXPECT_EQ(f->typeComboBox->currentText(), c.shown);
        const QString shownType = c.shown.section(QLatin1Char(' '), 0, 0);
        EXPECT_EQ(nameOf(user->getGuestType()), shownType);
        EXPECT_EQ(nameOf(dialog->getCurrentGuestType()), shownType);
        EXPECT_NE(f->validationLabel->text(), QStringLiteral("No guest types defined"));
        // Writing the form back keeps it.
        f->firstNameEdit->setText(QStringLiteral("Erik"));
        f->lastNameEdit->setText(QStringLiteral("Szabo"));
        ASSERT_TRUE(dialog->accepting());
        EXPECT_EQ(nameOf(user->getGuestType()), shownType);
    }
}

// Saved without touching the type combo, the new guest is stored with the type shown.
TEST_F(PublishCardTemplateTest, NewGuestIsStoredWithTheShownGuestType)
{
    auto dialog = open(Context::NewGuestContext);
    auto f = dialog->form();
    ASSERT_EQ(f->typeComboBox->currentText(), QStringLiteral("Visitor"));
    f->firstNameEdit->setText(QStringLiteral("Erik"));
    f->lastNameEdit->setText(QStringLiteral("Szabo"));
    f->idCardEdit->setText(QStringLiteral("XY987654"));
    dialog->accept();
    ASSERT_EQ(dialog->result(), QDialog::Accepted) << dialog->lastError().toStdString();
    auto stored = rows(QStringLiteral("SELECT id FROM User WHERE LastName = ?"), {QStringLiteral("Szabo")});
    ASSERT_EQ(stored.size(), 1);
    auto guest = entities_->getById<db::User>(stored.first()[0].toInt());
    ASSERT_TRUE(guest);
    EXPECT_EQ(nameOf(guest->getGuestType()), QStringLiteral("Visitor"));
}

// Without any guest type on offer the guest gets none, and the operator is told so:
// the message stays through the validation that ends the set-up (above the message of
// the empty name) and through every later one; also when the stored choice to send a
// QR code makes the set-up create the QR card.
TEST_F(PublishCardTemplateTest, NewGuestWithoutGuestTypes)
{
    for (auto const& entity : entities_->getAll(db::EntityType::GuestType)) {
        entity->markDeleted();
        entity->save();
    }
    for (const bool sendQRCode : {false, true}) {
        SCOPED_TRACE(sendQRCode ? "QR code sent" : "no QR code");
        QSettings().setValue(client::AbstractPublishCardDialog::SendEmailSettingsKey, sendQRCode);
        QSettings().setValue(client::AbstractPublishCardDialog::SendQRCodeSettingsKey, sendQRCode);
        auto dialog = open(Context::NewGuestContext);
        auto f = dialog->form();
        EXPECT_EQ(f->typeComboBox->count(), 0);
        EXPECT_FALSE(dialog->getCurrentUser()->getGuestType());
        EXPECT_FALSE(dialog->getCurrentGuestType());
        QStringList cardNumbers;
        for (auto const* row : dialog->findChildren<client::CurrentCardRow*>())
            if (row->getCard())
                cardNumbers << row->getCard()->getNumber();
        EXPECT_EQ(cardNumbers, sendQRCode ? QStringList{QStringLiteral("QR")} : QStringList());
        EXPECT_EQ(f->validationLabel->text(),
                  QStringLiteral("No guest types defined\nUser must have a name between 2 and 50 characters."));
        f->firstNameEdit->setText(QStringLiteral("Erik"));
        f->lastNameEdit->setText(QStringLiteral("Szabo"));
        f->idCardEdit->setText(QStringLiteral("XY987654"));
        EXPECT_TRUE(dialog->validate());
        EXPECT_EQ(f->validationLabel->text(), QStringLiteral("No guest types defined"));
    }
}

// A temporary card only replaces a card: the card selector is offered for a user with
// a card to replace, not for one without cards; without a user the placeholder asks
// for one.
TEST_F(PublishCardTemplateTest, TemporaryCardSelectorOnlyWithACardToReplace)
{
    auto withoutCards = make<db::User>();
    withoutCards->setLastName(QStringLiteral("Fekete"));
    withoutCards->setDisplayName(QStringLiteral("Fekete Ida"));
    withoutCards->save();
    struct Case {
        const char* name;
        int userId;
        bool selector, placeholder, noCards;
    };
    const QList<Case> cases{{"user with cards", worker_->getId(), true, false, false},
                            {"user without cards", withoutCards->getId(), false, false, true},
                            {"unknown user", 999, false, true, false}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto dialog = open(Context::TemporaryCardContext, {{"userId", c.userId}});
        EXPECT_EQ(dialog->findChild<client::CardSelectorWidget*>()->isVisibleTo(dialog.get()), c.selector);
        EXPECT_EQ(dialog->findChild<client::PlaceholderTutorial*>()->isVisibleTo(dialog.get()), c.placeholder);
        if (dialog->getCurrentUser()) {
            EXPECT_EQ(dialog->form()->noCardsLabel->isVisibleTo(dialog.get()), c.noCards);
        }
    }
}

// Guests and users chosen one after the other in the selector of one dialog.
class PublishCardPersonChangeTest : public PublishCardDialogTest
{
protected:
    void SetUp() override
    {
        PublishCardDialogTest::SetUp();
        visitor_ = make<db::User>();
        visitor_->setFirstName(QStringLiteral("Pal"));
        visitor_->setLastName(QStringLiteral("Olah"));
        visitor_->setDisplayName(QStringLiteral("Olah Pal"));
        visitor_->setIsGuest(true);
        visitor_->save();
        visitor_->setGuestType(visitorType_);
        visitor_->save();
    }

    static void choose(ProbeDialog& dialog, std::shared_ptr<db::User> const& user)
    {
        auto selector = dialog.form()->userSelector;
        const int row = selector->findText(user->getDisplayName());
        ASSERT_GE(row, 0);
        selector->setCurrentIndex(row);
        ASSERT_EQ(dialog.getCurrentUser()->getId(), user->getId());
    }

    std::shared_ptr<db::User> visitor_;
};

// The type combo shows the guest chosen in the registered-guest selector, not the entry
// of the guest before; showing it asks nothing and changes nobody.
TEST_F(PublishCardPersonChangeTest, TypeComboFollowsTheChosenGuest)
{
    auto dialog = open(Context::RegisteredGuestContext, {{"selectedUserId", visitor_->getId()}});
    auto combo = dialog->form()->typeComboBox;
    EXPECT_EQ(combo->currentText(), QStringLiteral("Visitor"));
    choose(*dialog, guest_);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Contractor (5)"));
    choose(*dialog, visitor_);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Visitor"));
    choose(*dialog, guest_);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Contractor (5)"));
    EXPECT_EQ(dialog->questions, 0);
    auto held = guest_->getTicketRule<true>();
    EXPECT_EQ(held.first->getId(), rule5_->getId());
    EXPECT_EQ(held.second->getRemainingEntryCount(), 3);
    EXPECT_FALSE(dialog->entityManager()->hasChanges());
}

std::shared_ptr<db::User> ownerOfCard(std::shared_ptr<common::IEntityService> const& entities, QString const& number)
{
    auto card = std::static_pointer_cast<db::Card>(entities->getOne(
        db::EntityType::Card, common::Predicate(common::PredicateOperator::Equal, db::Card::Number, number)));
    return card ? card->getUser() : nullptr;
}

// A card chosen before the operator picks another guest goes to the guest shown when
// saved, never to the one left.
TEST_F(PublishCardPersonChangeTest, ChosenCardGoesToTheGuestShown)
{
    auto dialog = open(Context::RegisteredGuestContext, {{"selectedUserId", guest_->getId()}});
    dialog->findChild<client::CardSelectorWidget*>()->selectNumber(QStringLiteral("NEW-1"));
    ASSERT_TRUE(dialog->getPendingCard());
    choose(*dialog, visitor_);
    ASSERT_EQ(dialog->getCurrentCardRows().size(), 1);
    EXPECT_EQ(dialog->getCurrentCardRows().first()->getCard(), dialog->getPendingCard());
    EXPECT_FALSE(dialog->form()->noCardsLabel->isVisibleTo(dialog.get()));
    dialog->accept();
    ASSERT_EQ(dialog->result(), QDialog::Accepted) << dialog->lastError().toStdString();
    auto owner = ownerOfCard(entities_, QStringLiteral("NEW-1"));
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->getId(), visitor_->getId());
}

// A new card chosen and let go again is not stored; a stored free card let go stays.
TEST_F(PublishCardPersonChangeTest, CardLetGoIsNotStored)
{
    auto free = make<db::Card>();
    free->setNumber(QStringLiteral("FREE-1"));
    free->save();
    auto dialog = open(Context::RegisteredGuestContext, {{"selectedUserId", visitor_->getId()}});
    auto selector = dialog->findChild<client::CardSelectorWidget*>();
    for (auto number : {"NEW-2", "FREE-1"}) {
        selector->selectNumber(QString::fromLatin1(number));
        ASSERT_TRUE(dialog->getPendingCard()) << number;
        selector->deselect(dialog->getPendingCard());
        EXPECT_FALSE(dialog->getPendingCard());
    }
    dialog->accept();
    ASSERT_EQ(dialog->result(), QDialog::Accepted) << dialog->lastError().toStdString();
    EXPECT_TRUE(rows(QStringLiteral("SELECT id FROM Card WHERE Number = 'NEW-2'")).isEmpty());
    EXPECT_EQ(rows(QStringLiteral("SELECT id FROM Card WHERE Number = 'FREE-1'")).size(), 1);
    EXPECT_FALSE(ownerOfCard(entities_, QStringLiteral("FREE-1")));
}

// A temporary card follows the user shown when that user has a card to replace; a user
// without cards cannot take it, and it is published to nobody.
TEST_F(PublishCardPersonChangeTest, TemporaryCardFollowsTheUserShown)
{
    auto withCard = make<db::User>();
    withCard->setLastName(QStringLiteral("Kiss"));
    withCard->setDisplayName(QStringLiteral("Kiss Bela"));
    withCard->save();
    card(QStringLiteral("K-1"), nullptr, withCard);
    auto withoutCards = make<db::User>();
    withoutCards->setLastName(QStringLiteral("Fekete"));
    withoutCards->setDisplayName(QStringLiteral("Fekete Ida"));
    withoutCards->save();

    for (bool toUserWithCard : {true, false}) {
        SCOPED_TRACE(toUserWithCard);
        const QString number = toUserWithCard ? QStringLiteral("TMP-1") : QStringLiteral("TMP-2");
        auto dialog = open(Context::TemporaryCardContext, {{"userId", worker_->getId()}});
        auto selector = dialog->findChild<client::CardSelectorWidget*>();
        selector->selectNumber(number);
        ASSERT_TRUE(dialog->getPendingCard());
        auto next = toUserWithCard ? withCard : withoutCards;
        choose(*dialog, next);
        QStringList shown;
        for (auto row : dialog->getCurrentCardRows())
            shown << row->getCard()->getNumber();
        if (toUserWithCard) {
            EXPECT_EQ(shown, (QStringList{"K-1", number}));
        } else {
            EXPECT_TRUE(shown.isEmpty());
            EXPECT_FALSE(dialog->getPendingCard());
            EXPECT_TRUE(dialog->form()->noCardsLabel->isVisibleTo(dialog.get()));
        }
        dialog->accept();
        ASSERT_EQ(dialog->result(), QDialog::Accepted) << dialog->lastError().toStdString();
        auto owner = ownerOfCard(entities_, number);
        if (toUserWithCard) {
            ASSERT_TRUE(owner);
            EXPECT_EQ(owner->getId(), withCard->getId());
        } else {
            EXPECT_FALSE(owner);
            EXPECT_TRUE(rows(QStringLiteral("SELECT id FROM Card WHERE Number = ?"), {number}).isEmpty());
        }
    }
}

// A row's remove button: a held card is taken from the guest on save unless restored;
// a card chosen in the dialog is let go. A person left keeps their cards.
TEST_F(PublishCardPersonChangeTest, CardRowsRemoveAndRestore)
{
    auto clickRemove = [](client::CurrentCardRow* row) {
        row->findChild<QPushButton*>(QStringLiteral("cardRemoveButton"))->click();
        QApplication::processEvents();
    };
    auto held1 = card(QStringLiteral("H-1"), nullptr, guest_);
    auto held2 = card(QStringLiteral("H-2"), nullptr, guest_);
    {
        auto dialog = open(Context::RegisteredGuestContext, {{"selectedUserId", guest_->getId()}});
        auto rowOf = [&](QString const& number) -> client::CurrentCardRow* {
            for (auto row : dialog->getCurrentCardRows())
                if (row->getCard()->getNumber() == number)
                    return row;
            return nullptr;
        };
        ASSERT_TRUE(rowOf("H-1") && rowOf("H-2"));
        clickRemove(rowOf("H-1"));
        EXPECT_EQ(rowOf("H-1")->getCurrentCardState(), client::CurrentCardRow::Removed);
        clickRemove(rowOf("H-2"));
        clickRemove(rowOf("H-2")); // restores
        EXPECT_EQ(rowOf("H-2")->getCurrentCardState(), client::CurrentCardRow::Current);
        dialog->findChild<client::CardSelectorWidget*>()->selectNumber(QStringLiteral("NEW-3"));
        ASSERT_TRUE(rowOf("NEW-3"));
        clickRemove(rowOf("NEW-3"));
        EXPECT_FALSE(rowOf("NEW-3"));
        EXPECT_FALSE(dialog->getPendingCard());
        dialog->accept();
        ASSERT_EQ(dialog->result(), QDialog::Accepted) << dialog->lastError().toStdString();
    }
    EXPECT_FALSE(ownerOfCard(entities_, QStringLiteral("H-1")));
    ASSERT_TRUE(ownerOfCard(entities_, QStringLiteral("H-2")));
    EXPECT_EQ(ownerOfCard(entities_, QStringLiteral("H-2"))->getId(), guest_->getId());
    EXPECT_TRUE(rows(QStringLiteral("SELECT id FROM Card WHERE Number = 'NEW-3'")).isEmpty());

    // Taken away, then another guest chosen: the first keeps the card.
    auto dialog = open(Context::RegisteredGuestContext, {{"selectedUserId", guest_->getId()}});
    for (auto row : dialog->getCurrentCardRows())
        if (row->getCard()->getNumber() == QStringLiteral("H-2"))
            clickRemove(row);
    choose(*dialog, visitor_);
    dialog->accept();
    ASSERT_EQ(dialog->result(), QDialog::Accepted) << dialog->lastError().toStdString();
    ASSERT_TRUE(ownerOfCard(entities_, QStringLiteral("H-2")));
    EXPECT_EQ(ownerOfCard(entities_, QStringLiteral("H-2"))->getId(), guest_->getId());
}

} // namespace
