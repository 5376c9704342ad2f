#include "client/SelvaranPublishCardDialog.h"

#include "common/ISelvaranAPIService.h"
#include "host/client/framework/RegexValidationRule.h"
#include "host/client/framework/StyleHelper.h"
#include "host/core/db/EnumDescriptions.h"
#include "host/core/entity/Entities.h"

#include <QCoreApplication>
#include <QSignalBlocker>

namespace vantor {
namespace client {

SelvaranPublishCardDialog::SelvaranPublishCardDialog(std::shared_ptr<common::IMonitorAPIService> monitorService,
                                                     std::shared_ptr<common::IUsersAPIService> usersService,
                                                     std::shared_ptr<common::IUploadFileService> uploadFileService,
                                                     std::shared_ptr<common::IUploadAPIService> uploadService,
                                                     std::shared_ptr<common::IAdditionalAPIService> additionalService,
                                                     std::shared_ptr<common::ISelvaranAPIService> selvaranService,
                                                     common::IPublishCardDialog::PublishContext context,
                                                     QMap<QString, QVariant> pageArgs)
    : PublishCardDialogBase(std::move(monitorService), std::move(usersService), std::move(uploadFileService),
                            std::move(uploadService), std::move(additionalService), context, std::move(pageArgs)),
      selvaranService_(std::move(selvaranService))
{
}

SelvaranPublishCardDialog::~SelvaranPublishCardDialog() = default;

void SelvaranPublishCardDialog::initUi()
{
    // The base builds the form and, on the way, runs initValidation() and the first
    // loadPersonalData() of this class, while the two combos are still empty.
    PublishCardDialogBase::initUi();
    auto ui = form();
    uihelper::setStyleProperty({ui->reasonofEntryLabel, ui->idTypeLabel}, "dialog-header", QStringLiteral("h3"));
    for (auto value : db::getAllUserIdentificationTypeIdValues())
        ui->idTypeComboBox->addItem(
            QIcon(), QCoreApplication::translate("Enum: UserIdentificationTypeId", db::getDescription(value).toUtf8().constData()),
            QString::number(static_cast<int>(value)));
    // Item data is the category's id: two categories may share a code.
    for (auto const& entity :
         entityManager()->getAll(db::EntityType::Selvaran_VisitorReasonCategory, common::EntityQueryMethod::Database)) {
        auto category = std::static_pointer_cast<db::Selvaran_VisitorReasonCategory>(entity);
        ui->reasonOfEntryComboBox->addItem(QIcon(), category->getName(), QString::number(category->getId()));
    }
    // The combos show the person's stored values before the slots listen, so filling
    // and selecting change nothing.
    selectStoredValues();
    connect(ui->idTypeComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SelvaranPublishCardDialog::onIdTypeChanged);
    connect(ui->reasonOfEntryComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SelvaranPublishCardDialog::onReasonChanged);
    combosReady_ = true;
}

void SelvaranPublishCardDialog::selectStoredValues()
{
    auto user = getCurrentUser();
    auto ui = form();
    // Showing the stored values changes nothing of the person.
    const QSignalBlocker blockTypes(ui->idTypeComboBox);
    const QSignalBlocker blockReasons(ui->reasonOfEntryComboBox);
    if (!user) {
        // Nobody chosen (yet, or any more): nobody's values are shown.
        ui->idTypeComboBox->setCurrentIndex(-1);
        ui->reasonOfEntryComboBox->setCurrentIndex(-1);
        return;
    }
    // By item data: a value that is not listed shows no item.
    ui->idTypeComboBox->setCurrentIndex(ui->idTypeComboBox->findData(
        QString::number(user->getIdentificationTypeId()), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive));
    if (auto reason = user->getSelvaranVisitorReason()) {
        ui->reasonOfEntryComboBox->setCurrentIndex(ui->reasonOfEntryComboBox->findData(
            QString::number(reason->getId()), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive));
    } else {
        // Reasons are for guests: a guest is offered the first reason where the operator
        // can choose one (and gets it on accepting); a worker, or a read-only form, none.
        const bool offered = user->getIsGuest() && ui->reasonOfEntryComboBox->isEnabledTo(this)
                             && ui->reasonOfEntryComboBox->count() > 0;
        ui->reasonOfEntryComboBox->setCurrentIndex(offered ? 0 : -1);
    }
}

void SelvaranPublishCardDialog::loadPersonalData()
{
    PublishCardDialogBase::loadPersonalData();
    if (combosReady_)
        selectStoredValues();
}

void SelvaranPublishCardDialog::onIdTypeChanged()
{
    auto user = getCurrentUser();
    auto combo = form()->idTypeComboBox;
    if (!user || combo->currentIndex() < 0)
        return;
    bool ok = false;
    const int value = combo->currentData(Qt::UserRole).toString().toInt(&ok);
    if (ok)
        user->setIdentificationTypeId(value);
}

void SelvaranPublishCardDialog::onReasonChanged()
{
    auto user = getCurrentUser();
    auto combo = form()->reasonOfEntryComboBox;
    if (!user || combo->currentIndex() < 0)
        return;
    bool ok = false;
    const int id = combo->currentData(Qt::UserRole).toString().toInt(&ok);
    if (!ok)
        return;
    auto category =
        entityManager()->getById<db::Selvaran_VisitorReasonCategory>(id, common::EntityQueryMethod::Database);
    if (category)
        user->setOrReplaceSelvaranVisitorReason(category);
}

bool SelvaranPublishCardDialog::accepting()
{
    auto user = getCurrentUser();
    if (!user)
        return AbstractPublishCardDialog::accepting();
    // A guest without a reason gets the one shown, when the operator could choose it;
    // workers, and forms that are read-only here, get none.
    if (!user->getSelvaranVisitorReason() && user->getIsGuest() && form()->reasonOfEntryComboBox->isEnabledTo(this))
        onReasonChanged();
    return AbstractPublishCardDialog::accepting();
}

void SelvaranPublishCardDialog::addToDataset(std::shared_ptr<common::DataSet> dataSet)
{
    AbstractPublishCardDialog::addToDataset(dataSet);
    entityManager()->exportRelationChanges<db::Selvaran_VisitorReasonRelation>(dataSet);
}

void SelvaranPublishCardDialog::initValidation()
{
    PublishCardDialogBase::initValidation();
    // The number is asked for only where it can be typed in.
    if (getContext() != NewGuestContext && getContext() != GuestEditContext)
        return;
    validator().addValidationRule(std::make_shared<RegexValidationRule>(
        form()->idCardEdit, RegexValidation::REGEX_CUSTOM_3_50, true,
        QCoreApplication::translate("SelvaranPublishCardDialog", "Visitor must have a valid Id Card number."), true, 0));
}

} // namespace client
} // namespace vantor
