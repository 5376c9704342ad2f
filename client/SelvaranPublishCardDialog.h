#pragma once

#include "host/client/framework/PublishCardDialogBase.h"
#include "ui_SelvaranPublishCardDialog.h"

#include <memory>

namespace vantor {
namespace common {
class ISelvaranAPIService;
}

namespace client {

// The plug-in's card-publishing dialog: the host's dialog on the plug-in's form, with
// the person's identification type, a rule on the identity-card number and the
// visitor-entry reason, which is saved with the dialog's other changes.
class SelvaranPublishCardDialog : public PublishCardDialogBase<Ui::SelvaranPublishCardDialog>
{
    Q_OBJECT

public:
    SelvaranPublishCardDialog(std::shared_ptr<common::IMonitorAPIService> monitorService,
                              std::shared_ptr<common::IUsersAPIService> usersService,
                              std::shared_ptr<common::IUploadFileService> uploadFileService,
                              std::shared_ptr<common::IUploadAPIService> uploadService,
                              std::shared_ptr<common::IAdditionalAPIService> additionalService,
                              std::shared_ptr<common::ISelvaranAPIService> selvaranService,
                              common::IPublishCardDialog::PublishContext context, QMap<QString, QVariant> pageArgs);
    ~SelvaranPublishCardDialog() override;

    bool accepting() override;

protected:
    void initUi() override;
    void loadPersonalData() override;
    void addToDataset(std::shared_ptr<common::DataSet> dataSet) override;
    void initValidation() override;

private slots:
    void onReasonChanged();
    void onIdTypeChanged();

private:
    // Shows the current user's stored identification type and reason in the combos
    // (no item without a current user).
    void selectStoredValues();

    std::shared_ptr<common::ISelvaranAPIService> selvaranService_;
    bool combosReady_ = false;
};

} // namespace client
} // namespace vantor
