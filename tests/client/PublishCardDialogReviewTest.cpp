// The card-publishing dialog's factory, form and accessors, on the seeded host database
// of the dialog's own tests.
#include "tests/client/PublishCardDialogFixture.h"

#include "di/UnboundException.h"
#include "host/client/framework/ImageLabel.h"
#include "host/client/widgets/CompleterComboBox.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTest>

#include <string>
#include <typeindex>
#include <vector>

namespace {

using namespace cardtest;

// --- the factory ---------------------------------------------------------------

// The services the factory asks the injector helper for, in the order asked: each
// service is served by an injector of its own, registered for its type, whose request
// lock notes the type.
std::vector<std::string>& requested()
{
    static std::vector<std::string> types;
    return types;
}

class RecordingLockFactory : public ioc::internal::LockFactory
{
public:
    explicit RecordingLockFactory(std::type_index type) : type_(type) {}
    std::unique_ptr<ioc::internal::Lock> createLock() override
    {
        requested().push_back(type_.name());
        return std::make_unique<ioc::internal::NullLock>();
    }

private:
    std::type_index type_;
};

class PublishCardFactoryOrderTest : public PublishCardDialogTest
{
protected:
    void SetUp() override
    {
        PublishCardDialogTest::SetUp();
        vantor::plugins::SelvaranPlugin().registerUIComponents();
    }
    void TearDown() override
    {
        for (auto const& type : six)
            common::ForeignInjectorRegistry::registerForeignInjector(type, nullptr, false);
        PublishCardDialogTest::TearDown();
    }

    // One injector per service, each binding the client's services (or the plug-in's),
    // except the one for `missing`, which binds nothing.
    void registerInjectors(size_t missing)
    {
        requested().clear();
        for (size_t i = 0; i < six.size(); ++i) {
            auto table = std::make_shared<ioc::Injector::BindingTable>(std::make_shared<RecordingLockFactory>(six[i]));
            if (i != missing) {
                ioc::Binder binder(*table);
                if (six[i] == std::type_index(typeid(common::ISelvaranAPIService)))
                    binder.bind<common::ISelvaranAPIService>()
                        .named<common::svctag::ServiceProxy>()
                        .in<ioc::SingletonScope>()
                        .to<NoSelvaranService()>();
                else
                    common::ClientServicesModule::bind(binder, users_);
            }
            common::ForeignInjectorRegistry::registerForeignInjector(
                six[i], ioc::Injector::create<ioc::SingletonScope>(nullptr, table), false);
        }
    }

    const std::vector<std::type_index> six{typeid(common::IMonitorAPIService),   typeid(common::IUsersAPIService),
                                           typeid(common::IUploadFileService),   typeid(common::IUploadAPIService),
                                           typeid(common::IAdditionalAPIService), typeid(common::ISelvaranAPIService)};

