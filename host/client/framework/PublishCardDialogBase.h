/*
 * Binds a uic-generated form to the abstract card-publishing dialog. The inherited dialog reaches
 * the form's widgets only through the accessors overridden here, and this template supplies the
 * set-up, validation, guest-type and ticket-rule handling, and loading of a person's data and
 * cards. initUi runs the set-up in a fixed order, and several steps depend on the earlier ones
 * having filled the combos or chosen currentUser_. The context (new guest, guest edit, registered
 * guest, temporary card) decides which widgets show and which can be edited. State shared between
 * the methods, such as currentUser_, currentGuestType_, pendingCard_ and the card rows, is
 * inherited.
 */
#pragma once

#include "host/core/api/IGuestSettingsPage.h"
#include "host/core/api/IPublishCardsPage.h"
#include "host/core/api/IUploadPage.h"
#include "host/client/ui/IUsersAndDepartmentsPage.h"
#include "host/client/framework/AbstractPublishCardDialog.h"
#include "host/client/framework/CardSelectorWidget.h"
#include "host/client/framework/CurrentCardRow.h"
#include "host/client/framework/CurrentCardsHeader.h"
#include "host/client/framework/CustomValidationRule.h"
#include "host/client/framework/EntityModel.h"
#include "host/client/framework/ImageLabel.h"
#include "host/client/framework/InfoButton.h"
#include "host/client/framework/PlaceholderTutorial.h"
#include "host/client/framework/RegexValidation.h"
#include "host/client/framework/RegexValidationRule.h"
#include "host/client/framework/StyleHelper.h"
#include "host/client/framework/UIComponentBase.h"
#include "host/core/entity/Entities.h"
#include "host/core/helpers/Localizer.h"
#include "host/core/helpers/NamingHelper.h"
#include "host/core/helpers/UserHelper.h"
#include "host/client/widgets/CompleterComboBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace vantor {
namespace client {

// The host's card-publishing dialog on a uic form: the form's widgets behind the host
// base's accessors, the set-up of the dialog, its validation, guest types and ticket
// rules, and the person's data and cards. Form is the uic form class; the template
// uses its members by their object names.
template <typename Form>
class PublishCardDialogBase : public AbstractPublishCardDialog
{
public:
    // Only the form object is created here. Its widgets exist once initUi has called setupUi, so
    // no accessor may run before that.
    PublishCardDialogBase(std::shared_ptr<common::IMonitorAPIService> monitorService,
                          std::shared_ptr<common::IUsersAPIService> usersService,
                          std::shared_ptr<common::IUploadFileService> uploadFileService,
                          std::shared_ptr<common::IUploadAPIService> uploadService,
                          std::shared_ptr<common::IAdditionalAPIService> additionalService,
                          common::IPublishCardDialog::PublishContext context, QMap<QString, QVariant> pageArgs)
        : AbstractPublishCardDialog(std::move(monitorService), std::move(usersService), std::move(uploadFileService),
                                    std::move(uploadService), std::move(additionalService), context,
                                    std::move(pageArgs)),
          ui_(new Form())
    {
    }

    // The form object is not part of the dialog's object tree, so it is deleted here. The widgets
    // setupUi created belong to the dialog.
    ~PublishCardDialogBase() override { delete ui_; }

    Form* form() const { return ui_; }

    // Card order: cards of function 0 first, then the other cards with a type, by
    // function, then the cards without a type; within one function by number as text.
    // A total order, so that any sort gives the same list.
    static bool cardComesBefore(std::shared_ptr<db::Card> const& a, std::shared_ptr<db::Card> const& b)
    {
        auto typeA = a->getCardType();
        auto typeB = b->getCardType();
        // Ranks: no type gives (2, 0), function 0 gives (0, 0), function f gives (1, f). For
        // example, functions 0, 3 and 5 and an untyped card sort in that order.
        auto rank = [](std::shared_ptr<db::CardType> const& type) {
            if (!type)
                return std::make_pair(2, 0);
            return type->getFunction() == 0 ? std::make_pair(0, 0) : std::make_pair(1, type->getFunction());
        };
        const auto ra = rank(typeA), rb = rank(typeB);
        if (ra != rb)
            return ra < rb;
        // Numbers compare as text, so "10" sorts before "9".
        const QString na = a->getNumber(), nb = b->getNumber();
        if (na != nb)
            return na < nb;
        // The id breaks the last tie, so two different cards never count as equal.
        return a->getId() < b->getId();
    }

protected:
    // --- accessors -------------------------------------------------------------
    void setNoCardsLabelVisibility(bool visible) override { ui_->noCardsLabel->setVisible(visible); }
    // Rows are appended after whatever the layout already holds, headers included.
    void addWidgetToCardsLayout(CurrentCardRow* row) override { ui_->currentCardsLayout->addWidget(row); }
    int indexOfCardRow(CurrentCardRow* row) override { return ui_->currentCardsLayout->indexOf(row); }
    void insertWidget(int index, CurrentCardsHeader* header) override
    {
        ui_->currentCardsLayout->insertWidget(index, header);
    }
    // The id is read from Qt::UserRole + 1 of the chosen entry, the role given to
    // setCompleterModel in initSelectionLayout.
    int getSelectedUserId() override
    {
        const QVariant data = ui_->userSelector->currentData(Qt::UserRole + 1);
        // With no chosen entry the data is invalid, which gives -1 rather than toInt's 0.
        return data.isValid() ? data.toInt() : -1;
    }
    void setRemainingEntryCount(QString text) override { ui_->remainingEntryCount->setText(text); }
    void setRemainingEntryWrapperVisibility(bool visible) override { ui_->remainingEntryWrapper->setVisible(visible); }
    int getTypeComboBoxCurrentIndex() override { return ui_->typeComboBox->currentIndex(); }
    void setTypeComboBoxCurrentIndex(int index) override { ui_->typeComboBox->setCurrentIndex(index); }
    // Under Qt::UserRole each entry holds the string from makeTypeComboBoxData, which encodes a
    // guest type and an optional ticket rule.
    QVariant getTypeComboBoxCurrentData() override { return ui_->typeComboBox->currentData(Qt::UserRole); }
    QString getLicensePlate() override { return ui_->licensePlateEdit->text(); }
    QString getDisplayName() override { return ui_->displayNameEdit->text(); }
    bool isUploadImmediately() override { return ui_->uploadImmediatelyCheckBox->isChecked(); }
    ImageLabel* getImageLabel() override { return ui_->imageLabel; }
    bool getSendEmailSetting() override { return ui_->sendEmailCheckBox->isChecked(); }
    bool getSendQRCodeSetting() override { return ui_->qrCodeCheckBox->isChecked(); }
    void setSendQRCodeSetting(bool on) override { ui_->qrCodeCheckBox->setChecked(on); }
    bool getActivateUserSetting() override { return ui_->activateUserCheckBox->isChecked(); }
    void setActivateUserSetting(bool on) override { ui_->activateUserCheckBox->setChecked(on); }
    // Always true for this dialog. loadPersonalData still hides the escort selector in the
    // temporary context and without the users page privilege.
    bool showEscortSelector() override { return true; }
    QLabel* getValidationLabel() override { return ui_->validationLabel; }

