/*
 * Base for the card-publishing dialog. It loads the dialog's data through the users service into
 * the entity manager and a snapshot, lists users, escorts and companies, and on save sends the
 * entity and relation changes, an optional PNG photo and the card choice. The selected person
 * (currentUser_), the card chosen in this dialog (pendingCard_), the card rows (cardRows_ by card,
 * currentCardRows_ in display order) and the cards taken away (removedStates_, removedCardIds_)
 * form shared state that selection, card and row handlers keep in step. accepting copies the UI
 * into the current person before DialogBase accepts. Photos arrive asynchronously from the monitor
 * service, guarded by a QPointer.
 */
#include "host/client/framework/AbstractPublishCardDialog.h"

#include "host/core/api/IGuestSettingsPage.h"
#include "host/core/api/IPublishCardsPage.h"
#include "host/client/framework/CardSelectorWidget.h"
#include "host/client/framework/CurrentCardRow.h"
#include "host/client/framework/CurrentCardsHeader.h"
#include "host/client/framework/EntityModel.h"
#include "host/client/framework/IClientSession.h"
#include "host/client/framework/ImageLabel.h"
#include "host/client/framework/NamedEntityColumn.h"
#include "host/client/framework/PlaceholderTutorial.h"
#include "host/core/services/IMonitorAPIService.h"
#include "host/core/entity/Entities.h"
#include "host/core/helpers/NamingHelper.h"
#include "host/core/services/DataSet.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "host/core/services/IUsersAPIService.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileDialog>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include <stdexcept>

