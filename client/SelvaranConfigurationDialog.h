#pragma once

#include "common/ISelvaranAPIService.h"
#include "common/ISelvaranConfigurationDialog.h"
#include "host/client/framework/DialogBase.h"
#include "host/client/framework/EntityModel.h"
#include "host/core/entity/Entities.h"

#include <QCollator>
#include <QSet>

#include <memory>

class QLabel;

namespace vantor {
namespace client {

class Ui_SelvaranConfigurationDialog;
class PlaceholderTutorial;
class SmartToolBar;

namespace core {
class CheckableEntityModel;
class EntityModel;
class EntitySelector;
} // namespace core

// The plug-in's configuration dialog: HFEs with their doors, door serial numbers,
// visitor-reason categories, the client certificate, the default access group and
// the ignore-SSL flag; health check and synchronisation with the HFEs.
//
// Everything is edited in the dialog base's entity manager; accepting sends the
// changes to saveConfig, cancelling sends nothing. The certificate password is never
// shown: the field starts empty, an empty field keeps the stored password and a typed
// one is stored only in the host's encoded form, which needs the host's password key.
class SelvaranConfigurationDialog : public DialogBase, public common::ISelvaranConfigurationDialog
{
    Q_OBJECT

public:
    explicit SelvaranConfigurationDialog(std::shared_ptr<common::ISelvaranAPIService> service);
    ~SelvaranConfigurationDialog() override;

    // The table orderers (the host model places a first when the result is negative).
    // Each is a strict weak order: rows that have not been saved yet come last and
    // are equal among themselves; saved rows compare by their key.
    static core::EntityModel::Orderer hfeOrderer(QCollator const& collator);
    static core::EntityModel::Orderer categoryOrderer(QCollator const& collator);
    static core::EntityModel::Orderer doorOrderer(QCollator const& collator);

protected:
    void initModels() override;
    void initUi() override;
    void addLocks() override;
    std::shared_ptr<vexo::common::AsyncTask> loadData() override;
    std::shared_ptr<vexo::common::AsyncTask> persist() override;
    QLabel* getValidationLabel() override;

private slots:
    void onhFEAddClicked();
    void onhFEDeleteClicked();
    void onhFETableSelectionChanged();
    void onHfeDoorCheckedChanged();
    void onUrlChanged();
    void onSerialChanged();
    void onHealthCheckRequested();
    void onGenerateDefaultsRequested();
    void onSynchronizeRequested();
    void onSslChanged();
    void onPasswordChanged();
    void onCategoryAddClicked();
    void onCategoryDeleteClicked();
    void onCategoryTableSelectionChanged();
    void onCategoryNameChanged();
    void onCategoryCodeChanged();
    void onDoorTableSelectionChanged();
    void onDoorSerialChanged();

private:
    void initTable();
    void initInfoButtons();
    void initComboBox();
    void initReadOnly();
    void initPassword();
    void refusePasswordChanges();

    std::shared_ptr<db::Selvaran_Config> configuration() const;
    // The password as loaded (the stored one stays when the field is emptied).
    QString loadedPassword() const;
    // Validates again while a validation message is shown (edits may have cured it).
    void recheckShownMessage();
    // Shows an action's result box.
    void showResult(QString const& title, bool success);
    // Runs an action's task without waiting, the dialog covered by a spinner meanwhile.
    void runCovered(std::shared_ptr<vexo::common::AsyncTask> const& task);

    Ui_SelvaranConfigurationDialog* ui_;
    std::shared_ptr<common::ISelvaranAPIService> apiService_;
    std::shared_ptr<db::Selvaran_HFE> currentHfe_;
    PlaceholderTutorial* hfePlaceholder_ = nullptr;
    SmartToolBar* hfeToolBar_ = nullptr;
    core::EntitySelector* doorSelector_ = nullptr;
    QSet<std::shared_ptr<db::Door>> freeDoors_;
    core::CheckableEntityModel* doorSelectorModel_ = nullptr;
    core::EntityModel* hfeModel_ = nullptr;
    PlaceholderTutorial* categoryPlaceholder_ = nullptr;
    SmartToolBar* categoryToolBar_ = nullptr;
    core::EntityModel* categoryModel_ = nullptr;
    std::shared_ptr<db::Selvaran_VisitorReasonCategory> currentCategory_;
    PlaceholderTutorial* doorPlaceholder_ = nullptr;
    SmartToolBar* doorToolBar_ = nullptr;
    core::EntityModel* doorModel_ = nullptr;
    std::shared_ptr<db::Door> currentDoor_;
    bool ignoreSsl_ = false;
};

} // namespace client
} // namespace vantor
