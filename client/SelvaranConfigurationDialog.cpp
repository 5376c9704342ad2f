/*
 * Qt dialog for editing the Selvaran configuration. It covers the HFE entries with their URL,
 * serial number and up to four attached doors; the visitor reason categories; the door serial
 * numbers; the key path and password; and the access group. loadData fetches the configuration
 * from the API service into the working entity manager and a snapshot copy. initModels then builds
 * the table models and the pool of doors no HFE holds, and initUi fills the widgets and wires the
 * signals, so the models must exist before initUi runs. Selecting a row in a table sets a current
 * entity that the edit handlers write through, refreshing that row. persist writes the access
 * group choice into the configuration entity and sends the changed entities, relations and the
 * ignore-SSL flag back through the service.
 */
#include "client/SelvaranConfigurationDialog.h"

#include "host/core/api/IEventListPage.h"
#include "host/client/ui/IUsersAndDepartmentsPage.h"
#include "host/core/api/Privilege.h"
#include "host/client/framework/CheckableEntityModel.h"
#include "host/client/framework/CustomValidationRule.h"
#include "host/client/framework/EntityFieldColumn.h"
#include "host/client/framework/EntityModelItem.h"
#include "host/client/framework/EntitySelector.h"
#include "host/client/framework/InfoButton.h"
#include "host/client/framework/LocalizedStringDisplay.h"
#include "host/client/framework/LockableResource.h"
#include "host/client/framework/NumericDisplay.h"
#include "host/client/framework/OverlayWaitingSpinner.h"
#include "host/client/framework/PlaceholderTutorial.h"
#include "host/client/framework/ResourceLockType.h"
#include "host/client/framework/SmartToolBar.h"
#include "host/client/framework/StringDisplay.h"
#include "host/client/framework/StyleHelper.h"
#include "host/client/framework/UIHelperNG.h"
#include "host/core/crypto/DatabaseHelper.h"
#include "host/core/tasks/AsyncFunction.h"
#include "ui_SelvaranConfigurationDialog.h"

#include <QDebug>
#include <QItemSelectionModel>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <stdexcept>
#include <typeinfo>