    // --- set-up ------------------------------------------------------------------
    void initUi() override
    {
        // Must come first: every ui_ widget used below is created here.
        ui_->setupUi(this);
        // Only the reject path is wired here. The Save and continue button calls accept itself.
        QObject::connect(ui_->buttonBox, &QDialogButtonBox::rejected, this, &AbstractPublishCardDialog::reject);
        uihelper::setStyleProperty({ui_->mainHeader, ui_->personalDataHeader, ui_->assignedCardsHeader},
                                   "dialog-header", QStringLiteral("h1"));
        uihelper::setStyleProperty({ui_->visitorselectionHeader, ui_->firstNameHeader, ui_->lastNameHeader,
                                    ui_->displayNameHeader, ui_->companyHeader, ui_->departmentHeader,
                                    ui_->phoneHeader, ui_->JobTitleHeader, ui_->emailHeader,
                                    ui_->accessGroupHeader, ui_->idCardHeader, ui_->userIdHeader, ui_->pinHeader,
                                    ui_->licensePlateHeader, ui_->addressHeader, ui_->typeHeader,
                                    ui_->typeComboBox, ui_->remainingEntryLabel, ui_->escortLabel},
                                   "dialog-header", QStringLiteral("h3"));
        // A form without a Save button skips the styling.
        if (auto save = ui_->buttonBox->button(QDialogButtonBox::Save)) {
            save->setProperty("saveButton", true);
            uihelper::setStyleProperty(save, "highlight", QStringLiteral("default"), true);
        }
        if (context_ == NewGuestContext || context_ == RegisteredGuestContext)
            initSaveAndContinue();
        // The type combo is filled before loadPersonalData and onInitializationFinished select an
        // entry in it, and before its change signal is connected.
        initGuestTypeSelector();
        QFont font = ui_->imageLabel->font();
        font.setPointSize(18);
        ui_->imageLabel->setFont(font);
        // Clicking the picture asks for a new image only where personal data can be edited and the
        // operator may publish.
        if ((context_ == NewGuestContext || context_ == GuestEditContext) && hasPublishingRight()) {
            ui_->imageLabel->setShowText(true);
            ui_->imageLabel->setShowTextAlways(true);
            QObject::connect(ui_->imageLabel, &ImageLabel::clicked, this, [this] { refreshUserImage(); });
        }
        ui_->handicappedIconLabel->setPixmap(QPixmap(QStringLiteral(":/images/users/handicapped.png")));
        // Column c holds the first name: 0 normally and 1 when the last name comes first. The
        // headers and edits swap columns, and the tab order follows the visible order.
        const bool lastNameFirst = common::NamingHelper::isLastNameFirst(nameFormat());
        const int c = lastNameFirst ? 1 : 0;
        ui_->gridLayout->addWidget(ui_->firstNameHeader, 0, c);
        ui_->gridLayout->addWidget(ui_->firstNameEdit, 1, c);
        ui_->gridLayout->addWidget(ui_->lastNameHeader, 0, 1 - c);
        ui_->gridLayout->addWidget(ui_->lastNameEdit, 1, 1 - c);
        if (lastNameFirst)
            QWidget::setTabOrder(ui_->lastNameEdit, ui_->firstNameEdit);
        else
            QWidget::setTabOrder(ui_->firstNameEdit, ui_->lastNameEdit);
        // Both edits regenerate the name part of the display name on every keystroke through
        // onNameEdited.
        QObject::connect(ui_->firstNameEdit, &QLineEdit::textChanged, this, [this] { onNameEdited(); });
        QObject::connect(ui_->lastNameEdit, &QLineEdit::textChanged, this, [this] { onNameEdited(); });
        // initSelectionLayout may already choose currentUser_, which loadPersonalData shows later.
        // initCardSelector creates cardSelector_ and placeholderTutorial_, which
        // onInitializationFinished and loadPersonalData use.
        initSelectionLayout();
        initCardSelector();
        initValidation();
        initReadOnly();
        // In the temporary context the escort selector gets no model; loadPersonalData hides it
        // there.
        if (context_ != TemporaryCardContext) {
            ui_->escortSelector->setCompleterModel(escortModel_, Qt::UserRole + 1);
            ui_->escortSelector->setCurrentIndex(-1); // nobody escorts until chosen
        }
        // For a new guest, currentUser_ is still empty here, so the fields are cleared.
        // onInitializationFinished then creates the user. initSendEmailSettings runs last because
        // it checks for card rows before it creates a QR card.
        loadPersonalData();
        onInitializationFinished();
        initSendEmailSettings();
    }

    void initSaveAndContinue()
    {
        // saveAndContinue_ is set before accept(), so it is already true when the acceptance is
        // handled.
        auto button = new QPushButton(QCoreApplication::translate("PublishCardDialog", "Save and continue"), this);
        button->setProperty("saveButton", true);
        ui_->buttonBox->addButton(button, QDialogButtonBox::ActionRole);
        QObject::connect(button, &QPushButton::clicked, this, [this] {
            saveAndContinue_ = true;
            accept();
        });
    }

    void initSelectionLayout()
    {
        // The selector area shows only where an existing person is chosen from a list: temporary
        // cards and registered guests.
        ui_->selectionLayout->setVisible(context_ == TemporaryCardContext || context_ == RegisteredGuestContext);
        ui_->visitorselectionHeader->setText(context_ == TemporaryCardContext
                                                 ? QCoreApplication::translate("PublishCardDialog", "User selection")
                                                 : QCoreApplication::translate("PublishCardDialog", "Visitor selection"));
        const char* selectorHelp = context_ == TemporaryCardContext
                                       ? "Select the user whom you want to add a temporary card.\nThe form fills "
                                         "automatically with the person's data."
                                       : "Select a registered guest.\nThe form fills automatically with the person's data.";
        ui_->selectorInfoWrapper->layout()->addWidget(
            new InfoButton(QCoreApplication::translate("PublishCardDialogBase", selectorHelp), this));
        ui_->uploadInfoWrapper->layout()->addWidget(new InfoButton(
            QCoreApplication::translate("PublishCardDialogBase",
                                        "If this is checked, the changes will automatically upload on save."),
            this));
        // Level 2 of the upload page privilege decides whether the upload help shows. initReadOnly
        // applies the same test to the checkbox itself.
        ui_->uploadInfoWrapper->setVisible(hasPrivilege(common::Privilege(typeid(common::IUploadPage)), 2));
        ui_->userSelector->setCompleterModel(usersModel_, Qt::UserRole + 1);
        // The check uses the numeric order of the context values, with the new-guest context left
        // out explicitly.
        if (context_ != NewGuestContext && context_ <= RegisteredGuestContext) {
            // A missing or non-numeric selectedUserId gives 0, which preselects nobody.
            const int selected = pageArguments().value(QStringLiteral("selectedUserId")).toInt();
            if (selected > 0) {
                auto user = entityManager()->getById(db::EntityType::User, selected, common::EntityQueryMethod::Database);
                // A user that cannot be loaded leaves the selector with no entry.
                ui_->userSelector->setCurrentIndex(user ? usersModel_->indexOfEntity(user).row() : -1);
            } else if (usersModel_->rowCount() > 0) {
                // Users exist but none was handed in: the selector starts empty, with no text, so
                // nobody is chosen by accident.
                ui_->userSelector->setCurrentIndex(-1);
                ui_->userSelector->setEditText(QString());
            } else if (context_ == TemporaryCardContext) {
                // Told without blocking; the dialog closes once control is back in the
                // event loop.
                auto box = new QMessageBox(QMessageBox::Warning,
                                           QCoreApplication::translate("PublishCardDialog", "No users"),
                                           QCoreApplication::translate("PublishCardDialog",
                                                                       "There are no users. Temporary cards are only "
                                                                       "available for existing normal users."),
                                           QMessageBox::Ok);
                box->setAttribute(Qt::WA_DeleteOnClose);
                box->setObjectName(QStringLiteral("noUsersMessage"));
                box->open();
                QTimer::singleShot(0, this, [this] { reject(); });
            }
            // Connected after the preselection above, so setting the index did not run the
            // handler. The handler is run once by hand below instead.
            QObject::connect(ui_->userSelector, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                             [this] { onSelectedUserChanged(); });
            if (context_ == GuestEditContext && selected > 0) {
                // The guest handed in by the page is the dialog's person, whatever the
                // selector (hidden in this context) lists.
                currentUser_ = entityManager()->template getById<db::User>(selected, common::EntityQueryMethod::Database);
            } else {
                // Runs the handler once for whatever the selector shows now, including an empty
                // choice.
                onSelectedUserChanged();
            }
        }
        // The company editor lists companiesModel_ and finds entries by the id under Qt::UserRole
        // + 1.
        ui_->companyEdit->setCompleterModel(companiesModel_, Qt::UserRole + 1);
    }

