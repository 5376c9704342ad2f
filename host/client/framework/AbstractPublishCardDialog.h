#pragma once

#include "host/client/framework/DialogBase.h"
#include "host/client/framework/IPublishCardDialog.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <functional>
#include <memory>

class QLabel;

namespace vantor {
namespace db {
class Card;
class GuestType;
class TicketRule;
class User;
} // namespace db

namespace common {
class DataSet;
class IAdditionalAPIService;
class IMonitorAPIService;
class IUploadAPIService;
class IUploadFileService;
class IUsersAPIService;
} // namespace common

namespace client {

class CardSelectorWidget;
class CurrentCardRow;
class CurrentCardsHeader;
class ImageLabel;
class PlaceholderTutorial;

namespace core {
class EntityModel;
}

// The host's card-publishing dialog: all card logic and saving, without a form. A
// template on a form (PublishCardDialogBase) reaches the widgets through the virtual
// accessors below and sets the dialog up.
//
// The dialog works on one person (the current user) in its entity manager: a guest it
// creates, a guest handed in by the opening page, or a user chosen in the selector.
// Loading asks the users service for the dialog's data; saving hands the changes
// (addToDataset) with the options of the form to the users service's save.
class AbstractPublishCardDialog : public DialogBase, public virtual common::IPublishCardDialog
{
    Q_OBJECT

public:
    // Qt settings keys of the dialog's options.
    static const QString SendEmailSettingsKey;
    static const QString SendQRCodeSettingsKey;
    static const QString DefaultGuestTypeSettingsKey;
    // The page argument that names the guest type of a new guest (an id).
    static const QString guestTypeParam;

    AbstractPublishCardDialog(std::shared_ptr<common::IMonitorAPIService> monitorService,
                              std::shared_ptr<common::IUsersAPIService> usersService,
                              std::shared_ptr<common::IUploadFileService> uploadFileService,
                              std::shared_ptr<common::IUploadAPIService> uploadService,
                              std::shared_ptr<common::IAdditionalAPIService> additionalService,
                              common::IPublishCardDialog::PublishContext context, QMap<QString, QVariant> pageArgs);
    ~AbstractPublishCardDialog() override;

    // IDialogBase / IPublishCardDialog
    // Sets the dialog up; initUiFinished() follows a set-up that went through.
    bool initialize() override;
    QDialog* dialog() override { return DialogBase::dialog(); }
    void setWindowFocus() override { DialogBase::setWindowFocus(); }
    PublishContext getContext() const override { return context_; }

    std::shared_ptr<db::User> getCurrentUser() const { return currentUser_; }
    std::shared_ptr<db::GuestType> getCurrentGuestType() const { return currentGuestType_; }
    QList<CurrentCardRow*> getCurrentCardRows() const { return currentCardRows_; }
    std::shared_ptr<db::Card> getPendingCard() const { return pendingCard_; }
    std::shared_ptr<db::Card> getQRCard() const { return qrCard_; }
    bool isPlaceholderImage() const { return placeholderImage_; }
    QImage getCurrentImage() const { return currentImage_; }
    // The name format of generated display names ("%F %L" style; host setting 50).
    QString nameFormat() const;

    // The type combo's item data of (guest type, ticket rule or none) and back.
    static QString makeTypeComboBoxData(std::shared_ptr<db::GuestType> const& guestType,
                                        std::shared_ptr<db::TicketRule> const& rule);
    QPair<std::shared_ptr<db::GuestType>, std::shared_ptr<db::TicketRule>>
    decodeTypeComboBoxData(QString const& data) const;

    // Whether the dialog accepts (and saves) when the operator asks for it; a dialog
    // without a person does nothing.
    virtual bool accepting();
    virtual bool getSaveAndContinue() const { return saveAndContinue_; }

    // Sets the dialog up first when no one has (nothing is shown when that fails:
    // Rejected); a dialog closed already answers its result without showing again.
    int exec() override;

signals:
    // The form is set up and shows the dialog's person.
    void initUiFinished();

public slots:
    void accept() override;
    void reject() override;

protected:
    // The dialog framework's steps; the form-dependent ones come from the template.
    virtual void applyPageArgs() {}
    virtual void onUiShown() {}
    virtual QWidget* uiComponentWidget() { return this; }
    virtual bool deleteAfterError() const { return true; }
    virtual void setSaveButtonsEnabled(bool enabled);
    std::shared_ptr<vexo::common::AsyncTask> loadData() override;
    std::shared_ptr<vexo::common::AsyncTask> persist() override;
    virtual void onTasksUpdated(bool running);
    virtual std::shared_ptr<vexo::common::AsyncTask> acceptingAsync() { return nullptr; }
    virtual bool rejecting() { return true; }
    virtual void notifyChanged() { changed_ = true; }
    virtual void clearChanged() { changed_ = false; }
    virtual void deinitialize() {}
    virtual bool hasChanges() const;
    virtual bool hasInvalidChanges() { return !validator().failingMessages().isEmpty(); }
    // The message box of the dialog base, and the error stays in the validation label.
    void handleSaveDataFailure(std::shared_ptr<vexo::common::AsyncTask> task) override;
    virtual void setGuestTypeFilter(std::function<bool(std::shared_ptr<db::GuestType>)> filter);