namespace vantor {
namespace client {

namespace {

// Query method passed to every entity lookup in this dialog that takes one.
constexpr auto kQuery = common::EntityQueryMethod::Database;

// Builds a predicate matching every entity of type E, used wherever the dialog wants the whole set
// of one type.
template <typename E>
common::SubjectPredicate<E> all()
{
    return common::SubjectPredicate<E>(common::ConstantPredicate::All);
}

// The categories "Generate default categories" creates: the codes the HFEs expect.
const char* const kDefaultCategories[] = {
    "Epitteto",
    "Epitteto Meghatalmazottja",
    "Epitesz Tervezo",
    "Epitesz Tervezo Kepviseloje",
    "Szakagi Tervezo",
    "Szakagi Tervezo Kepviseloje",
    "Muszaki Ellenor",
    "Felelos Muszaki Vezeto",
    "Epitesfelugyeleti Hatosagi Ellenor",
    "Szakhatosagi Ellenor",
    "Pizzafutar",
    "Epitoanyag Szallito",
    "Epitoanyag Gyarto Kepviseloje",
    "Epitoanyag Kereskedo Kepviseloje",
    "Nav Ellenor",
    "Tek",
};

// Rows not saved yet go first (where the user looks after "Add"): 1 when a is new,
// -1 when only b is; otherwise nullopt and the key decides. The table model places a
// before b on a positive answer and ranks two rows equal when neither answer is
// positive (two new rows, equal category codes or door names).
std::optional<int> compareNewFirst(db::Entity const& a, db::Entity const& b)
{
    // An unsaved row wins before the other row is even looked at, so when both are new the answer
    // is 1 whichever comes first.
    if (!a.isPersistent())
        return 1;
    if (!b.isPersistent())
        return -1;
    // Both rows are saved: the caller's own key comparison decides.
    return std::nullopt;
}

} // namespace

// The base dialog gets an empty parameter map and no parent. ui_ is allocated here but filled only
// by setupUi in initUi, so no widget exists before then.
SelvaranConfigurationDialog::SelvaranConfigurationDialog(std::shared_ptr<common::ISelvaranAPIService> service)
    : DialogBase(QMap<QString, QVariant>(), nullptr), ui_(new Ui_SelvaranConfigurationDialog()),
      apiService_(std::move(service))
{
}

// ui_ is a raw pointer owned by this dialog and deleted here; the shared pointers are released
// explicitly after it.
SelvaranConfigurationDialog::~SelvaranConfigurationDialog()
{
    delete ui_;
    currentDoor_.reset();
    currentCategory_.reset();
    freeDoors_.clear();
    currentHfe_.reset();
    apiService_.reset();
}

// ---- orderers ------------------------------------------------------------------------

core::EntityModel::Orderer SelvaranConfigurationDialog::hfeOrderer(QCollator const& collator)
{
    // The collator is captured by value, so the orderer stays valid after initTable's local
    // collator goes away.
    return [collator](core::EntityModelItem* a, core::EntityModelItem* b) {
        auto first = a->getEntity<db::Selvaran_HFE>();
        auto second = b->getEntity<db::Selvaran_HFE>();
        if (auto order = compareNewFirst(*first, *second))
            return *order;
        // QCollator::compare is negative when the first URL sorts lower. For example, "alpha"
        // against "beta" gives a negative answer, so beta is placed above alpha.
        return collator.compare(first->getBaseURL(), second->getBaseURL()); // descending URLs
    };
}

core::EntityModel::Orderer SelvaranConfigurationDialog::categoryOrderer(QCollator const& collator)
{
    return [collator](core::EntityModelItem* a, core::EntityModelItem* b) {
        // The collator is captured only to match the other orderers' signature; codes are compared
        // as plain integers.
        Q_UNUSED(collator);
        auto first = a->getEntity<db::Selvaran_VisitorReasonCategory>();
        auto second = b->getEntity<db::Selvaran_VisitorReasonCategory>();
        if (auto order = compareNewFirst(*first, *second))
            return *order;
        // For example, codes 2 and 5 give 1, so code 2 is placed first. Two equal codes give -1 in
        // both directions.
        return first->getCode() < second->getCode() ? 1 : -1; // ascending codes
    };
}

core::EntityModel::Orderer SelvaranConfigurationDialog::doorOrderer(QCollator const& collator)
{
    return [collator](core::EntityModelItem* a, core::EntityModelItem* b) {
        // As with categories, the collator is unused here.
        Q_UNUSED(collator);
        auto first = a->getEntity<db::Door>();
        auto second = b->getEntity<db::Door>();
        if (auto order = compareNewFirst(*first, *second))
            return *order;
        // QString's operator< compares UTF-16 code units, so "Zeta" is placed before "alpha".
        return first->getName() < second->getName() ? 1 : -1; // ascending names, case-sensitive
    };
}

// ---- life cycle ----------------------------------------------------------------------

void SelvaranConfigurationDialog::addLocks()
{
    using common::LockableResource;
    using common::ResourceLockType;
    // Everything the dialog edits is locked for writing: the doors (their serial
    // numbers), the HFEs, the categories and the configuration entity.
    QMap<LockableResource, ResourceLockType> locks;
    locks.insert(LockableResource{LockableResource::EntitySet, db::EntityType::Door, -1}, ResourceLockType::Write);
    locks.insert(LockableResource{LockableResource::EntitySet, db::EntityType::Selvaran_HFE, -1}, ResourceLockType::Write);
    locks.insert(LockableResource{LockableResource::EntitySet, db::EntityType::Selvaran_VisitorReasonCategory, -1},
                 ResourceLockType::Write);
    locks.insert(LockableResource{LockableResource::EntitySet, db::EntityType::Selvaran_Config, -1},
                 ResourceLockType::Write);
    // All four entries are handed to the lock manager in a single call.
    lockManager().addLocks(locks);
}

std::shared_ptr<vexo::common::AsyncTask> SelvaranConfigurationDialog::loadData()
{
    // The call returns an async function that is not run here. The result callback is registered
    // before the task goes back to the caller, which runs it.
    auto function = apiService_->getConfig();
    function->onResultAvailable(
        [this](common::UserDataResponse response) {
            // The same data goes into the working manager and into the snapshot. The snapshot is
            // what loadedPassword reads to restore the stored password.
            entityManager()->loadData(response.dataSet);
            snapshotEntityManager()->copyData(entityManager(), false);
            // A missing "ignoreSsl" key gives an invalid QVariant, whose toBool() is false.
            ignoreSsl_ = response.userData.value(QStringLiteral("ignoreSsl")).toBool();
        },
        true);
    return function;
}

void SelvaranConfigurationDialog::initModels()
{
    auto manager = entityManager();
    // Checkable model behind the HFE door selector. At most four doors can be checked for one HFE.
    doorSelectorModel_ = new core::CheckableEntityModel(manager, this);
    doorSelectorModel_->setMaxCheckedItemCount(4);

    // The free pool is every door minus the doors any HFE holds. For example, doors A, B and C
    // with one HFE holding B leave {A, C}.
    freeDoors_.clear();
    for (auto const& door : manager->getMany<db::Door>(all<db::Door>(), kQuery))
        freeDoors_.insert(door);
    for (auto const& hfe : manager->getMany<db::Selvaran_HFE>(all<db::Selvaran_HFE>(), kQuery))
        for (auto const& door : hfe->getDoors<false>(kQuery))
            freeDoors_.remove(door);

    // Helper that wraps a field column as an EntityColumn with a translated title, parented to the
    // dialog.
    auto column = [this](const char* title, db::EntityField const& field, std::shared_ptr<core::EntityDisplay> display) {
        return static_cast<core::EntityColumn*>(new core::EntityFieldColumn(tr(title), field, std::move(display), this));
    };
    hfeModel_ = new core::EntityModel(
        manager,
        {column("URL", db::Selvaran_HFE::BaseURL, std::make_shared<core::StringDisplay>()),
         column("Serial number", db::Selvaran_HFE::SerialNumber, std::make_shared<core::StringDisplay>())},
        this);
    // Each table model starts with every loaded entity of its type.
    hfeModel_->addEntitiesGeneric(manager->getMany<db::Selvaran_HFE>(all<db::Selvaran_HFE>(), kQuery));

    categoryModel_ = new core::EntityModel(
        manager,
        {column("Category Name", db::Selvaran_VisitorReasonCategory::Name, std::make_shared<core::StringDisplay>()),
         column("Category Code", db::Selvaran_VisitorReasonCategory::Code, std::make_shared<core::NumericDisplay>())},
        this);
    categoryModel_->addEntitiesGeneric(
        manager->getMany<db::Selvaran_VisitorReasonCategory>(all<db::Selvaran_VisitorReasonCategory>(), kQuery));

    doorModel_ = new core::EntityModel(
        manager,
        {column("Name", db::Door::Name, std::make_shared<core::LocalizedStringDisplay>("Door name")),
         column("Serial Number", db::Door::ExternalId, std::make_shared<core::StringDisplay>())},
        this);
    doorModel_->addEntitiesGeneric(manager->getMany<db::Door>(all<db::Door>(), kQuery));
}

void SelvaranConfigurationDialog::initUi()
{
    // setupUi must come first: everything below uses the widgets it creates.
    ui_->setupUi(this);

    hfePlaceholder_ = new PlaceholderTutorial(this, tr("Select a HFE to edit"), QString(), {}, [] { return true; }, true);
    categoryPlaceholder_ =
        new PlaceholderTutorial(this, tr("Select a category to edit"), QString(), {}, [] { return true; }, true);
    doorPlaceholder_ =
        new PlaceholderTutorial(this, tr("Select a turnstile gate to edit"), QString(), {}, [] { return true; }, true);
    ui_->hfePlaceholderWrapper->insertWidget(0, hfePlaceholder_);
    ui_->categoryPlaceholderWrapper->insertWidget(0, categoryPlaceholder_);
    ui_->doorPlaceholderWrapper->insertWidget(0, doorPlaceholder_);
    // Page 1 of each stacked widget is the page shown while nothing is selected; the selection
    // handlers switch to page 0 once a row is chosen.
    ui_->stackedWidget->setCurrentIndex(1);
    ui_->stackedWidget_2->setCurrentIndex(1);
    ui_->stackedWidget_3->setCurrentIndex(1);

    uihelper::setStyleProperty(ui_->buttonBox->button(QDialogButtonBox::Ok), "highlight", "default", true);
    for (QLabel* label : {ui_->hfeLabel, ui_->categoryLabel, ui_->doorLabel, ui_->urlLabel, ui_->categoryNameLabel,
                          ui_->doorSerialLabel, ui_->serialLabel, ui_->categoryCodeLabel, ui_->sslLocationlabel,
                          ui_->accessGroupLabel, ui_->password2Label})
        uihelper::setStyleProperty(label, "dialog-header", "h3", true);

    connect(ui_->buttonBox, &QDialogButtonBox::accepted, this, &DialogBase::accept);
    connect(ui_->buttonBox, &QDialogButtonBox::rejected, this, &DialogBase::reject);

    // The selector lists doorSelectorModel_, so initModels must already have created that model.
    doorSelector_ = new core::EntitySelector(doorSelectorModel_, tr("Turnstile Gates"), 1, ui_->hfeDoorSelectorFrame);
    ui_->hfeDoorSelectorFrame->layout()->addWidget(doorSelector_);

    hfeToolBar_ = SmartToolBarFactory(ui_->hFEToolbarWrapper);
    categoryToolBar_ = SmartToolBarFactory(ui_->categoryToolbarWrapper);
    categoryToolBar_->setMaximumHeight(20);
    doorToolBar_ = SmartToolBarFactory(ui_->doorToolbarWrapper);

    // Add and Delete buttons exist only with level 2 of the event list privilege; otherwise only
    // Cancel remains. The door section never gets toolbar buttons.
    if (hasPrivilege(common::Privilege(typeid(common::IEventListPage)), 2)) {
        // Builds an enabler for a view. It answers nullopt (enabled) while the view has a selected
        // row, and otherwise returns the reason text.
        auto selectionIn = [](QAbstractItemView* view, QString reason) {
            return [view, reason]() -> std::optional<QString> {
                if (view->selectionModel() && !view->selectionModel()->selectedRows(0).isEmpty())
                    return std::nullopt;
                return reason;
            };
        };
        hfeToolBar_->addToolButton(SmartToolBar::Add, tr("Add HFE"), [this] { onhFEAddClicked(); },
                                   SmartToolBar::Enabler(), QStringLiteral("byId"));
        hfeToolBar_->addToolButton(SmartToolBar::Delete, tr("delete"), [this] { onhFEDeleteClicked(); },
                                   selectionIn(ui_->hFETableView, tr("No HFE selected")), QStringLiteral("byId"));
        categoryToolBar_->addToolButton(SmartToolBar::Add, tr("Add category"), [this] { onCategoryAddClicked(); },
                                        SmartToolBar::Enabler(), QStringLiteral("byId"));
        categoryToolBar_->addToolButton(SmartToolBar::Delete, tr("delete"), [this] { onCategoryDeleteClicked(); },
                                        selectionIn(ui_->categoryTableView, tr("No category selected")),
                                        QStringLiteral("byId"));
    } else {
        showOnlyCancelButton();
    }

    auto manager = entityManager();
    // Validation rule on the HFE table: it fails when two HFEs in the manager share a serial
    // number, including ones added but not yet saved.
    validator().addValidationRule(std::make_shared<CustomValidationRule>(
        ui_->hFETableView, tr("Duplicated serial numbers!"),
        [manager] {
            // For example, serials "1", "2", "1" return false at the third HFE; an empty list
            // passes.
            QSet<QString> seen;
            for (auto const& hfe : manager->getMany<db::Selvaran_HFE>(all<db::Selvaran_HFE>(), kQuery)) {
                if (seen.contains(hfe->getSerialNumber()))
                    return false;
                seen.insert(hfe->getSerialNumber());
            }
            return true;
        },
        true, 0));

    auto config = configuration();
    // The fields are filled here, before the textChanged connections below, so setting their first
    // text does not call onSslChanged or onPasswordChanged.
    if (config) {
        ui_->sslLineEdit->setText(config->getSslKeyLocation());
        initPassword();
    } else {
        // An answer without the configuration entity (the service always sends one):
        // nothing here could be saved consistently, so the dialog only shows.
        qWarning() << "The configuration entity is missing from the loaded configuration.";
        showOnlyCancelButton();
        for (QWidget* widget : {static_cast<QWidget*>(ui_->sslLineEdit), static_cast<QWidget*>(ui_->passwordLineEdit),
                                static_cast<QWidget*>(ui_->accessGroupComboBox)})
            widget->setEnabled(false);
    }
    // Connected only after the fields are filled.
    connect(ui_->sslLineEdit, &QLineEdit::textChanged, this, &SelvaranConfigurationDialog::onSslChanged);
    connect(ui_->passwordLineEdit, &QLineEdit::textChanged, this, &SelvaranConfigurationDialog::onPasswordChanged);

    // The flag comes from loadData's callback. It can only switch the box on here; false leaves
    // the box at its form default.
    if (ignoreSsl_)
        ui_->ignoreCheckBox->setChecked(true);

    // initReadOnly runs after initComboBox, so it can disable the combo box once it has been
    // filled.
    initTable();
    initInfoButtons();
    initComboBox();
    initReadOnly();
}

// The password is never shown: the field starts empty and says the stored password
// stays. A typed password is encoded with the host's key: here when the host's key is
// in this process, otherwise by the server it travels to (DatabaseHelper::chipper gives
// the form the server encodes). Only when neither holds (a host without its key) the
// field is closed and says why.
void SelvaranConfigurationDialog::initPassword()
{
    // The line edit is not yet connected to onPasswordChanged, so clearing it writes nothing into
    // the configuration.
    ui_->passwordLineEdit->clear();
    ui_->passwordLineEdit->setPlaceholderText(tr("(unchanged)"));
    // Checked once when the dialog opens; onPasswordChanged checks again on each keystroke.
    if (!common::DatabaseHelper::canEncode())
        refusePasswordChanges();
}

void SelvaranConfigurationDialog::refusePasswordChanges()
{
    // Called at start-up when no key can encode, and from onPasswordChanged when encoding fails
    // later.
    ui_->passwordLineEdit->setEnabled(false);
    ui_->passwordLineEdit->setPlaceholderText(tr("(no password key)"));
    ui_->passwordLineEdit->setToolTip(
        tr("The password cannot be changed here: the host's password key is missing or cannot be read."));
}

void SelvaranConfigurationDialog::initTable()
{
    UIHelperNG::initializeTable(hfeModel_, ui_->hFETableView, {}, true);
    UIHelperNG::initializeTable(categoryModel_, ui_->categoryTableView, {}, true);
    UIHelperNG::initializeTable(doorModel_, ui_->doorTableView, {}, true);

    // Only the HFE orderer uses this locale-aware, case-insensitive collator.
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    hfeModel_->setCustomOrderer(hfeOrderer(collator));
    hfeModel_->sortOnInsert = false;
    categoryModel_->setCustomOrderer(categoryOrderer(collator));
    categoryModel_->sortOnInsert = false;
    doorModel_->setCustomOrderer(doorOrderer(collator));
    doorModel_->sortOnInsert = false;

    for (auto view : {ui_->hFETableView, ui_->categoryTableView, ui_->doorTableView})
        view->setSelectionMode(QAbstractItemView::SingleSelection);
    // The three sections share the dialog's width in proportion to what their tables
    // need to show whole (a long URL gets the room an empty table leaves), and each
    // table asks for that width (up to a limit): the dialog opens wider when the texts
    // need it. The door editor's long title wraps rather than holding its section wide.
    ui_->doorSerialLabel->setWordWrap(true);
    // Stretch factors follow the order of the tables in horizontalLayout_4. For example, content
    // widths 300, 0 and 150 give stretches 300, 1 and 150; a width of 800 gives a minimum width of
    // 520.
    int section = 0;
    for (auto view : {ui_->hFETableView, ui_->categoryTableView, ui_->doorTableView}) {
        const int width = UIHelperNG::contentsWidth(view);
        ui_->horizontalLayout_4->setStretch(section++, std::max(1, width));
        view->setMinimumWidth(std::min(width, 520));
    }

    // These connections come before the first-row selection below, so that selection already
    // reaches the handlers.
    connect(ui_->hFETableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SelvaranConfigurationDialog::onhFETableSelectionChanged);
    // Any change of a checkbox in the door selector rebuilds the current HFE's door relations.
    connect(doorSelectorModel_, &core::CheckableEntityModel::checkedChanged, this,
            &SelvaranConfigurationDialog::onHfeDoorCheckedChanged);
    connect(ui_->urlLineEdit, &QLineEdit::textChanged, this, &SelvaranConfigurationDialog::onUrlChanged);
    connect(ui_->serialLineEdit, &QLineEdit::textChanged, this, &SelvaranConfigurationDialog::onSerialChanged);
    connect(ui_->healthCheckButton, &QPushButton::clicked, this, &SelvaranConfigurationDialog::onHealthCheckRequested);
    connect(ui_->generateDefaultButton, &QPushButton::clicked, this,
            &SelvaranConfigurationDialog::onGenerateDefaultsRequested);
    connect(ui_->synchronizeButton, &QPushButton::clicked, this, &SelvaranConfigurationDialog::onSynchronizeRequested);
    connect(ui_->categoryTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SelvaranConfigurationDialog::onCategoryTableSelectionChanged);
    connect(ui_->categoryNameLineEdit, &QLineEdit::textChanged, this,
            &SelvaranConfigurationDialog::onCategoryNameChanged);
    connect(ui_->categoryCodeLineEdit, &QLineEdit::textChanged, this,
            &SelvaranConfigurationDialog::onCategoryCodeChanged);
    connect(ui_->doorTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SelvaranConfigurationDialog::onDoorTableSelectionChanged);
    connect(ui_->doorSerialNumberLineEdit, &QLineEdit::textChanged, this,
            &SelvaranConfigurationDialog::onDoorSerialChanged);

    // Selecting the first row fires the selection handler, which opens the editor on that HFE; the
    // same happens for categories. The door table starts with nothing selected.
    if (hfeModel_->rowCount() > 0)
        ui_->hFETableView->selectRow(0);
    if (categoryModel_->rowCount() > 0)
        ui_->categoryTableView->selectRow(0);
}

void SelvaranConfigurationDialog::initInfoButtons()
{
    // Help texts only; none of them changes data.
    ui_->hfeInfoButton->addWidget(
        new InfoButton(tr("The HFE-s should be added here with their doors and URL/IP address."), this));
    ui_->categoryInfoButton->addWidget(new InfoButton(
        tr("The visitor entry reasons and codes should be added here. The reasons are defined by the Selvaran system."),
        this));
    ui_->doorInfoButton->addWidget(new InfoButton(tr("All turnstile gate must have a serial number assigned to them in "
                                                     "the correct format, otherwise the communication will fail."),
                                                  this));
    ui_->sslInfoButton->addWidget(new InfoButton(tr("The communication needs private and public keys. You should "
                                                    "specify the fully qualified path to it and the password."),
                                                 this));
    ui_->accessInfoButton->addWidget(
        new InfoButton(tr("The chosen access group will be set to the users who were sent by the HFE."), this));
}

void SelvaranConfigurationDialog::initComboBox()
{
    // "No group" carries -1, the value persist treats as removing the group. Being the first item,
    // it is the current one unless a group is found below.
    ui_->accessGroupComboBox->addItem(tr("No group"), -1);
    for (auto const& group : entityManager()->getMany<db::AccessGroup>(all<db::AccessGroup>(), kQuery))
        ui_->accessGroupComboBox->addItem(group->getName(), group->getId());
    auto config = configuration();
    // If the configured group is not in the list, findData gives -1. setCurrentIndex(-1) then
    // leaves no current item, and persist keeps the group unchanged.
    if (auto group = config ? config->getAccessGroup<false>(kQuery) : nullptr)
        ui_->accessGroupComboBox->setCurrentIndex(
            ui_->accessGroupComboBox->findData(group->getId(), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void SelvaranConfigurationDialog::initReadOnly()
{
    // Without level 2 of the users and departments privilege, the access group cannot be changed
    // and only Cancel stays. This can repeat the same call made earlier in initUi.
    if (!hasPrivilege(common::Privilege(typeid(common::IUsersAndDepartmentsPage)), 2)) {
        showOnlyCancelButton();
        ui_->accessGroupComboBox->setEnabled(false);
    }
}

std::shared_ptr<vexo::common::AsyncTask> SelvaranConfigurationDialog::persist()
{
    // Saving needs the configuration entity; without it persist throws instead of returning a
    // task.
    auto config = configuration();
    if (!config)
        throw std::runtime_error("The configuration entity is missing.");
    auto manager = entityManager();
    // Without a current item (nothing chosen) the group stays as it is; "No group"
    // (-1) removes it.
    if (ui_->accessGroupComboBox->currentIndex() >= 0) {
        // For example, group 7 when the configuration already holds 7 changes nothing; any other
        // group replaces the relation. For -1 the lookup result is not used.
        const int groupId = ui_->accessGroupComboBox->currentData(Qt::UserRole).toInt();
        auto group = manager->getById<db::AccessGroup>(groupId, kQuery);
        auto current = config->getAccessGroup<false>(kQuery);
        if (groupId == -1)
            config->clearAccessGroup();
        else if (current != group)
            config->setOrReplaceAccessGroup(group);
    }

    // Only the changes of these four entity types and two relation types go into the data set that
    // is saved.
    auto dataSet = manager->getDataSetForPersist();
    manager->exportEntityChanges<db::Door>(dataSet);
    manager->exportEntityChanges<db::Selvaran_HFE>(dataSet);
    manager->exportEntityChanges<db::Selvaran_Config>(dataSet);
    manager->exportEntityChanges<db::Selvaran_VisitorReasonCategory>(dataSet);
    manager->exportRelationChanges<db::Selvaran_HFEDoorsRelation>(dataSet);
    manager->exportRelationChanges<db::Selvaran_ConfigAccessGroupRelation>(dataSet);

    common::UserDataResponse response;
    response.dataSet = dataSet;
    // Same key that loadData reads, so the checkbox survives a reload.
    response.userData.insert(QStringLiteral("ignoreSsl"), QVariant(ui_->ignoreCheckBox->isChecked()));
    // Returns the save task unstarted, like loadData.
    return apiService_->saveConfig(response);
}

QLabel* SelvaranConfigurationDialog::getValidationLabel()
{
    return ui_->validationLabel;
}

std::shared_ptr<db::Selvaran_Config> SelvaranConfigurationDialog::configuration() const
{
    // Null when the loaded data holds no configuration entity; every caller checks for that.
    return entityManager()->getOne<db::Selvaran_Config>(all<db::Selvaran_Config>(), kQuery);
}

QString SelvaranConfigurationDialog::loadedPassword() const
{
    auto config = configuration();
    if (!config)
        return QString();
    // Read from the snapshot taken at load time, so it gives the stored password whatever has been
    // typed since. Empty when the configuration or its snapshot copy is absent.
    auto loaded = snapshotEntityManager()->getById<db::Selvaran_Config>(config->getId(), kQuery);
    return loaded ? loaded->getPassword() : QString();
}

void SelvaranConfigurationDialog::recheckShownMessage()
{
    // Only a message already shown is checked again: the user sees it go once the
    // serial numbers differ, and no new one appears while typing.
    if (!ui_->validationLabel->text().isEmpty())
        validate();
}

// ---- HFEs -----------------------------------------------------------------------------

void SelvaranConfigurationDialog::onhFEAddClicked()
{
    // Each new HFE gets the same default serial number, so adding two without editing trips the
    // duplicate-serial rule.
    auto hfe = entityManager()->create<db::Selvaran_HFE>();
    hfe->setBaseURL(tr("https://"));
    hfe->setSerialNumber(QStringLiteral("111222333"));
    hfeModel_->addEntity(hfe, QModelIndex());
    // The row is looked up after insertion because the model decides where the new entity lands.
    const QModelIndex index = hfeModel_->indexOfEntity(hfe);
    // Selecting the row fires onhFETableSelectionChanged, which opens the editor on the new HFE.
    ui_->hFETableView->selectRow(index.row());
}

void SelvaranConfigurationDialog::onhFEDeleteClicked()
{
    if (!currentHfe_)
        return;
    if (QMessageBox::question(ui_->hFETableView, tr("Are you sure?"),
                              tr("If you remove a HFE, the URL and connections with that type will be deleted. Do you "
                                 "wish to continue?"),
                              QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The HFE's doors go back to the free pool first, so other HFEs can pick them up.
    for (auto const& door : currentHfe_->getDoors<false>(kQuery))
        freeDoors_.insert(door);
    auto hfe = currentHfe_;
    hfe->markDeleted();
    hfeModel_->removeEntity(hfe, QModelIndex());
    // Reset before clearSelection; the selection handler then sees an empty selection and shows
    // the placeholder.
    currentHfe_.reset();
    ui_->hFETableView->clearSelection();
    // Removing an HFE may end a duplicate-serial error that is already shown.
    recheckShownMessage();
}

void SelvaranConfigurationDialog::onhFETableSelectionChanged()
{
    const QModelIndexList rows = ui_->hFETableView->selectionModel()->selectedRows(0);
    // Reset before anything else. While it is null, the textChanged and checkedChanged handlers
    // fired by the edits below return early.
    currentHfe_.reset();
    if (rows.isEmpty()) {
        doorSelectorModel_->clearChecked();
        // currentHfe_ is null here, so clearing the URL does not write into any HFE.
        ui_->urlLineEdit->clear();
        ui_->stackedWidget->setCurrentIndex(1);
        hfeToolBar_->updateToolBar();
        return;
    }
    // The selector is emptied while currentHfe_ is still null, so any checkedChanged this fires
    // cannot wipe an HFE's doors.
    doorSelectorModel_->clearEntities(QModelIndex());
    currentHfe_ = hfeModel_->getEntity<db::Selvaran_HFE>(rows.first());
    // From here on currentHfe_ is set, so setText fires onUrlChanged, which writes the same URL
    // back and refreshes the row.
    ui_->urlLineEdit->setText(currentHfe_->getBaseURL());
    ui_->urlLineEdit->setCursorPosition(0); // a long URL shows from its start
    ui_->serialLineEdit->setText(currentHfe_->getSerialNumber());
    // The free doors first, then the HFE's own, each part in a steady order (by name):
    // neither the set of free doors nor the HFE's relations keep one.
    auto byName = [](std::shared_ptr<db::Door> const& a, std::shared_ptr<db::Door> const& b) {
        // Doors with equal names fall back to their ids. For example, two "Gate" doors with ids 4
        // and 9 list 4 first.
        const int order = QString::localeAwareCompare(a->getName(), b->getName());
        return order != 0 ? order < 0 : a->getId() < b->getId();
    };
    auto doors = currentHfe_->getDoors<false>(kQuery);
    std::sort(doors.begin(), doors.end(), byName);
    auto free = freeDoors_.values();
    std::sort(free.begin(), free.end(), byName);
    doorSelectorModel_->addEntitiesGeneric(free, QModelIndex());
    doorSelectorModel_->addEntitiesGeneric(doors, QModelIndex());
    // Only the HFE's own doors start checked. If this signals checkedChanged, the handler rebuilds
    // the same door set.
    doorSelectorModel_->setCheckedEntitiesGeneric(doors);
    ui_->stackedWidget->setCurrentIndex(0);
    hfeToolBar_->updateToolBar();
}

void SelvaranConfigurationDialog::onHfeDoorCheckedChanged()
{
    // Nothing to update while no HFE is selected.
    if (!currentHfe_)
        return;
    // The whole relation is rebuilt from the checked set. For example, with A and B attached,
    // unchecking B and checking C returns A and B to the pool, then takes A and C out, leaving B
    // free.
    for (auto const& door : currentHfe_->getDoors<false>(kQuery))
        freeDoors_.insert(door);
    currentHfe_->clearDoors();
    // The selector list itself is not rebuilt, so an unchecked door stays listed until the
    // selection changes.
    for (auto const& door : doorSelectorModel_->getCheckedEntities<db::Door>()) {
        currentHfe_->addDoor(door);
        freeDoors_.remove(door);
    }
}

void SelvaranConfigurationDialog::onUrlChanged()
{
    if (!currentHfe_)
        return;
    currentHfe_->setBaseURL(ui_->urlLineEdit->text());
    // Refresh redraws the row with the new URL.
    hfeModel_->refreshEntity(currentHfe_);
}

void SelvaranConfigurationDialog::onSerialChanged()
{
    if (!currentHfe_)
        return;
    currentHfe_->setSerialNumber(ui_->serialLineEdit->text());
    hfeModel_->refreshEntity(currentHfe_);
    // The serial number may have ended or caused a shown duplicate message.
    recheckShownMessage();
}

// ---- actions --------------------------------------------------------------------------

void SelvaranConfigurationDialog::showResult(QString const& title, bool success)
{
    // Only success or failure is reported, with no detail from the task.
    QMessageBox::information(this, title, success ? tr("Successful!") : tr("Failed!"), QMessageBox::Ok);
}

void SelvaranConfigurationDialog::runCovered(std::shared_ptr<vexo::common::AsyncTask> const& task)
{
    // The task keeps the spinner over the dialog until it ends.
    std::shared_ptr<QObject> spinner(
        new OverlayWaitingSpinner(this, true, QObject::tr("Please wait..."), false), OverlaySpinnerDeleter());
    task->addMaintainedObject(spinner, false);
    // Starts the task; runCovered does not wait for it to end.
    task->runUnmanaged();
}

void SelvaranConfigurationDialog::onHealthCheckRequested()
{
    if (!currentHfe_)
        return;
    // The check is sent for the selected HFE's id, whatever has been edited in the dialog since.
    auto function = apiService_->doHfeHealthCheck(currentHfe_->getId());
    // The check may end after the dialog was closed or even deleted: then nothing is shown.
    QPointer<SelvaranConfigurationDialog> guard(this);
    function->onEnded(
        [guard](std::shared_ptr<vexo::common::AsyncTask> task, bool finished) {
            if (!guard || guard->isClosed())
                return;
            auto check = task->asFunction<bool>();
            // Success needs all four: the task finished, it is a bool function, a result exists,
            // and that result is true. Anything else shows "Failed!".
            guard->showResult(tr("Health check result"), finished && check && check->resultAvailable() && check->getResult());
        },
        true, nullptr);
    runCovered(function);
}

void SelvaranConfigurationDialog::onSynchronizeRequested()
{
    // Synchronization works on all HFEs, so it needs no selection.
    auto task = apiService_->synchronizeDataWithHfes();
    QPointer<SelvaranConfigurationDialog> guard(this);
    task->onEnded(
        [guard](std::shared_ptr<vexo::common::AsyncTask>, bool finished) {
            if (!guard || guard->isClosed())
                return;
            // Here success is only that the task finished; no result value is read.
            guard->showResult(tr("Synchronization result"), finished);
        },
        true, nullptr);
    runCovered(task);
}

void SelvaranConfigurationDialog::onGenerateDefaultsRequested()
{
    if (QMessageBox::question(ui_->hFETableView, tr("Are you sure?"),
                              tr("All of your categories will be deleted during the process. Do you wish to continue?"),
                              QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // Nothing stays selected: the editor must not keep a deleted category.
    ui_->categoryTableView->clearSelection();
    currentCategory_.reset();
    // The table is emptied before the categories are marked deleted, so no row shows a deleted
    // category.
    categoryModel_->clearEntities(QModelIndex());
    auto manager = entityManager();
    // Every category in the manager is marked deleted, unsaved ones included.
    for (auto const& category :
         manager->getMany<db::Selvaran_VisitorReasonCategory>(all<db::Selvaran_VisitorReasonCategory>(), kQuery))
        category->markDeleted();
    // Codes follow array order from 1: the first name gets 1 and the sixteenth gets 16.
    int code = 1;
    for (const char* name : kDefaultCategories) {
        auto category = manager->create<db::Selvaran_VisitorReasonCategory>();
        category->setName(QString::fromLatin1(name));
        category->setCode(code++);
        categoryModel_->addEntity(category, QModelIndex());
    }
    ui_->categoryTableView->clearSelection();
    // Called directly: clearing a selection that is already empty may emit no signal, yet the
    // editor must show the placeholder and the toolbar must update.
    onCategoryTableSelectionChanged();
}

// ---- certificate ------------------------------------------------------------------------

void SelvaranConfigurationDialog::onSslChanged()
{
    // Without a configuration entity the typed path is not stored anywhere.
    if (auto config = configuration())
        config->setSslKeyLocation(ui_->sslLineEdit->text());
}

void SelvaranConfigurationDialog::onPasswordChanged()
{
    auto config = configuration();
    if (!config)
        return;
    const QString text = ui_->passwordLineEdit->text();
    // An emptied field restores the stored password. For example, typing "x" and deleting it
    // leaves the loaded password in the configuration.
    if (text.isEmpty()) {
        config->setPassword(loadedPassword());
        return;
    }
    try {
        if (!common::DatabaseHelper::canEncode())
            throw std::runtime_error("no password key");
        // The configuration holds only the encoded form from chipper, never the typed text.
        config->setPassword(common::DatabaseHelper::chipper(text));
    } catch (std::exception const&) {
        // The key went away since the dialog opened: the stored password stays.
        config->setPassword(loadedPassword());
        // Clearing re-enters this handler with empty text, which sets the loaded password once
        // more.
        ui_->passwordLineEdit->clear();
        refusePasswordChanges();
    }
}

// ---- categories ---------------------------------------------------------------------------

void SelvaranConfigurationDialog::onCategoryAddClicked()
{
    auto category = entityManager()->create<db::Selvaran_VisitorReasonCategory>();
    category->setName(tr("Category"));
    // New categories all start at code 1 until edited.
    category->setCode(1);
    categoryModel_->addEntity(category, QModelIndex());
    // Selecting the row fires the category selection handler and opens the editor on the new
    // category.
    ui_->categoryTableView->selectRow(categoryModel_->indexOfEntity(category).row());
}

void SelvaranConfigurationDialog::onCategoryDeleteClicked()
{
    if (!currentCategory_)
        return;
    if (QMessageBox::question(ui_->hFETableView, tr("Are you sure?"),
                              tr("If you remove a Category, the Name and connections with that type will be deleted. "
                                 "Do you wish to continue?"),
                              QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    auto category = currentCategory_;
    category->markDeleted();
    // After removal, clearSelection below lets the selection handler show the placeholder and
    // update the toolbar.
    categoryModel_->removeEntity(category, QModelIndex());
    currentCategory_.reset();
    ui_->categoryTableView->clearSelection();
}

void SelvaranConfigurationDialog::onCategoryTableSelectionChanged()
{
    // Reset first, so the setText calls below do not write into the previously selected category.
    currentCategory_.reset();
    const QModelIndexList rows = ui_->categoryTableView->selectionModel()->selectedRows(0);
    if (rows.isEmpty()) {
        ui_->categoryNameLineEdit->clear();
        ui_->stackedWidget_2->setCurrentIndex(1);
    } else {
        currentCategory_ = categoryModel_->getEntity<db::Selvaran_VisitorReasonCategory>(rows.first());
        // currentCategory_ is already set, so these setText calls write the same name and code
        // back through the change handlers.
        ui_->categoryNameLineEdit->setText(currentCategory_->getName());
        ui_->categoryCodeLineEdit->setText(QString::number(currentCategory_->getCode()));
        ui_->stackedWidget_2->setCurrentIndex(0);
    }
    categoryToolBar_->updateToolBar();
}

void SelvaranConfigurationDialog::onCategoryNameChanged()
{
    if (!currentCategory_)
        return;
    currentCategory_->setName(ui_->categoryNameLineEdit->text());
    categoryModel_->refreshEntity(currentCategory_);
}

void SelvaranConfigurationDialog::onCategoryCodeChanged()
{
    if (!currentCategory_)
        return;
    // QString::toInt gives 0 for text that is not a base-10 integer. For example, "12a" or an
    // empty field stores code 0.
    currentCategory_->setCode(ui_->categoryCodeLineEdit->text().toInt(nullptr, 10));
    categoryModel_->refreshEntity(currentCategory_);
}

// ---- doors --------------------------------------------------------------------------------

void SelvaranConfigurationDialog::onDoorTableSelectionChanged()
{
    // Doors can only be edited here; they are neither added nor deleted in this dialog.
    currentDoor_.reset();
    const QModelIndexList rows = ui_->doorTableView->selectionModel()->selectedRows(0);
    if (rows.isEmpty()) {
        ui_->doorSerialNumberLineEdit->clear();
        ui_->stackedWidget_3->setCurrentIndex(1);
        return;
    }
    currentDoor_ = doorModel_->getEntity<db::Door>(rows.first());
    // The serial number shown and edited is the door's external id.
    ui_->doorSerialNumberLineEdit->setText(currentDoor_->getExternalId());
    ui_->stackedWidget_3->setCurrentIndex(0);
}

void SelvaranConfigurationDialog::onDoorSerialChanged()
{
    if (!currentDoor_)
        return;
    currentDoor_->setExternalId(ui_->doorSerialNumberLineEdit->text());
    // Refresh redraws the Serial Number column, which shows ExternalId.
    doorModel_->refreshEntity(currentDoor_);
}

} // namespace client
} // namespace vantor