    void initCardSelector()
    {
        // The selector reports picks and removals through the three signals connected below.
        // Without the publishing right it is shown but disabled.
        cardSelector_ = new CardSelectorWidget(entityManager(), snapshotEntityManager(), nullptr, this, true, false,
                                               true, false, false);
        // The placeholder asks for a user first. It starts hidden and is shown by
        // onInitializationFinished in the temporary context when no user is given.
        placeholderTutorial_ = new PlaceholderTutorial(
            this, QCoreApplication::translate("PublishCardDialog", "Select a user to publish cards"), QString());
        if (!hasPublishingRight())
            cardSelector_->setEnabled(false);
        QObject::connect(cardSelector_, &CardSelectorWidget::onCardSelected, this,
                         [this](std::shared_ptr<db::Card> card) { onCardSelected(card); });
        QObject::connect(cardSelector_, &CardSelectorWidget::onCardSelectedWithRelations, this,
                         [this](std::shared_ptr<common::DataSet> data) { onCardSelectedWithRelations(data); });
        QObject::connect(cardSelector_, &CardSelectorWidget::onCardDeselected, this,
                         [this](std::shared_ptr<db::Card> card) { onCardDeselected(card); });
        // A direct connection in the checkbox's own context, so every toggle writes the setting at
        // once. That includes the setChecked just below, which writes back the value it read.
        QObject::connect(ui_->uploadImmediatelyCheckBox, &QCheckBox::toggled, ui_->uploadImmediatelyCheckBox,
                         [this](bool state) { settings_.setValue(UIComponentBase::ImmediateUploadSettingsKey, state); },
                         Qt::DirectConnection);
        // Defaults to true when the setting was never stored.
        ui_->uploadImmediatelyCheckBox->setChecked(
            settings_.value(UIComponentBase::ImmediateUploadSettingsKey, true).toBool());
        QObject::connect(cardSelector_, &CardSelectorWidget::onError, this,
                         [this](QString const& text) { onCardError(text); });
        ui_->cardSelectorWrapper->layout()->addWidget(cardSelector_);
        placeholderTutorial_->hide();
        ui_->cardSelectorWrapper->layout()->addWidget(placeholderTutorial_);
    }

    void initValidation() override
    {
        // Rules exist only where personal data can be typed: a new guest or a guest being edited.
        if (context_ != NewGuestContext && context_ != GuestEditContext)
            return;
        auto& v = validator();
        const QString nameMessage =
            QCoreApplication::translate("PublishCardDialogBase", "User must have a name between 2 and 50 characters.");
        // Each name edit gets two rules with the same message and the same edit, differing in the
        // pattern and in the fifth argument.
        v.addValidationRule(std::make_shared<RegexValidationRule>(ui_->firstNameEdit, RegexValidation::REGEX_CUSTOM_2_50,
                                                                  true, nameMessage, false, 0));
        v.addValidationRule(std::make_shared<RegexValidationRule>(
            ui_->firstNameEdit, RegexValidation::REGEX_CUSTOM_MAX_50, true, nameMessage, true, 0));
        v.addValidationRule(std::make_shared<RegexValidationRule>(ui_->lastNameEdit, RegexValidation::REGEX_CUSTOM_2_50,
                                                                  true, nameMessage, false, 0));
        v.addValidationRule(std::make_shared<RegexValidationRule>(
            ui_->lastNameEdit, RegexValidation::REGEX_CUSTOM_MAX_50, true, nameMessage, true, 0));
        v.addValidationRule(std::make_shared<RegexValidationRule>(
            ui_->displayNameEdit, RegexValidation::REGEX_CUSTOM_3_50, true,
            QCoreApplication::translate("PublishCardDialogBase",
                                        "User must have a displayname between 3 and 50 characters."),
            true, 0));
        v.addValidationRule(std::make_shared<RegexValidationRule>(
            ui_->pinEdit, RegexValidation::REGEX_CODE_4_8_OPTIONAL, false,
            QCoreApplication::translate("PublishCardDialog", "PIN must contain 4-8 digits."), true, 0));
        v.addValidationRule(std::make_shared<RegexValidationRule>(
            ui_->emailEdit, RegexValidation::REGEX_EMAIL_OPTIONAL, true,
            QCoreApplication::translate("AddUserDialog", "Invalid email format."), true, 0));
        v.addValidationRule(std::make_shared<RegexValidationRule>(
            ui_->phoneEdit, RegexValidation::REGEX_PHONENUMBER_OPTIONAL, true,
            QCoreApplication::translate("AddUserDialog", "Invalid phone number"), true, 0));
        // Plate rules are added only when plates are enabled, the same flag that shows the plate
        // area in loadPersonalData.
        if (licensePlateEnabled_) {
            auto plate = ui_->licensePlateEdit;
            v.addValidationRule(std::make_shared<CustomValidationRule>(
                plate,
                [plate] {
                    // The plate is checked after standardizing, so input the standardizer rewrites
                    // is judged in its rewritten form.
                    return common::NamingHelper::validateLicensePlate(
                        common::NamingHelper::standardizeLicensePlate(plate->text()));
                },
                QCoreApplication::translate("PublishCardDialogBase", "Invalid character(s) in license plate number"),
                false, 0));
            v.addValidationRule(std::make_shared<CustomValidationRule>(
                plate,
                [plate] {
                    const QString text = common::NamingHelper::standardizeLicensePlate(plate->text());
                    // An empty plate passes. Otherwise 3 to 10 characters after standardizing are
                    // needed: "AB" fails, "ABC" passes, and 11 characters fail.
                    return text.isEmpty() || (text.size() >= 3 && text.size() <= 10);
                },
                QCoreApplication::translate("PublishCardDialogBase",
                                            "License plate number must contain at least 3 and at most 10 characters"),
                false, 0));
        }
    }