    std::vector<std::string> firstOf(size_t count) const
    {
        std::vector<std::string> names;
        for (size_t i = 0; i < count; ++i)
            names.push_back(six[i].name());
        return names;
    }
};

// The six services are asked for one after the other in the dialog's order; when one is
// not bound, the ones after it are never asked for and no dialog is made.
TEST_F(PublishCardFactoryOrderTest, ServicesAreAskedForInTheDialogsOrder)
{
    const vexo::any args(std::make_tuple(Context::GuestEditContext, Args{{"selectedUserId", guest_->getId()}}));
    const std::type_index dialogType(typeid(common::IPublishCardDialog));
    for (size_t missing = 0; missing <= six.size(); ++missing) {
        SCOPED_TRACE(missing);
        registerInjectors(missing);
        if (missing < six.size()) {
            EXPECT_THROW(client::UIFactory::createDialog(dialogType, args), ioc::UnboundException);
            // Those before the missing one were asked for, then the missing one, none after it.
            EXPECT_EQ(requested(), firstOf(missing + 1));
            continue;
        }
        std::unique_ptr<common::IDialogBase> dialog(client::UIFactory::createDialog(dialogType, args));
        ASSERT_TRUE(dialog);
        EXPECT_EQ(requested(), firstOf(six.size()));
        auto own = dynamic_cast<client::SelvaranPublishCardDialog*>(dialog.get());
        ASSERT_TRUE(own);
        EXPECT_EQ(own->getContext(), Context::GuestEditContext);
        ASSERT_TRUE(dialog->initialize());
        EXPECT_EQ(own->getCurrentUser()->getId(), guest_->getId());
    }
}

// --- the person shown -------------------------------------------------------------

// The combos show the values of the person chosen in the selector, and nothing while
// nobody is chosen (no first item for nobody); showing them changes nobody.
TEST_F(PublishCardDialogTest, CombosFollowThePersonChosen)
{
    auto dialog = open(Context::RegisteredGuestContext);
    auto f = dialog->form();
    ASSERT_FALSE(dialog->getCurrentUser());
    EXPECT_EQ(f->idTypeComboBox->currentIndex(), -1);
    EXPECT_EQ(f->reasonOfEntryComboBox->currentIndex(), -1);

    const int row = f->userSelector->findData(guest_->getId(), Qt::UserRole + 1);
    ASSERT_GE(row, 0);
    f->userSelector->setCurrentIndex(row);
    ASSERT_TRUE(dialog->getCurrentUser());
    EXPECT_EQ(f->idTypeComboBox->currentData().toString(), QStringLiteral("7"));

    f->userSelector->setCurrentIndex(-1);
    ASSERT_FALSE(dialog->getCurrentUser());
    EXPECT_EQ(f->idTypeComboBox->currentIndex(), -1);
    EXPECT_EQ(f->reasonOfEntryComboBox->currentIndex(), -1);
    EXPECT_EQ(guest_->getIdentificationTypeId(), 7);
    EXPECT_EQ(guest_->getSelvaranVisitorReason()->getId(), inspection_->getId());
    EXPECT_FALSE(dialog->entityManager()->hasChanges());
}

// --- the save --------------------------------------------------------------------

// Saving an existing guest replaces the reason relation (one relation, the new
// category) and keeps it when the reason did not change; the identification type
// chosen by its data is stored.
TEST_F(PublishCardDialogTest, EditingAGuestReplacesItsReason)
{
    auto reasonsOf = [this](int userId) {
        QList<int> ids;
        for (auto const& related : entities_->getRelated(db::RelationType::Selvaran_VisitorReasonRelation,
                                                         db::EntityType::User, userId, true))
            ids << related.first->getId();
        return ids;
    };
    ASSERT_EQ(reasonsOf(guest_->getId()), QList<int>{inspection_->getId()});
    struct Step {
        const char* reason;
        const char* idType;
    };
    for (auto const& step : {Step{"Delivery", "2"}, Step{"Delivery", "2"}, Step{"Meeting", "1"}}) {
        SCOPED_TRACE(step.reason);
        auto dialog = open(Context::GuestEditContext, {{"selectedUserId", guest_->getId()}});
        auto f = dialog->form();
        f->reasonOfEntryComboBox->setCurrentIndex(indexOfText(f->reasonOfEntryComboBox, QString::fromUtf8(step.reason)));
        f->idTypeComboBox->setCurrentIndex(f->idTypeComboBox->findData(QString::fromUtf8(step.idType)));
        dialog->accept();
        ASSERT_EQ(dialog->result(), QDialog::Accepted) << dialog->lastError().toStdString();
        const auto expected = QString::fromUtf8(step.reason) == QStringLiteral("Delivery") ? delivery_ : meeting_;
        EXPECT_EQ(reasonsOf(guest_->getId()), QList<int>{expected->getId()});
        auto stored = rows(QStringLiteral("SELECT IdentificationTypeId FROM User WHERE id = ?"), {guest_->getId()});
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(stored.first()[0].toString(), QString::fromUtf8(step.idType));
    }
}

// Without any reason category the reason box is empty and every person is saved
// without a reason.
TEST_F(PublishCardDialogTest, NoReasonCategories)
{
    guest_->clearSelvaranVisitorReason();
    guest_->save();
    for (auto const& category : {meeting_, delivery_, inspection_}) {
        category->markDeleted();
        category->save();
    }
    ASSERT_TRUE(entities_->getAll(db::EntityType::Selvaran_VisitorReasonCategory).isEmpty());
    {
        auto dialog = open(Context::NewGuestContext);
        EXPECT_EQ(dialog->form()->reasonOfEntryComboBox->count(), 0);
        const int id = saveNewGuest(*dialog, QStringLiteral("Szabo"));
        ASSERT_NE(id, 0);
        EXPECT_EQ(storedReasonOf(id), 0);
    }

    auto dialog = open(Context::GuestEditContext, {{"selectedUserId", guest_->getId()}});
    EXPECT_EQ(dialog->form()->reasonOfEntryComboBox->currentIndex(), -1);
    dialog->accept();
    ASSERT_EQ(dialog->result(), QDialog::Accepted) << dialog->lastError().toStdString();
    EXPECT_EQ(storedReasonOf(guest_->getId()), 0);
}

// --- the form --------------------------------------------------------------------

// The two labels the dialog fills at run time are emptied by every retranslation, in
// the form's text order; the captions around them keep their texts.
TEST(PublishCardFormReview, RetranslationEmptiesTheRunTimeLabels)
{
    QDialog dialog;
    client::Ui::SelvaranPublishCardDialog form;
    form.setupUi(&dialog);
    form.remainingEntryCount->setText(QStringLiteral("3/5"));
    form.handicappedIconLabel->setText(QStringLiteral("*"));
    form.retranslateUi(&dialog);
    EXPECT_TRUE(form.remainingEntryCount->text().isEmpty());
    EXPECT_TRUE(form.handicappedIconLabel->text().isEmpty());
    EXPECT_EQ(form.remainingEntryLabel->text(), QStringLiteral("Remaining entries:"));
}

// --- widgets of the form -----------------------------------------------------------

// The photo's caption fits into the photo: a word wider than the label makes the
// font smaller; a caption that fits keeps the label's font.
TEST(PublishCardFormReview, PhotoCaptionFitsIntoThePhoto)
{
    struct Case {
        const char* text;
        bool smaller;
    };
    for (auto const& c : {Case{"Add photo", false}, Case{"Fénykép hozzáadása", true},
                          Case{"Fényképhozzáadásamegváltoztatása", true}}) {
        const QString text = QString::fromUtf8(c.text);
        client::ImageLabel label;
        QFont font = label.font();
        font.setPointSize(18);
        label.setFont(font);
        label.setFixedSize(99, 99);
        label.setText(text);
        const QFont shown = label.textFont();
        EXPECT_EQ(shown.pointSizeF() < 18, c.smaller) << c.text;
        const QRect needed =
            QFontMetrics(shown).boundingRect(label.contentsRect(), Qt::AlignCenter | Qt::TextWordWrap, text);
        if (shown.pointSizeF() > 7) { // only the smallest legible size may still be clipped
            EXPECT_LE(needed.width(), label.contentsRect().width()) << c.text;
            EXPECT_LE(needed.height(), label.contentsRect().height()) << c.text;
        }
    }
}

// A long item or text set by the program shows the start of its text, not its end.
TEST(PublishCardFormReview, CompleterComboShowsTheStartOfAChosenItem)
{
    QStandardItemModel model;
    for (auto name : {"Northwind Logistics and Warehousing International", "Acme"}) {
        auto item = new QStandardItem(QString::fromUtf8(name));
        item->setData(model.rowCount() + 1, Qt::UserRole + 1);
        model.appendRow(item);
    }
    vantor::widgets::CompleterComboBox combo;
    combo.setCompleterModel(&model, Qt::UserRole + 1);
    combo.setFixedWidth(80);
    ASSERT_TRUE(combo.lineEdit());
    for (int row : {0, 1, 0}) {
        combo.setCurrentIndex(row);
        EXPECT_EQ(combo.lineEdit()->text(), model.item(row)->text());
        EXPECT_EQ(combo.lineEdit()->cursorPosition(), 0) << row;
    }
    combo.setEditText(QStringLiteral("Southwind Freight and Storage Limited"));
    EXPECT_EQ(combo.lineEdit()->cursorPosition(), 0);

    // The operator's typing keeps the cursor where it is typed.
    combo.setEditText(QString());
    combo.show();
    QApplication::setActiveWindow(&combo);
    combo.setFocus();
    ASSERT_TRUE(combo.hasFocus());
    QTest::keyClicks(combo.lineEdit(), QStringLiteral("Sou"));
    EXPECT_EQ(combo.lineEdit()->text(), QStringLiteral("Sou"));
    EXPECT_EQ(combo.lineEdit()->cursorPosition(), 3);
}

} // namespace