namespace vantor {
namespace client {

const QString AbstractPublishCardDialog::SendEmailSettingsKey = QStringLiteral("SendEmail");
const QString AbstractPublishCardDialog::SendQRCodeSettingsKey = QStringLiteral("SendQRCode");
const QString AbstractPublishCardDialog::DefaultGuestTypeSettingsKey = QStringLiteral("defaultGuestType");
const QString AbstractPublishCardDialog::guestTypeParam = QStringLiteral("guestTypeId");

namespace {

// Every text is looked up under the "PublishCardDialog" translation context.
QString translate(const char* text)
{
    return QCoreApplication::translate("PublishCardDialog", text);
}

// Without a current session the caller keeps its default user name and company id.
common::CallerContext callerOfSession()
{
    common::CallerContext caller;
    if (auto session = IClientSession::current()) {
        caller.userName = session->userName();
        caller.companyId = session->companyId();
    }
    return caller;
}

// Runs a data function to its end and hands out its data set, or fails with its error.
std::shared_ptr<common::DataSet> resultOf(std::shared_ptr<common::IUsersAPIService::DataFunction> function)
{
    // The stored exception is rethrown only when no data set came back; a missing data set without
    // an error gets the generic message.
    function->runSync();
    if (!function->resultAvailable() || !function->getResult()) {
        if (auto error = function->getStoredException())
            std::rethrow_exception(error);
        throw std::runtime_error("The dialog's data could not be loaded.");
    }
    return function->getResult();
}

} // namespace

AbstractPublishCardDialog::AbstractPublishCardDialog(std::shared_ptr<common::IMonitorAPIService> monitorService,
                                                     std::shared_ptr<common::IUsersAPIService> usersService,
                                                     std::shared_ptr<common::IUploadFileService> uploadFileService,
                                                     std::shared_ptr<common::IUploadAPIService> uploadService,
                                                     std::shared_ptr<common::IAdditionalAPIService> additionalService,
                                                     common::IPublishCardDialog::PublishContext context,
                                                     QMap<QString, QVariant> pageArgs)
    : DialogBase(std::move(pageArgs)), monitorService_(std::move(monitorService)),
      usersService_(std::move(usersService)), uploadFileService_(std::move(uploadFileService)),
      uploadService_(std::move(uploadService)), additionalService_(std::move(additionalService)), context_(context)
{
}

AbstractPublishCardDialog::~AbstractPublishCardDialog() = default;

bool AbstractPublishCardDialog::initialize()
{
    if (!DialogBase::initialize())
        return false;
    // The signal is emitted only after the base initialization succeeded.
    emit initUiFinished();
    return true;
}

QString AbstractPublishCardDialog::nameFormat() const
{
    // The client's name-format setting ("{last} {first}" style).
    return settings_.value(QStringLiteral("NameFormat"), common::NamingHelper::defaultNameFormat).toString();
}

QString AbstractPublishCardDialog::makeTypeComboBoxData(std::shared_ptr<db::GuestType> const& guestType,
                                                        std::shared_ptr<db::TicketRule> const& rule)
{
    // Encodes a type and a rule as "typeId:ruleId", with 0 for a missing one; for example, type 3
    // without a rule gives "3:0".
    return QStringLiteral("%1:%2").arg(guestType ? guestType->getId() : 0).arg(rule ? rule->getId() : 0);
}

QPair<std::shared_ptr<db::GuestType>, std::shared_ptr<db::TicketRule>>
AbstractPublishCardDialog::decodeTypeComboBoxData(QString const& data) const
{
    // Returns an empty pair for a wrong number of parts, a part that is not a number, or type 0.
    // For example, "0:5" gives nothing, and "3:0" gives type 3 without a rule.
    QPair<std::shared_ptr<db::GuestType>, std::shared_ptr<db::TicketRule>> result;
    const QStringList parts = data.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return result;
    bool typeOk = false, ruleOk = false;
    const int typeId = parts[0].toInt(&typeOk);
    const int ruleId = parts[1].toInt(&ruleOk);
    if (!typeOk || !ruleOk || typeId == 0)
        return result;
    result.first = entityManager()->getById<db::GuestType>(typeId, common::EntityQueryMethod::Database);
    // The rule is looked up only when the type was found and the rule id is not 0.
    if (result.first && ruleId != 0)
        result.second = entityManager()->getById<db::TicketRule>(ruleId, common::EntityQueryMethod::Database);
    return result;
}

bool AbstractPublishCardDialog::hasPublishingRight() const
{
    // Either page's privilege at level 2 is enough.
    return hasPrivilege(common::Privilege(typeid(common::IGuestSettingsPage)), 2)
           || hasPrivilege(common::Privilege(typeid(common::IPublishCardsPage)), 2);
}

void AbstractPublishCardDialog::initModels()
{
    auto manager = entityManager();
    // The three models are children of the dialog and share its entity manager.
    usersModel_ = new core::EntityModel(manager, {new NamedEntityColumn(QStringLiteral("DisplayName"), this)}, this);
    escortModel_ = new core::EntityModel(manager, {new NamedEntityColumn(QStringLiteral("DisplayName"), this)}, this);
    companiesModel_ = new core::EntityModel(manager, {new NamedEntityColumn(QStringLiteral("Name"), this)}, this);
    for (auto const& entity : manager->getAll(db::EntityType::User, common::EntityQueryMethod::Database)) {
        auto user = std::static_pointer_cast<db::User>(entity);
        // The anonymous visitor is recognized by its display name alone and is left out of both
        // lists.
        const bool anonymous = user->getDisplayName() == QStringLiteral("([Anonymous Visitor])");
        // The selector lists the people of the dialog's kind; escorts are normal users.
        const bool guestContext = context_ != TemporaryCardContext;
        // The temporary-card context lists non-guests; every other context lists guests.
        if (!anonymous && user->getIsGuest() == guestContext)
            usersModel_->addEntity(user);
        if (!user->getIsGuest() && !anonymous)
            escortModel_->addEntity(user);
    }
    for (auto const& company : manager->getAll(db::EntityType::VisitorCompany, common::EntityQueryMethod::Database))
        companiesModel_->addEntity(company);
}

std::shared_ptr<vexo::common::AsyncTask> AbstractPublishCardDialog::loadData()
{
    if (!usersService_)
        return nullptr;
    const auto caller = callerOfSession();
    // An empty optional asks for the dialog's general lists with no particular user.
    auto function = usersService_->getDataForEditVisitorDialog({}, caller);
    const int selected = pageArguments().value(QStringLiteral("selectedUserId")).toInt();
    if (context_ == GuestEditContext && selected > 0) {
        // The guest handed in: the lists of the dialog (escorts, companies, ...) with
        // what is asked for that guest only (a plug-in adds the guest's own relations).
        auto users = usersService_;
        auto lists = function;
        // The two requests run one after the other inside a new function on the lists' task
        // service. The general lists come first, and only the relations of the guest's own data
        // set are added to them.
        function = lists->getTaskService()->createFunction<std::shared_ptr<common::DataSet>>(
            std::function<void(std::shared_ptr<common::IUsersAPIService::DataFunction>)>(
                [users, lists, selected, caller](std::shared_ptr<common::IUsersAPIService::DataFunction> both) {
                    auto all = resultOf(lists);
                    all->addRelations(resultOf(users->getDataForEditVisitorDialog(selected, caller))->getRelations());
                    both->setResult(all);
                }));
    }
    auto manager = entityManager();
    auto snapshot = snapshotEntityManager();
    // The manager loads the data before the snapshot copies the manager, so the snapshot holds the
    // loaded state.
    function->onResultAvailable(
        [manager, snapshot](std::shared_ptr<common::DataSet> data) {
            manager->loadData(data);
            snapshot->copyData(manager, false);
        },
        true);
    // The returned function is the chained one in the guest-edit case; nothing is run here.
    return function;
}

std::shared_ptr<vexo::common::AsyncTask> AbstractPublishCardDialog::persist()
{
    // Without a service or a selected person there is nothing to save, and no task is returned.
    if (!usersService_ || !currentUser_)
        return nullptr;
    auto changes = entityManager()->getDataSetForPersist();
    // The manager's persist set is widened with the explicit entity and relation exports.
    addToDataset(changes);
    std::experimental::optional<QByteArray> photo;
    // A photo is sent only when the operator picked one that is not the placeholder and not null;
    // otherwise the optional stays empty.
    if (imageChanged_ && !placeholderImage_ && !currentImage_.isNull()) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        currentImage_.save(&buffer, "PNG");
        photo = bytes;
    }
    // Without a chosen card the number is empty, and bool(pendingCard_) then passes false as
    // publishCard.
    const QString cardNumber = pendingCard_ ? pendingCard_->getNumber() : QString();
    const auto caller = callerOfSession();
    auto function = usersService_->saveDataForEditVisitorDialog(changes, photo, getSendEmailSetting(),
                                                                cardNumber, caller, caller.companyId,
                                                                bool(pendingCard_), isUploadImmediately(),
                                                                getActivateUserSetting());
    return function;
}

void AbstractPublishCardDialog::addToDataset(std::shared_ptr<common::DataSet> dataSet)
{
    auto manager = entityManager();
    manager->exportEntityChanges<db::VisitorCompany>(dataSet);
    manager->exportEntityChanges<db::Truck_Truck>(dataSet);
    manager->exportEntityChanges<db::User>(dataSet);
    manager->exportEntityChanges<db::Card>(dataSet);
    manager->exportRelationChanges<db::VisitorCompanyUsersRelation>(dataSet);
    manager->exportRelationChanges<db::UserTruckRelation>(dataSet);
    manager->exportRelationChanges<db::GuestTypeUsersRelation>(dataSet);
    manager->exportRelationChanges<db::TicketRuleUsersRelation>(dataSet);
    manager->exportRelationChanges<db::UserCardRelation>(dataSet);
    manager->exportRelationChanges<db::CardTypeCardsRelation>(dataSet);
}

bool AbstractPublishCardDialog::accepting()
{
    // Accepting without a selected person shows the error and keeps the dialog open.
    if (!currentUser_) {
        onError(translate("Select a user to publish cards"));
        return false;
    }
    // The UI's values go into the person before the escort and plate handling reads them.
    setCurrentUserDataChangesForVisitorFromUI();
    if (context_ != TemporaryCardContext && currentUser_->getIsGuest()) {
        // The escort chosen, or none when the operator emptied the field of an escort
        // the dialog showed; an escort the dialog could not show stays.
        const int escortId = getEscortingUserId();
        // For example, escort id 0 while escort 12 is set: the escort is cleared if 12 is in
        // escortModel_, and kept otherwise.
        if (escortId > 0)
            currentUser_->setEscortingUser(
                entityManager()->getById<db::User>(escortId, common::EntityQueryMethod::Database));
        else if (currentUser_->getEscortingUser() && escortModel_
                 && escortModel_->indexOfEntity(currentUser_->getEscortingUser()).isValid())
            currentUser_->setEscortingUser(nullptr);
        // The plate is trimmed. An empty plate drops an existing truck; a non-empty one creates a
        // truck when the person has none, then sets the plate.
        if (licensePlateEnabled_) {
            const QString plate = getLicensePlate().trimmed();
            auto truck = currentUser_->getTruck();
            if (plate.isEmpty()) {
                if (truck)
                    currentUser_->clearTruck();
            } else {
                if (!truck) {
                    truck = entityManager()->create<db::Truck_Truck>();
                    currentUser_->setOrReplaceTruck(truck);
                }
                truck->setLicensePlate(plate);
            }
        }
    }
    return true;
}

void AbstractPublishCardDialog::accept()
{
    // The base accept runs only when accepting agrees, and reject likewise depends on rejecting.
    if (!accepting())
        return;
    DialogBase::accept();
}

void AbstractPublishCardDialog::reject()
{
    if (!rejecting())
        return;
    DialogBase::reject();
}

void AbstractPublishCardDialog::setSaveButtonsEnabled(bool enabled)
{
    // Save buttons are found by their "saveButton" property, not by name.
    for (auto button : findChildren<QPushButton*>())
        if (button->property("saveButton").toBool())
            button->setEnabled(enabled);
}

void AbstractPublishCardDialog::onTasksUpdated(bool running)
{
    // Saving is disabled while tasks run.
    setSaveButtonsEnabled(!running);
}

bool AbstractPublishCardDialog::hasChanges() const
{
    // Changes counted by the dialog itself or pending in the entity manager both count.
    return changed_ || entityManager()->hasChanges();
}

void AbstractPublishCardDialog::handleSaveDataFailure(std::shared_ptr<vexo::common::AsyncTask> task)
{
    DialogBase::handleSaveDataFailure(std::move(task));
    // After the base handling, its last error is shown in the dialog's validator.
    onError(lastError());
}

int AbstractPublishCardDialog::exec()
{
    // A closed dialog has released its locks and cannot close again: showing it would
    // leave a window nobody can close.
    if (isClosed())
        return result();
    // Initialization happens on the first exec; if it fails, the dialog is rejected without being
    // shown.
    if (!isInitialized() && !initialize()) {
        setResult(QDialog::Rejected);
        return QDialog::Rejected;
    }
    return DialogBase::exec();
}

void AbstractPublishCardDialog::keyPressEvent(QKeyEvent* event)
{
    // The keypad modifier is stripped, so keypad Enter counts the same as Return.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Escape goes through reject, so rejecting can still keep the dialog open.
    if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        event->accept();
        reject();
    } else if (enter && modifiers == Qt::ControlModifier) {
        event->accept();
        // Only while the Save button could be pressed (not read-only, no task running).
        for (auto button : findChildren<QPushButton*>()) {
            // Ctrl+Enter accepts only when at least one save button is visible in the dialog and
            // enabled.
            if (button->property("saveButton").toBool() && button->isVisibleTo(this) && button->isEnabled()) {
                accept();
                break;
            }
        }
    } else if (enter && modifiers == Qt::NoModifier) {
        event->accept(); // taken: no default button is pressed
    } else {
        // Every other key gets the base dialog's handling.
        DialogBase::keyPressEvent(event);
    }
}