    void initReadOnly()
    {
        // The checkbox visibility and its remembered state are applied here whatever the
        // publishing right is.
        ui_->uploadImmediatelyCheckBox->setVisible(hasPrivilege(common::Privilege(typeid(common::IUploadPage)), 2));
        ui_->uploadImmediatelyCheckBox->setChecked(
            settings_.value(UIComponentBase::ImmediateUploadSettingsKey, true).toBool());
        // With the publishing right nothing below is disabled.
        if (hasPublishingRight())
            return;
        // The static_casts give the braced list one element type, so the range-for can deduce it.
        for (QWidget* widget :
             {static_cast<QWidget*>(ui_->accessGroupEdit), static_cast<QWidget*>(ui_->addressEdit),
              static_cast<QWidget*>(ui_->cardSelectorWrapper)})
            widget->setEnabled(false);
        ui_->companyDepartmentLayout->setEnabled(false);
        // Every input of the form is disabled, so an operator without the publishing right can
        // only look.
        for (QWidget* widget : QList<QWidget*>{
                 ui_->companyEdit, ui_->currentCardsWrapper, ui_->departmentEdit, ui_->displayNameEdit,
                 ui_->emailEdit, ui_->firstNameEdit, ui_->handicappedCheckBox, ui_->idCardEdit, ui_->imageContainer,
                 ui_->lastNameEdit, ui_->phoneEdit, ui_->pinEdit, ui_->licensePlateEdit, ui_->typeComboBox,
                 ui_->uploadImmediatelyCheckBox, ui_->userIdEdit, ui_->userSelector, ui_->resetEntryCountButton,
                 ui_->escortSelector})
            widget->setEnabled(false);
        showOnlyCancelButton();
    }

    void onInitializationFinished()
    {
        auto manager = entityManager();
        // A new guest starts as an unsaved user who is a guest and inactive until activated.
        if (context_ == NewGuestContext) {
            currentUser_ = manager->template create<db::User>();
            currentUser_->setIsGuest(true);
            currentUser_->setIsActive(false);
            // A guest type the type combo does not offer (a removed one) is no choice.
            if (pageArguments().contains(guestTypeParam)) {
                // If the page's type is not offered, the built-in guest type is tried next, passed
                // through the same filter.
                currentGuestType_ = offeredGuestType(manager->template getById<db::GuestType>(
                    pageArguments().value(guestTypeParam).toInt(), common::EntityQueryMethod::Database));
                if (!currentGuestType_)
                    currentGuestType_ = offeredGuestType(std::static_pointer_cast<db::GuestType>(
                        manager->getOne(db::EntityType::GuestType,
                                        common::Predicate(common::PredicateOperator::Equal, db::GuestType::IsBuiltIn, true),
                                        common::EntityQueryMethod::Database)));
            } else {
                // Without a page argument the remembered default type is used. An absent setting
                // asks for id 0.
                currentGuestType_ = offeredGuestType(manager->template getById<db::GuestType>(
                    QSettings().value(DefaultGuestTypeSettingsKey, 0).toInt(), common::EntityQueryMethod::Database));
            }
            if (currentGuestType_) {
                currentUser_->setGuestType(currentGuestType_, db::GuestTypeUsersRelation());
                // The new guest starts on the type's first ticket rule with a full entry count and
                // no last entry.
                if (currentGuestType_->getTicketRuleCount(common::ConstantPredicate::All) > 0) {
                    auto first = currentGuestType_->getTicketRules(common::ConstantPredicate::All).first();
                    db::TicketRuleUsersRelation relation;
                    relation.setRemainingEntryCount(first->getEntrylimit());
                    relation.setLastEntry(QDateTime());
                    currentUser_->setOrReplaceTicketRule(first, relation);
                }
                const QString data = makeTypeComboBoxData(currentGuestType_, currentUser_->getTicketRule());
                // The entry is found by its exact encoded data. Changing the index runs
                // onGuestTypeChanged, which was connected in initGuestTypeSelector. An entry that
                // is not found gives -1.
                ui_->typeComboBox->setCurrentIndex(ui_->typeComboBox->findData(data, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive));
            } else {
                // The error is shown only when no guest type exists at all, not when the existing
                // ones are all filtered out.
                if (manager->getAll(db::EntityType::GuestType, common::EntityQueryMethod::Database).isEmpty())
                    onError(QCoreApplication::translate("PublishCardDialogBase", "No guest types defined"));
                // The first entry is the new guest's type, also when the combo shows it
                // already (filling selected it before the combo was connected).
                if (ui_->typeComboBox->currentIndex() == 0)
                    onGuestTypeChanged();
                else
                    ui_->typeComboBox->setCurrentIndex(0);
            }
            // A new PIN is always generated. The pin edit shows it only to an operator holding
            // ViewUserPin at level 2; otherwise the edit stays empty and the generated PIN is kept
            // when saving.
            currentUser_->setPIN(common::UserHelper::generatePIN(4));
            // Shown to an operator who may see PINs, so that it can be told to the guest.
            if (hasPrivilege(common::Privilege::to(common::SpecialPrivilege::ViewUserPin), 2))
                ui_->pinEdit->setText(currentUser_->getPIN());
            // storedGuestType_ records the type the new guest starts with.
            storedGuestType_ = currentUser_->getGuestType();
        }
        // With no type or a type that is not built in, activation starts checked. For the built-in
        // type the checkbox is locked as it is. This runs in every context, using the type
        // loadPersonalData or the branch above set.
        if (!currentGuestType_ || !currentGuestType_->getIsBuiltIn())
            ui_->activateUserCheckBox->setChecked(true);
        else
            ui_->activateUserCheckBox->setEnabled(false);
        if (context_ == TemporaryCardContext) {
            const int userId = pageArguments().value(QStringLiteral("userId")).toInt();
            if (userId > 0) {
                auto user = manager->getById(db::EntityType::User, userId, common::EntityQueryMethod::Database);
                // Changing the index runs onSelectedUserChanged, connected in initSelectionLayout.
                ui_->userSelector->setCurrentIndex(user ? usersModel_->indexOfEntity(user).row() : -1);
                // A temporary card only replaces a card: without one there is nothing
                // to choose.
                cardSelector_->setVisible(currentUser_ && awaitsReplacement());
                // The placeholder shows only if the given user could not be made current.
                placeholderTutorial_->setVisible(!currentUser_);
            } else {
                cardSelector_->hide();
                placeholderTutorial_->show();
            }
        }
        // The plate edit stays enabled only if it already was (it was not made read-only) and the
        // operator holds IssueLicensePlate at level 2.
        ui_->licensePlateEdit->setEnabled(
            ui_->licensePlateEdit->isEnabled()
            && hasPrivilege(common::Privilege::to(common::SpecialPrivilege::IssueLicensePlate), 2));
    }