    // The form's accessors.
    virtual void setNoCardsLabelVisibility(bool visible) = 0;
    virtual void addWidgetToCardsLayout(CurrentCardRow* row) = 0;
    virtual int indexOfCardRow(CurrentCardRow* row) = 0;
    virtual void insertWidget(int index, CurrentCardsHeader* header) = 0;
    virtual void loadPersonalData() = 0;
    virtual int getSelectedUserId() = 0;
    virtual void setRemainingEntryCount(QString text) = 0;
    virtual void setRemainingEntryWrapperVisibility(bool visible) = 0;
    virtual int getTypeComboBoxCurrentIndex() = 0;
    virtual void setTypeComboBoxCurrentIndex(int index) = 0;
    virtual QVariant getTypeComboBoxCurrentData() = 0;
    virtual void setImage(QImage image) = 0;
    virtual QString getLicensePlate() = 0;
    virtual QString getDisplayName() = 0;
    virtual bool isUploadImmediately() = 0;
    virtual void setCurrentUserDataChangesForVisitorFromUI() = 0;
    virtual ImageLabel* getImageLabel() = 0;
    virtual bool getSendEmailSetting() = 0;
    virtual bool getSendQRCodeSetting() = 0;
    virtual void setSendQRCodeSetting(bool on) = 0;
    virtual bool getActivateUserSetting() = 0;
    virtual void setActivateUserSetting(bool on) = 0;
    virtual int getEscortingUserId() const = 0;
    // Puts the dialog's changes of the person, its company, vehicle and cards into the
    // change set of a save.
    virtual void addToDataset(std::shared_ptr<common::DataSet> dataSet);
    virtual bool showEscortSelector() = 0;
    virtual void initValidation() = 0;

    void showEvent(QShowEvent* event) override;
    // Escape rejects (through reject(): not while saving). Return and Enter in a field
    // do not save: the form is long and its selectors take Return themselves; a
    // focused button still takes them. Ctrl+Return and Ctrl+Enter save as the Save
    // button does, while it can be pressed.
    void keyPressEvent(QKeyEvent* event) override;

    // Card rows.
    CurrentCardRow* addCardRow(std::shared_ptr<db::Card> const& card, bool pending);
    void clearCurrentCards();
    // The header above the rows and the no-cards label follow the rows.
    void refreshCardRows();
    CurrentCardRow* rowOfCard(std::shared_ptr<db::Card> const& card) const { return cardRows_.value(card); }

    // Reactions of the form.
    void onSelectedUserChanged();
    void onCardSelected(std::shared_ptr<db::Card> card);
    void onCardSelectedWithRelations(std::shared_ptr<common::DataSet> dataSet);
    void onCardDeselected(std::shared_ptr<db::Card> card);
    // The card selector's complaint; the next card chosen takes it away.
    void onCardError(QString const& text);
    // The remove and restore buttons of a card row.
    void onCardRowRemoveRequested(std::shared_ptr<db::Card> card);
    void onCardRowRestoreRequested(std::shared_ptr<db::Card> card);
    void onTemporaryCardSelected(std::shared_ptr<db::Card> card);
    void onVisitorCardSelected(std::shared_ptr<db::Card> card);
    void onResetEntriesClicked();
    void refreshUserImage();
    void loadImage(QUuid const& photoId);
    // Asks the operator whether the guest's remaining entries may start anew.
    virtual bool confirmTicketRuleChange();
    // The validation label shows an error of the dialog's own, or nothing. The error
    // stays until another person is chosen (or another error replaces it).
    void onError(QString const& text);
    void onErrorsCleared();

    // Whether the operator may publish cards (guest settings, else publishing page).
    bool hasPublishingRight() const;

    // State the form's template works on.
    std::shared_ptr<common::IMonitorAPIService> monitorService_;
    std::shared_ptr<common::IUsersAPIService> usersService_;
    std::shared_ptr<common::IUploadFileService> uploadFileService_;
    std::shared_ptr<common::IUploadAPIService> uploadService_;
    std::shared_ptr<common::IAdditionalAPIService> additionalService_;
    common::IPublishCardDialog::PublishContext context_;

    std::shared_ptr<db::User> currentUser_;
    std::shared_ptr<db::GuestType> currentGuestType_;
    std::shared_ptr<db::GuestType> storedGuestType_;
    QString generatedDisplayName_;
    QImage currentImage_;
    bool placeholderImage_ = true;
    bool imageChanged_ = false;
    QMap<std::shared_ptr<db::Card>, CurrentCardRow*> cardRows_;
    QList<CurrentCardRow*> currentCardRows_;
    CurrentCardsHeader* cardsHeader_ = nullptr;
    std::shared_ptr<db::Card> pendingCard_;
    std::shared_ptr<common::DataSet> pendingCardDataSet_;
    std::shared_ptr<db::Card> qrCard_;
    QString cardError_; // the card selector's error while the label shows it, else empty
    QList<int> removedCardIds_;
    QList<int> replacedCardIds_;
    // The state a removed row had, for its restoring.
    QMap<std::shared_ptr<db::Card>, int> removedStates_;
    CardSelectorWidget* cardSelector_ = nullptr;
    PlaceholderTutorial* placeholderTutorial_ = nullptr;
    bool saveAndContinue_ = false;
    bool qrCodeEnabled_ = true;
    bool licensePlateEnabled_ = true;
    int previousTypeIndex_ = -1;
    QSettings settings_;
    core::EntityModel* usersModel_ = nullptr;
    core::EntityModel* companiesModel_ = nullptr;
    core::EntityModel* escortModel_ = nullptr;
    std::function<bool(std::shared_ptr<db::GuestType>)> guestTypeFilter_;

    void initModels() override;

private:
    bool changed_ = false;
};

} // namespace client
} // namespace vantor