void AbstractPublishCardDialog::setGuestTypeFilter(std::function<bool(std::shared_ptr<db::GuestType>)> filter)
{
    guestTypeFilter_ = std::move(filter);
}

void AbstractPublishCardDialog::showEvent(QShowEvent* event)
{
    DialogBase::showEvent(event);
    // onUiShown runs after the base show handling.
    onUiShown();
}

CurrentCardRow* AbstractPublishCardDialog::addCardRow(std::shared_ptr<db::Card> const& card, bool pending)
{
    // A null card gives no row, and a card that already has a row gets that row back, so each card
    // has at most one row.
    if (!card)
        return nullptr;
    if (auto existing = cardRows_.value(card))
        return existing;
    auto row = new CurrentCardRow(card, pending, this);
    cardRows_.insert(card, row);
    // cardRows_ finds a card's row, while currentCardRows_ keeps the order of display.
    currentCardRows_ << row;
    // Queued: letting a chosen card go deletes its row, whose button is still busy.
    connect(row, &CurrentCardRow::removeRequested, this, &AbstractPublishCardDialog::onCardRowRemoveRequested,
            Qt::QueuedConnection);
    connect(row, &CurrentCardRow::restoreRequested, this, &AbstractPublishCardDialog::onCardRowRestoreRequested,
            Qt::QueuedConnection);
    addWidgetToCardsLayout(row);
    refreshCardRows();
    return row;
}