    void initSendEmailSettings()
    {
        // Only the wording differs between editing and creating.
        const QString welcomeInfo = QCoreApplication::translate(
            "PublishCardDialogBase", context_ == GuestEditContext
                                         ? "After edit a welcome email will be sent to the given email address with name "
                                           "and PIN code. It only takes effect if an email address is set."
                                         : "After creation a welcome email will be sent to the given email address with "
                                           "name and PIN code. It only takes effect if an email address is set.");
        if (context_ == GuestEditContext)
            ui_->sendEmailCheckBox->setText(QCoreApplication::translate("PublishCardDialogBase", "Resend welcome email"));
        // Help appears only where an e-mail can be sent; the other contexts hide the wrapper.
        if (context_ == NewGuestContext || context_ == GuestEditContext)
            ui_->sendEmailInfoWrapper->layout()->addWidget(new InfoButton(welcomeInfo, this));
        else
            ui_->sendEmailInfoWrapper->hide(); // no help here: no empty frame either
        auto qrInfo = new InfoButton(
            QCoreApplication::translate(
                "PublishCardDialogBase",
                "The QR code is use for enter doors with appropriate readers. The QR code is sent via the welcome "
                "email.\nIf a card already added then the QR code will be generated from that card.\nIf no card is "
                "added then a random card will be generated until then a placeholder card appears where the validity "
                "can be set."),
            this);
        ui_->qrCodeInfoWrapper->layout()->addWidget(qrInfo);
        // With the QR feature off, the checkbox and its help are hidden and the checkbox is
        // unchecked.
        if (!qrCodeEnabled_) {
            ui_->qrCodeCheckBox->hide();
            ui_->qrCodeCheckBox->setChecked(false);
            qrInfo->hide();
        }
        if (context_ == NewGuestContext) {
            // A new guest starts from the operator's remembered e-mail and QR choices, both off
            // when never stored.
            ui_->sendEmailCheckBox->setChecked(settings_.value(SendEmailSettingsKey, false).toBool());
            if (settings_.value(SendQRCodeSettingsKey, false).toBool() && qrCodeEnabled_) {
                ui_->qrCodeCheckBox->setChecked(true);
                // The toggled signal is not connected until below, so the QR card is created here
                // directly. It is skipped when card rows already exist.
                if (currentCardRows_.isEmpty())
                    createQRCard();
            }
        }
        // QR can be checked only while the e-mail is sent. Unchecking the e-mail also unchecks QR,
        // which removes the QR card through onQRCodeToggled.
        ui_->qrCodeCheckBox->setEnabled(ui_->sendEmailCheckBox->isChecked());
        QObject::connect(ui_->sendEmailCheckBox, &QCheckBox::toggled, this, [this](bool on) {
            if (!on)
                ui_->qrCodeCheckBox->setChecked(false);
            ui_->qrCodeCheckBox->setEnabled(on);
        });
        QObject::connect(ui_->qrCodeCheckBox, &QCheckBox::toggled, this, [this](bool on) { onQRCodeToggled(on); });
        // When the inherited dialog signals initUiFinished, the checkbox shows the user's real
        // active state, replacing the defaults chosen above.
        QObject::connect(this, &AbstractPublishCardDialog::initUiFinished, this, [this] {
            if (currentUser_)
                ui_->activateUserCheckBox->setChecked(currentUser_->getIsActive());
        });
        // The checkbox writes straight into the current user, so every later change to it is kept.
        QObject::connect(ui_->activateUserCheckBox, &QCheckBox::toggled, this, [this](bool on) {
            if (currentUser_)
                currentUser_->setIsActive(on);
        });
    }

    // A temporary card is issued to the person already chosen: the first time the dialog
    // shows, the card entry is scrolled into view.
    void onUiShown() override
    {
        if (context_ != TemporaryCardContext || scrolledToCards_)
            return;
        scrolledToCards_ = true;
        // Deferred until control returns to the event loop, after the show has been handled.
        // scrolledToCards_ keeps this to the first show only.
        QTimer::singleShot(0, this, [this] { ui_->mainScrollArea->ensureWidgetVisible(ui_->cardSelectorWrapper, 0, 0); });
    }

    void createQRCard()
    {
        // The new card is unsaved and numbered "QR". onQRCodeToggled recognizes it by that number,
        // and it enters the rows like a card chosen in the selector.
        qrCard_ = entityManager()->template create<db::Card>();
        qrCard_->setNumber(QStringLiteral("QR"));
        onCardSelected(qrCard_);
    }

    void onQRCodeToggled(bool on)
    {
        if (on) {
            // Checking QR activates a guest whose type is not built in. A card is created only
            // when no card row exists.
            if (currentGuestType_ && !currentGuestType_->getIsBuiltIn())
                ui_->activateUserCheckBox->setChecked(true);
            if (currentCardRows_.isEmpty())
                createQRCard();
            return;
        }
        // Unchecking removes the QR card only when it is the single row. A QR row beside other
        // cards stays; qrCard_ is dropped in the first case only.
        if (currentCardRows_.size() == 1 && currentCardRows_.first()->getCard()
            && currentCardRows_.first()->getCard()->getNumber() == QStringLiteral("QR")) {
            if (qrCard_)
                onCardDeselected(qrCard_);
            qrCard_.reset();
        }
    }

    // --- guest types and ticket rules ----------------------------------------
    void initGuestTypeSelector()
    {
        auto manager = entityManager();
        // A type without ticket rules gives one entry. A type with rules gives one entry per rule,
        // labelled with the name and the entry limit: limits 10 and 5 give "Name (5)" then "Name
        // (10)". stable_sort keeps equal limits in their stored order.
        for (auto const& entity : manager->getAll(db::EntityType::GuestType, common::EntityQueryMethod::Database)) {
            auto guestType = offeredGuestType(std::static_pointer_cast<db::GuestType>(entity));
            if (!guestType)
                continue;
            const QString name = common::Localizer::localize(guestType->getName(), "Guest types");
            if (guestType->getTicketRuleCount(common::ConstantPredicate::All) == 0) {
                ui_->typeComboBox->addItem(QIcon(), name, makeTypeComboBoxData(guestType, nullptr));
                continue;
            }
            auto rules = guestType->getTicketRules(common::ConstantPredicate::All);
            std::stable_sort(rules.begin(), rules.end(),
                             [](auto const& a, auto const& b) { return a->getEntrylimit() < b->getEntrylimit(); });
            for (auto const& rule : rules)
                ui_->typeComboBox->addItem(QIcon(), name + QStringLiteral(" (%1)").arg(rule->getEntrylimit()),
                                           makeTypeComboBoxData(guestType, rule));
        }
        // Typed companies that are not listed are accepted. setCurrentUserCompanyFromUI creates
        // them when saving.
        ui_->companyEdit->setAllowNewEnries(true);
        ui_->remainingEntryWrapper->hide();
        // Connected after filling, so selecting the first added entry ran no handler.
        // onInitializationFinished relies on this when it runs the handler by hand.
        QObject::connect(ui_->typeComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                         [this](int) { onGuestTypeChanged(); });
        QObject::connect(ui_->resetEntryCountButton, &QPushButton::clicked, this, [this] { onResetEntriesClicked(); });
    }

