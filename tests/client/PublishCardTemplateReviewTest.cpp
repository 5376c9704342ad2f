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

// Without any guest type on offer the guest gets none.
TEST_F(PublishCardTemplateTest, NewGuestWithoutGuestTypes)
{
    for (auto const& entity : entities_->getAll(db::EntityType::GuestType)) {
        entity->markDeleted();
        entity->save();
    }
    auto dialog = open(Context::NewGuestContext);
    EXPECT_EQ(dialog->form()->typeComboBox->count(), 0);
    EXPECT_FALSE(dialog->getCurrentUser()->getGuestType());
    EXPECT_FALSE(dialog->getCurrentGuestType());
}

} // namespace