void AbstractPublishCardDialog::onCardRowRemoveRequested(std::shared_ptr<db::Card> card)
{
    auto row = cardRows_.value(card);
    if (!row)
        return;
    // A pending card's row leads to letting the card go, not to marking it removed.
    if (row->isPending()) {
        // A card chosen in this dialog is let go, as if deselected in the card selector.
        if (card == qrCard_)
            setSendQRCodeSetting(false);
        // cardRows_ is checked again before each step, so onCardDeselected runs only while the row
        // is still there.
        if (cardSelector_ && cardRows_.contains(card))
            cardSelector_->deselect(card);
        if (cardRows_.contains(card))
            onCardDeselected(card);
        if (card == qrCard_)
            qrCard_.reset();
        return;
    }
    // A card the person holds is taken away on save, unless restored before.
    if (!currentUser_ || row->getCurrentCardState() == CurrentCardRow::Removed)
        return;
    // The earlier state is kept for a restore; the card id is recorded once, and the card is taken
    // from the person.
    removedStates_.insert(card, row->getCurrentCardState());
    row->setCurrentCardState(CurrentCardRow::Removed);
    if (!removedCardIds_.contains(card->getId()))
        removedCardIds_ << card->getId();
    currentUser_->removeCard(card);
}

void AbstractPublishCardDialog::onCardRowRestoreRequested(std::shared_ptr<db::Card> card)
{
    auto row = cardRows_.value(card);
    // Only a row marked Removed can be restored.
    if (!row || !currentUser_ || row->getCurrentCardState() != CurrentCardRow::Removed)
        return;
    // take both returns and forgets the saved state.
    row->setCurrentCardState(removedStates_.take(card));
    removedCardIds_.removeAll(card->getId());
    currentUser_->addCard(card);
}