    // The guest type when the type combo offers it (not removed, not filtered out),
    // else none.
    std::shared_ptr<db::GuestType> offeredGuestType(std::shared_ptr<db::GuestType> guestType) const
    {
        // A removed type has a deletion time set. guestTypeFilter_ is optional, and an empty one
        // lets every type through.
        if (!guestType || !guestType->getDeletedTime().isNull() || (guestTypeFilter_ && !guestTypeFilter_(guestType)))
            return nullptr;
        return guestType;
    }

    void onGuestTypeChanged()
    {
        // The entry's data decodes to the type and, for a rule entry, the ticket rule.
        const auto decoded = decodeTypeComboBoxData(ui_->typeComboBox->currentData(Qt::UserRole).toString());
        auto newType = decoded.first;
        auto newRule = decoded.second;
        // Nothing happens before a user exists or for an entry that decodes to no type.
        if (!newType || !currentUser_)
            return;
        const int index = ui_->typeComboBox->currentIndex();
        // Moving from a type with rules to a rule entry asks for confirmation. The first pick
        // (previousTypeIndex_ -1) and reselecting the same entry do not ask. Declining restores
        // the previous entry, which runs this handler again with an index equal to
        // previousTypeIndex_, so it does not ask twice.
        if (currentGuestType_ && currentGuestType_->getTicketRuleCount(common::ConstantPredicate::All) > 0 && newRule
            && previousTypeIndex_ != index && previousTypeIndex_ != -1 && !confirmTicketRuleChange()) {
            ui_->typeComboBox->setCurrentIndex(previousTypeIndex_);
            return;
        }
        previousTypeIndex_ = index;
        auto held = currentUser_->getGuestType();
        // The type relation is replaced only when the type differs, so an unchanged type keeps its
        // relation.
        if (!held || held != newType) {
            currentUser_->setOrReplaceGuestType(newType, db::GuestTypeUsersRelation());
            currentGuestType_ = newType;
        }
        // A different rule starts fresh: full entry count, no last entry, valid from now. The
        // counter shows except for a new guest. An entry without a rule clears the user's rule.
        if (currentUser_->getTicketRule() != newRule) {
            if (newRule) {
                ui_->remainingEntryWrapper->setVisible(context_ != NewGuestContext);
                db::TicketRuleUsersRelation relation;
                relation.setRemainingEntryCount(newRule->getEntrylimit());
                relation.setLastEntry(QDateTime());
                relation.setHistoricValidFrom(QDateTime::currentDateTime());
                currentUser_->setOrReplaceTicketRule(newRule, relation);
                showRemainingEntries();
            } else {
                ui_->remainingEntryWrapper->hide();
                currentUser_->clearTicketRule();
            }
        }
        // Built-in types uncheck and lock activation; other types check and unlock it. The
        // checkbox's toggled handler passes the new state on to the user.
        ui_->activateUserCheckBox->setEnabled(!newType->getIsBuiltIn());
        ui_->activateUserCheckBox->setChecked(!newType->getIsBuiltIn());
        refreshCardRows();
    }

    void showRemainingEntries()
    {
        // The pair holds the rule and the user's relation to it. With limit 10 and 3 entries left
        // the label reads "3/10". If either part is missing the label keeps its old text.
        auto held = currentUser_->template getTicketRule<true>();
        if (held.first && held.second)
            ui_->remainingEntryCount->setText(QCoreApplication::translate("PublishCardDialog", "%1/%2")
                                                  .arg(held.second->getRemainingEntryCount())
                                                  .arg(held.first->getEntrylimit()));
    }

    int selectTypeItem(std::shared_ptr<db::GuestType> const& guestType, std::shared_ptr<db::TicketRule> const& rule)
    {
        // An entry that is not found selects -1 and returns it, so callers can fall back to
        // another entry.
        const int index = ui_->typeComboBox->findData(makeTypeComboBoxData(guestType, rule), Qt::UserRole,
                                                      Qt::MatchExactly | Qt::MatchCaseSensitive);
        ui_->typeComboBox->setCurrentIndex(index);
        return index;
    }

    // --- personal data and cards -----------------------------------------------
    void loadPersonalData() override
    {
        const bool temporary = context_ == TemporaryCardContext;
        const bool editable = context_ == NewGuestContext || context_ == GuestEditContext;
        // Every load starts from the default picture. setImage replaces it once the user's photo
        // is known.
        ui_->imageLabel->setImage(QImage(QStringLiteral("://images/monitor/profile_picture.png")));
        if (editable)
            ui_->imageLabel->setShowTextAlways(true);
        // Department, job title, access group and user id show only for a temporary card. Company,
        // contact, PIN, type and address show only otherwise.
        for (QWidget* widget : QList<QWidget*>{ui_->departmentEdit, ui_->departmentHeader, ui_->jobTitleEdit,
                                               ui_->JobTitleHeader, ui_->accessGroupEdit, ui_->accessGroupHeader,
                                               ui_->userIdEdit, ui_->userIdHeader})
            widget->setVisible(temporary);
        for (QWidget* widget : QList<QWidget*>{ui_->companyEdit, ui_->companyHeader, ui_->phoneEdit, ui_->phoneHeader,
                                               ui_->emailEdit, ui_->emailHeader, ui_->idCardEdit, ui_->idCardHeader,
                                               ui_->pinWrapper, ui_->typeHeader, ui_->typeComboBox, ui_->addressHeader,
                                               ui_->addressEdit, ui_->escortLabel})
            widget->setVisible(!temporary);
        if (temporary) {
            ui_->escortSelector->hide();
            ui_->licensePlateWrapper->hide();
        } else {
            ui_->escortSelector->setVisible(showEscortSelector());
            ui_->licensePlateWrapper->setVisible(licensePlateEnabled_);
        }
        // Personal data and the picture can be edited only for a new or edited guest with the
        // publishing right.
        const bool mayEdit = editable && hasPublishingRight();
        ui_->personalDataWrapper->setEnabled(mayEdit);
        ui_->imageWrapper->setEnabled(mayEdit);
        ui_->escortSelector->setEnabled(mayEdit);
        ui_->selectionLayout->setVisible(temporary || context_ == RegisteredGuestContext);
        // Without level 1 of the users and departments page privilege the escort is hidden,
        // overriding the visibility set above.
        if (!hasPrivilege(common::Privilege(typeid(common::IUsersAndDepartmentsPage)), 1)) {
            ui_->escortLabel->hide();
            ui_->escortSelector->hide();
        }
        // Both image flags are reset before any image is loaded for this person.
        placeholderImage_ = false;
        imageChanged_ = false;
        // With nobody chosen, every field is emptied and no cards are loaded.
        if (!currentUser_) {
            for (QLineEdit* edit : {ui_->firstNameEdit, ui_->lastNameEdit, ui_->displayNameEdit})
                edit->setText(QString());
            ui_->companyEdit->setEditText(QString());
            for (QLineEdit* edit : {ui_->departmentEdit, ui_->phoneEdit, ui_->jobTitleEdit, ui_->emailEdit,
                                    ui_->accessGroupEdit, ui_->idCardEdit, ui_->userIdEdit})
                edit->setText(QString());
            ui_->handicappedCheckBox->setChecked(false);
            for (QLineEdit* edit : {ui_->pinEdit, ui_->licensePlateEdit, ui_->addressEdit})
                edit->setText(QString());
            ui_->companyEdit->setCurrentIndex(-1);
            return;
        }
        auto user = currentUser_;
        // A user with exactly this display name shows no personal data or picture, and no cards
        // are loaded for them.
        if (user->getDisplayName() == QStringLiteral("([Anonymous Visitor])")) {
            ui_->personalDataWrapper->hide();
            ui_->imageWrapper->hide();
            return;
        }
        ui_->personalDataWrapper->show();
        ui_->imageWrapper->show();
        // The type shown comes from the user, replacing any earlier pick, and storedGuestType_
        // keeps it for comparison.
        currentGuestType_ = user->getGuestType();
        storedGuestType_ = currentGuestType_;
        ui_->firstNameEdit->setText(user->getFirstName());
        ui_->lastNameEdit->setText(user->getLastName());
        ui_->displayNameEdit->setText(user->getDisplayName());
        if (auto company = user->getCompany()) {
            // The company is fetched again so the model can find its row. If it cannot be loaded
            // the editor has no entry.
            auto fetched = entityManager()->getById(db::EntityType::VisitorCompany, company->getId(),
                                                    common::EntityQueryMethod::Database);
            ui_->companyEdit->setCurrentIndex(fetched ? companiesModel_->indexOfEntity(fetched).row() : -1);
        } else {
            ui_->companyEdit->setEditText(QString());
            ui_->companyEdit->setCurrentIndex(-1);
        }
        const QString unassigned = QCoreApplication::translate("PublishCardDialog", "(Unassigned)");
        auto department = user->getDepartment();
        ui_->departmentEdit->setText(department ? department->getName() : unassigned);
        ui_->phoneEdit->setText(user->getPhone());
        ui_->jobTitleEdit->setText(user->getJobTitle());
        ui_->emailEdit->setText(user->getEmail());
        auto group = user->getAccessGroup();
        ui_->accessGroupEdit->setText(group ? group->getName() : unassigned);
        ui_->idCardEdit->setText(user->getIdentityCardNumber());
        ui_->userIdEdit->setText(QString::number(user->getId()));
        ui_->handicappedCheckBox->setChecked(user->getIsHandicapped());
        // The PIN is shown only with ViewUserPin at level 2. Otherwise the edit stays empty with a
        // hint, and setCurrentUserDetailsFromUI then keeps the stored PIN.
        if (hasPrivilege(common::Privilege::to(common::SpecialPrivilege::ViewUserPin), 2))
            ui_->pinEdit->setText(user->getPIN());
        else
            ui_->pinEdit->setPlaceholderText(QCoreApplication::translate("PublishCardDialog", "PIN hidden"));
        auto truck = user->getTruck();
        ui_->licensePlateEdit->setText(truck ? truck->getLicensePlate() : QString());
        ui_->addressEdit->setText(user->getAddress());
        loadGuestType();
        // Seeds the generated name from the loaded names, so onNameEdited can find it in the
        // display name and replace it.
        generatedDisplayName_ = common::NamingHelper::getUserNameInFormat(ui_->firstNameEdit->text(),
                                                                          ui_->lastNameEdit->text(), nameFormat());
        if (user->getPhotoId().isEmpty()) {
            setImage(QImage());
        } else {
            // The picture cannot be clicked while the photo loads.
            ui_->imageLabel->setEnabled(false);
            loadImage(QUuid(user->getPhotoId()));
        }
        if (!temporary && user->getIsGuest()) {
            auto escort = user->getEscortingUser();
            ui_->escortSelector->setCurrentIndex(escort ? escortModel_->indexOfEntity(escort).row() : -1);
        }
        auto cards = user->getCards();
        // The cards are sorted by cardComesBefore, so the first card below is the one of function
        // 0 when there is one.
        std::sort(cards.begin(), cards.end(), &PublishCardDialogBase::cardComesBefore);
        ui_->noCardsLabel->setVisible(cards.isEmpty());
        clearCurrentCards();
        // The pending card is skipped here, so addPendingCardRow adds it exactly once.
        for (auto const& card : cards)
            if (card != pendingCard_)
                addCardRow(card, false);
        removedCardIds_.clear();
        replacedCardIds_.clear();
        if (temporary) {
            // In the temporary context the first sorted card is marked as replaced and the pending
            // card joins as its temporary replacement.
            if (!cards.isEmpty()) {
                if (auto row = rowOfCard(cards.first()))
                    row->setAsReplacedCard();
                addPendingCardRow(true);
            } else if (auto card = pendingCard_) {
                // Nothing to replace: the temporary card chosen for another person is
                // let go, so that it is published to nobody.
                cardSelector_->deselect(card);
                // The card is released directly only while it is still pending after the selector
                // let it go.
                if (pendingCard_ == card)
                    onCardDeselected(card);
            }
            ui_->noCardsLabel->setText(QCoreApplication::translate(
                "PublishCardDialogBase",
                "No cards to replace yet. Temporary cards are only available as replacement cards."));
            // The selector shows only while a row waits for a replacement.
            cardSelector_->setVisible(awaitsReplacement());
        } else {
            addPendingCardRow(false);
        }
    }

    // Whether a card row waits for its temporary replacement.
    bool awaitsReplacement() const
    {
        for (auto row : currentCardRows_)
            if (row->getCurrentCardState() == 0)
                return true;
        return false;
    }

    // The card chosen in the card selector goes to the person shown, also when it was
    // chosen before the person changed; a stored card brings its relations.
    void addPendingCardRow(bool temporary)
    {
        if (!pendingCard_)
            return;
        // The pending card is first prepared as a temporary or a visitor card.
        if (temporary)
            onTemporaryCardSelected(pendingCard_);
        else
            onVisitorCardSelected(pendingCard_);
        // A stored card's relations go into the snapshot manager and then the main manager, before
        // its row is built.
        if (pendingCardDataSet_) {
            if (pendingCard_->isPersistent())
                snapshotEntityManager()->loadData(pendingCardDataSet_);
            entityManager()->loadData(pendingCardDataSet_);
        }
        addCardRow(pendingCard_, true);
        ui_->noCardsLabel->hide();
        onErrorsCleared();
    }