void AbstractPublishCardDialog::clearCurrentCards()
{
    // Every row is deleted and both maps are emptied, so no removed state outlives its row.
    removedStates_.clear();
    for (auto row : currentCardRows_)
        delete row;
    cardRows_.clear();
    currentCardRows_.clear();
    refreshCardRows();
}

void AbstractPublishCardDialog::refreshCardRows()
{
    // With no rows the no-cards label shows and the header is hidden.
    setNoCardsLabelVisibility(currentCardRows_.isEmpty());
    if (currentCardRows_.isEmpty()) {
        if (cardsHeader_)
            cardsHeader_->hide();
        return;
    }
    if (!cardsHeader_)
        cardsHeader_ = new CurrentCardsHeader(this);
    // The header stands right above the first row.
    const int index = indexOfCardRow(currentCardRows_.first());
    if (index >= 0)
        insertWidget(index, cardsHeader_);
    cardsHeader_->show();
}

void AbstractPublishCardDialog::onSelectedUserChanged()
{
    const int id = getSelectedUserId();
    auto previous = currentUser_;
    // An id of 0 or less leaves no selected person.
    currentUser_ = id > 0 ? entityManager()->getById<db::User>(id, common::EntityQueryMethod::Database) : nullptr;
    // A card chosen for the person left is not theirs: loading the person shown gives it
    // to that person or lets it go.
    if (pendingCard_ && previous && previous != currentUser_ && pendingCard_->getUser() == previous)
        pendingCard_->setUser(nullptr);
    // Cards taken away from the person left stay theirs: only what is shown is saved.
    if (previous && previous != currentUser_)
        for (auto const& card : removedStates_.keys())
            previous->addCard(card);
    // The dialog's errors were about the person left (or about choosing one).
    if (previous != currentUser_)
        onErrorsCleared();
    // The person's data is loaded after the cards and errors are settled.
    loadPersonalData();
    const bool withUser = bool(currentUser_);
    // In the registered-guest context the card selector shows only with a person; in both contexts
    // the tutorial shows only without one.
    if (context_ == TemporaryCardContext || context_ == RegisteredGuestContext) {
        if (cardSelector_ && context_ == RegisteredGuestContext)
            cardSelector_->setVisible(withUser);
        if (placeholderTutorial_)
            placeholderTutorial_->setVisible(!withUser);
    }
}

void AbstractPublishCardDialog::onCardSelected(std::shared_ptr<db::Card> card)
{
    if (!card)
        return;
    // Only one card is pending at a time: choosing another first lets the previous one go.
    if (pendingCard_ && pendingCard_ != card)
        onCardDeselected(pendingCard_);
    pendingCard_ = card;
    // The temporary-card context marks the card temporary before giving it to the person.
    if (context_ == TemporaryCardContext)
        onTemporaryCardSelected(card);
    else
        onVisitorCardSelected(card);
    // The chosen card gets a pending row.
    addCardRow(card, true);
    // A card chosen answers the card selector's complaint, not the dialog's own error
    // (no guest types, an unreadable photo, a failed save): that one stays.
    if (!cardError_.isEmpty())
        onErrorsCleared();
}

void AbstractPublishCardDialog::onCardSelectedWithRelations(std::shared_ptr<common::DataSet> dataSet)
{
    // Kept until its card is let go, when onCardDeselected resets it.
    pendingCardDataSet_ = std::move(dataSet);
}