    void loadGuestType()
    {
        auto user = currentUser_;
        // A person who is not a guest has no type, rule or escort, so these widgets are hidden.
        if (!user->getIsGuest()) {
            for (QWidget* widget : QList<QWidget*>{ui_->escortLabel, ui_->escortSelector, ui_->remainingEntryWrapper,
                                                   ui_->typeComboBox, ui_->typeHeader})
                widget->hide();
            return;
        }
        if (!currentGuestType_) {
            // A guest without a type takes the page's type and its first rule. If that entry is
            // not found, the first entry is chosen, and the change handler assigns it to the user.
            auto guestType = entityManager()->template getById<db::GuestType>(
                pageArguments().value(guestTypeParam).toInt(), common::EntityQueryMethod::Database);
            std::shared_ptr<db::TicketRule> rule;
            if (guestType && guestType->getTicketRuleCount(common::ConstantPredicate::All) > 0)
                rule = guestType->getTicketRules(common::ConstantPredicate::All).first();
            if (selectTypeItem(guestType, rule) < 0)
                ui_->typeComboBox->setCurrentIndex(0);
            return;
        }
        if (currentGuestType_->getTicketRuleCount(common::ConstantPredicate::All) == 0) {
            ui_->remainingEntryWrapper->hide();
            selectTypeItem(currentGuestType_, nullptr);
            return;
        }
        // The most recent rule is kept with its remaining count, last entry and valid-from time.
        // Without one, the first rule starts with a full count and no dates.
        auto first = currentGuestType_->getTicketRules(common::ConstantPredicate::All).first();
        auto recent = user->template getMostRecentTicketRule<true>();
        db::TicketRuleUsersRelation relation;
        // The remaining count is carried over only when both the rule and its relation exist; the
        // dates only need the relation.
        relation.setRemainingEntryCount(recent.first && recent.second ? recent.second->getRemainingEntryCount()
                                                                      : first->getEntrylimit());
        relation.setLastEntry(recent.second ? recent.second->getLastEntry() : QDateTime());
        relation.setHistoricValidFrom(recent.second ? recent.second->getHistoricValidFrom() : QDateTime());
        user->setOrReplaceTicketRule(recent.first ? recent.first : first, relation);
        if (context_ == GuestEditContext) {
            // When a guest is edited the counter shows the kept rule's entries.
            selectTypeItem(currentGuestType_, recent.first);
            ui_->remainingEntryWrapper->show();
            showRemainingEntries();
        } else {
            ui_->remainingEntryWrapper->hide();
            // The combo shows the guest's type and rule (not the entry of an earlier
            // person); showing it chooses nothing.
            const QSignalBlocker quiet(ui_->typeComboBox);
            selectTypeItem(currentGuestType_, user->getTicketRule());
        }
    }

    void setImage(QImage image) override
    {
        // placeholderImage_ records whether the default picture stands in for a missing photo.
        if (!image.isNull()) {
            currentImage_ = image;
            placeholderImage_ = false;
            ui_->imageLabel->setImage(QPixmap::fromImage(image));
            ui_->imageLabel->setShowTextAlways(false);
        } else {
            currentImage_ = QImage(QStringLiteral(":/images/monitor/profile_picture.png"));
            placeholderImage_ = true;
            ui_->imageLabel->setImage(QPixmap::fromImage(currentImage_));
            ui_->imageLabel->setShowTextAlways(true);
        }
    }

    void onNameEdited()
    {
        const QString display = ui_->displayNameEdit->text();
        const QString generated = common::NamingHelper::getUserNameInFormat(ui_->firstNameEdit->text(),
                                                                            ui_->lastNameEdit->text(), nameFormat());
        // An empty display name is filled with the generated name.
        if (display.isEmpty()) {
            ui_->displayNameEdit->setText(generated);
            generatedDisplayName_ = generated;
            return;
        }
        // The empty generated name is excluded because indexOf of an empty string finds position
        // 0. For example, "Ann Lee (guest)" with generated name "Ann Lee" becomes "Ann Ray
        // (guest)" when the last name changes to Ray, assuming the format joins the names that
        // way.
        const int at = generatedDisplayName_.isEmpty() ? -1 : display.indexOf(generatedDisplayName_);
        // A display name that no longer contains the generated part was typed by hand and is left
        // alone.
        if (at < 0)
            return;
        QString replaced = display;
        replaced.replace(at, generatedDisplayName_.size(), generated);
        ui_->displayNameEdit->setText(replaced);
        generatedDisplayName_ = generated;
    }

    void setCurrentUserDataChangesForVisitorFromUI() override
    {
        if ((context_ != NewGuestContext && context_ != GuestEditContext) || !currentUser_)
            return;
        auto user = currentUser_;
        QString display = ui_->displayNameEdit->text();
        // The same replacement as in onNameEdited, but against the name built from the stored
        // names, so a display name still holding the old name takes up the edited names.
        const QString stored =
            common::NamingHelper::getUserNameInFormat(user->getFirstName(), user->getLastName(), nameFormat());
        const QString shown = common::NamingHelper::getUserNameInFormat(ui_->firstNameEdit->text(),
                                                                        ui_->lastNameEdit->text(), nameFormat());
        const int at = stored.isEmpty() ? -1 : display.indexOf(stored);
        if (at >= 0)
            display.replace(at, stored.size(), shown);
        user->setFirstName(ui_->firstNameEdit->text());
        user->setLastName(ui_->lastNameEdit->text());
        user->setDisplayName(display);
        // The names are written first, then the company and the other details.
        setCurrentUserCompanyFromUI();
        setCurrentUserDetailsFromUI();
    }

    void setCurrentUserDetailsFromUI()
    {
        auto user = currentUser_;
        user->setPhone(ui_->phoneEdit->text());
        user->setEmail(ui_->emailEdit->text());
        user->setIdentityCardNumber(ui_->idCardEdit->text());
        // An empty PIN edit keeps the stored PIN; this is the case when the PIN is hidden from the
        // operator.
        if (!ui_->pinEdit->text().isEmpty())
            user->setPIN(ui_->pinEdit->text());
        user->setIsHandicapped(ui_->handicappedCheckBox->isChecked());
        user->setAddress(ui_->addressEdit->text());
        if (user->isNew())
            user->setIsActive(false);
        // The type is written as a replacement, whatever the user held before.
        user->setOrReplaceGuestType(getCurrentGuestType(), db::GuestTypeUsersRelation());
    }

    void setCurrentUserCompanyFromUI()
    {
        auto user = currentUser_;
        const QString typed = ui_->companyEdit->editedText();
        // Empty text removes any company.
        if (typed.isEmpty()) {
            if (user->getCompany())
                user->removeCompany();
            return;
        }
        auto manager = entityManager();
        // A stored company with exactly the typed name is reused first. Next comes the editor's
        // chosen entry when its name matches, which can be an unsaved company. Otherwise a new
        // company with the typed name is created.
        for (auto const& entity : manager->getAll(db::EntityType::VisitorCompany, common::EntityQueryMethod::Database)) {
            auto company = std::static_pointer_cast<db::VisitorCompany>(entity);
            if (company->getName() == typed) {
                user->setOrReplaceCompany(company);
                return;
            }
        }
        auto current = companiesModel_->template getEntity<db::VisitorCompany>(
            companiesModel_->index(ui_->companyEdit->currentIndex(), 0));
        if (current && current->getName() == typed) {
            user->setOrReplaceCompany(current);
            return;
        }
        auto created = manager->template create<db::VisitorCompany>();
        created->setName(typed);
        user->setOrReplaceCompany(created);
    }

    int getEscortingUserId() const override
    {
        // The id counts only while the chosen escort's display name still equals the text in the
        // editor. Typed text that differs gives 0, meaning no escort, unlike the -1 of
        // getSelectedUserId.
        const int row = ui_->escortSelector->currentIndex();
        auto escort = escortModel_->template getEntity<db::User>(escortModel_->index(row, 0));
        if (escort && escort->getDisplayName() == ui_->escortSelector->editedText())
            return escort->getId();
        return 0;
    }

private:
    // Owned by this dialog and deleted in the destructor.
    Form* ui_;
    // Makes onUiShown scroll to the cards only on the first show.
    bool scrolledToCards_ = false;
};

} // namespace client
} // namespace vantor