void AbstractPublishCardDialog::onCardDeselected(std::shared_ptr<db::Card> card)
{
    if (!card)
        return;
    // The row leaves both maps and is deleted.
    if (auto row = cardRows_.take(card)) {
        currentCardRows_.removeAll(row);
        delete row;
    }
    // The card is taken from the person only if it is theirs.
    if (currentUser_ && card->getUser() == currentUser_)
        currentUser_->removeCard(card);
    if (card == pendingCard_) {
        pendingCard_.reset();
        pendingCardDataSet_.reset();
    }
    // A card made for the dialog and let go again is not stored.
    if (card->isNew())
        card->markDeleted();
    refreshCardRows();
}

void AbstractPublishCardDialog::onCardError(QString const& text)
{
    // onError clears cardError_, so the text is stored after it.
    onError(text);
    cardError_ = text;
}

void AbstractPublishCardDialog::onTemporaryCardSelected(std::shared_ptr<db::Card> card)
{
    card->setIsTemporary(true);
    if (currentUser_)
        currentUser_->addCard(card);
}

void AbstractPublishCardDialog::onVisitorCardSelected(std::shared_ptr<db::Card> card)
{
    if (currentUser_)
        currentUser_->addCard(card);
}

void AbstractPublishCardDialog::onResetEntriesClicked()
{
    if (!currentUser_)
        return;
    // Both the held rule and its relation are needed to start the entries again.
    auto held = currentUser_->getTicketRule<true>();
    if (!held.first || !held.second)
        return;
    db::TicketRuleUsersRelation relation;
    // The remaining entries go back to the rule's limit, the last entry is kept, and validity
    // starts now; a limit of 10 shows "10/10".
    relation.setRemainingEntryCount(held.first->getEntrylimit());
    relation.setLastEntry(held.second->getLastEntry());
    relation.setHistoricValidFrom(QDateTime::currentDateTime());
    currentUser_->setOrReplaceTicketRule(held.first, relation);
    setRemainingEntryCount(
        translate("%1/%2").arg(held.first->getEntrylimit()).arg(held.first->getEntrylimit()));
}

void AbstractPublishCardDialog::refreshUserImage()
{
    const QString path = QFileDialog::getOpenFileName(this, translate("Select photo"), QString(),
                                                      translate("Images (*.png *.jpg *.jpeg *.bmp)"));
    // Cancelling the file dialog changes nothing.
    if (path.isEmpty())
        return;
    QImageReader reader(path);
    const QImage image = reader.read();
    // An unreadable file shows an error and keeps the current image.
    if (image.isNull()) {
        onError(translate("The photo could not be read."));
        return;
    }
    setImage(image);
    // Marks the image so persist sends it.
    imageChanged_ = true;
}

void AbstractPublishCardDialog::loadImage(QUuid const& photoId)
{
    // The photo arrives later; until then (and when there is none) the placeholder.
    setImage(QImage());
    // Without a monitor service the label is enabled at once and no photo is asked for.
    if (!monitorService_) {
        getImageLabel()->setEnabled(true);
        return;
    }
    // The QPointer makes the callbacks do nothing once the dialog is gone.
    QPointer<AbstractPublishCardDialog> self(this);
    auto function = monitorService_->getUserPhoto(photoId);
    function->onResultAvailable(
        [self](QImage image) {
            if (!self)
                return;
            // A null photo leaves the placeholder shown.
            if (!image.isNull())
                self->setImage(image);
            self->getImageLabel()->setEnabled(true);
        },
        true);
    // The label is enabled on failure too, so it does not stay disabled.
    function->onFailed(
        [self](std::shared_ptr<vexo::common::AsyncTask>) {
            if (self)
                self->getImageLabel()->setEnabled(true);
        },
        true);
    // The function is started here and is not handed back to the caller.
    function->runUnmanaged();
}

bool AbstractPublishCardDialog::confirmTicketRuleChange()
{
    // No is the default button, so pressing Enter keeps the current rule.
    return QMessageBox::question(this, translate("Change ticket rule"),
                                 translate("The guest's remaining entries start again from the new rule's limit. "
                                           "Do you want to change the ticket rule?"),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

void AbstractPublishCardDialog::onError(QString const& text)
{
    // Clearing cardError_ means a later card choice does not clear this error.
    cardError_.clear();
    validator().showError(text);
}

void AbstractPublishCardDialog::onErrorsCleared()
{
    // Both the validator's error and the stored card error are cleared.
    cardError_.clear();
    validator().clearError();
}

} // namespace client
} // namespace vantor
