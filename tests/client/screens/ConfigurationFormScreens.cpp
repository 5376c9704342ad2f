// Renders the configuration form with sample rows to PNG files, in English and in
// Hungarian, for reviewers: selvaran_screens <output folder>.
//
// The form is set up the way the configuration dialog sets it up (placeholders, tool
// bars, info buttons, the door selector, the tables on entity models, the access
// groups), on sample data loaded into the client's entity manager.
#include "host/client/CheckableEntityModel.h"
#include "host/client/EntityFieldColumn.h"
#include "host/client/EntityManager.h"
#include "host/client/EntityModel.h"
#include "host/client/EntitySelector.h"
#include "host/client/InfoButton.h"
#include "host/client/LocalizedStringDisplay.h"
#include "host/client/NumericDisplay.h"
#include "host/client/PlaceholderTutorial.h"
#include "host/client/SmartToolBar.h"
#include "host/client/StringDisplay.h"
#include "host/client/StyleHelper.h"
#include "host/client/UIHelperNG.h"
#include "plugin/PluginInfo.h"
#include "ui_SelvaranConfigurationDialog.h"

#include <QApplication>
#include <QDir>
#include <QTranslator>
#include <QLibraryInfo>

#include <cstdio>

namespace db = vantor::db;
namespace common = vantor::common;
using namespace vantor::client;

namespace {

// Every tr call in this file looks up its text under this one context. QCoreApplication::translate
// asks the installed translators on each call, so the same source strings come out in English
// before main installs the Hungarian catalogue and in Hungarian after it.
const char* const kContext = "vantor::client::SelvaranConfigurationDialog";

// Translates at the moment of the call, so a text fetched inside a lambda follows the translator
// installed when the lambda runs, not when it was made.
QString tr(const char* text)
{
    return QCoreApplication::translate(kContext, text);
}

// Builds a detached entity with a fixed id. The sample ids matter because the relations at the end
// of sampleData refer to entities by these keys.
template <typename E>
std::shared_ptr<E> make(int id)
{
    auto entity = std::make_shared<E>();
    entity->setId(id);
    return entity;
}

// The sample installation: two HFEs (the first serves two gates), a third just added,
// four visitor-reason categories, four turnstile gates and three access groups.
std::shared_ptr<common::DataSet> sampleData()
{
    auto data = std::make_shared<common::DataSet>();
    common::DataSet::EntitySet entities;
    struct Hfe {
        int id;
        const char* url;
        const char* serial;
    };
    // HFE ids 1 and 2 are the keys used below; only HFE 1 gets doors.
    for (auto const& h : {Hfe{1, "https://hfe-budapest.example.hu", "HFE-0001"},
                          Hfe{2, "https://hfe-debrecen.example.hu:8443", "HFE-0002"}}) {
        auto hfe = make<db::Selvaran_HFE>(h.id);
        hfe->setBaseURL(h.url);
        hfe->setSerialNumber(h.serial);
        entities << hfe;
    }
    struct Category {
        int id;
        const char* name;
        int code;
    };
    for (auto const& c : {Category{1, "Epitteto", 1}, Category{2, "Muszaki Ellenor", 7}, Category{3, "Pizzafutar", 11},
                          Category{4, "Nav Ellenor", 15}}) {
        auto category = make<db::Selvaran_VisitorReasonCategory>(c.id);
        category->setName(c.name);
        category->setCode(c.code);
        entities << category;
    }
    struct Door {
        int id;
        const char* name;
        const char* serial;
    };
    // Door 4 has an empty external id, so its Serial Number cell in the door table is blank.
    for (auto const& d : {Door{1, "Main gate", "GATE-01"}, Door{2, "North turnstile", "GATE-02"},
                          Door{3, "Warehouse turnstile", "GATE-03"}, Door{4, "Site office gate", ""}}) {
        auto door = make<db::Door>(d.id);
        door->setName(d.name);
        door->setKind(db::Door::TurnstileKind);
        door->setExternalId(d.serial);
        entities << door;
    }
    // groupId is read and then incremented, so the groups get ids 1, 2 and 3, and the config link
    // below points at group 1, "Construction workers".
    int groupId = 1;
    for (auto name : {"Construction workers", "Subcontractors", "Visitors"}) {
        auto group = make<db::AccessGroup>(groupId++);
        group->setName(name);
        entities << group;
    }
    auto config = make<db::Selvaran_Config>(1);
    config->setSslKeyLocation("/etc/vantor/selvaran/client.pfx");
    entities << config;
    data->addEntities(entities);
    // HFE 1 is linked to doors 1 and 2, and config 1 to group 1; doors 3 and 4 stay without an
    // HFE, which is what the door selector offers besides the first HFE's own doors.
    data->addRelations(common::DataSet::RelationSet{
        common::RelationWithKeys(std::make_shared<db::Selvaran_HFEDoorsRelation>(), 1, 1),
        common::RelationWithKeys(std::make_shared<db::Selvaran_HFEDoorsRelation>(), 1, 2),
        common::RelationWithKeys(std::make_shared<db::Selvaran_ConfigAccessGroupRelation>(), 1, 1)});
    return data;
}

// Translates the column title under kContext and returns a newly allocated column that the callers
// pass straight into an EntityModel's column list.
core::EntityFieldColumn* column(const char* title, db::EntityField const& field, std::shared_ptr<core::EntityDisplay> display)
{
    return new core::EntityFieldColumn(tr(title), field, std::move(display));
}

// One picture of the form; with selections the editors show the first HFE and the
// first category, otherwise every section shows its placeholder.
bool render(QString const& path, bool withSelections)
{
    // Each picture gets its own manager, so the HFE created below is added once per render and
    // does not pile up across the four calls.
    auto manager = std::make_shared<EntityManager>();
    manager->loadData(sampleData());
    // Created through the manager rather than put in the data set; the form's comment counts it as
    // the third, just-added HFE.
    auto added = manager->create<db::Selvaran_HFE>();
    added->setBaseURL(tr("https://"));
    added->setSerialNumber("111222333");

    // The dialog lives on the stack, and the models are parented to it, so everything built here
    // goes away when render returns.
    QDialog dialog;
    Ui_SelvaranConfigurationDialog form;
    form.setupUi(&dialog);
    dialog.setWindowTitle(QCoreApplication::translate("vantor::plugins::SelvaranPlugin", "Selvaran synchronization configuration"));

    auto hfeModel = new core::EntityModel(
        manager,
        {column("URL", db::Selvaran_HFE::BaseURL, std::make_shared<core::StringDisplay>()),
         column("Serial number", db::Selvaran_HFE::SerialNumber, std::make_shared<core::StringDisplay>())},
        &dialog);
    hfeModel->addEntitiesGeneric(manager->getAll<db::Selvaran_HFE>());
    auto categoryModel = new core::EntityModel(
        manager,
        {column("Category Name", db::Selvaran_VisitorReasonCategory::Name, std::make_shared<core::StringDisplay>()),
         column("Category Code", db::Selvaran_VisitorReasonCategory::Code, std::make_shared<core::NumericDisplay>())},
        &dialog);
    categoryModel->addEntitiesGeneric(manager->getAll<db::Selvaran_VisitorReasonCategory>());
    auto doorModel = new core::EntityModel(
        manager,
        {column("Name", db::Door::Name, std::make_shared<core::LocalizedStringDisplay>("Door name")),
         column("Serial Number", db::Door::ExternalId, std::make_shared<core::StringDisplay>())},
        &dialog);
    doorModel->addEntitiesGeneric(manager->getAll<db::Door>());
    auto selectorModel = new core::CheckableEntityModel(manager, &dialog);
    // Lets up to four doors be checked at once, enough for all four sample gates.
    selectorModel->setMaxCheckedItemCount(4);

    // Placeholders, style properties, the door selector, tool bars and info buttons.
    form.hfePlaceholderWrapper->insertWidget(0, new PlaceholderTutorial(&dialog, tr("Select a HFE to edit")));
    form.categoryPlaceholderWrapper->insertWidget(0, new PlaceholderTutorial(&dialog, tr("Select a category to edit")));
    form.doorPlaceholderWrapper->insertWidget(0, new PlaceholderTutorial(&dialog, tr("Select a turnstile gate to edit")));
    // Each stack starts on page 1, the placeholder view. The with-selections path later switches
    // the first two stacks to page 0; the door stack is never switched, so it always shows its
    // placeholder.
    for (auto stacked : {form.stackedWidget, form.stackedWidget_2, form.stackedWidget_3})
        stacked->setCurrentIndex(1);
    uihelper::setStyleProperty(form.buttonBox->button(QDialogButtonBox::Ok), "highlight", "default", true);
    // Gives each section and field label the same dialog-header style property with the value h3.
    for (QLabel* label : {form.hfeLabel, form.categoryLabel, form.doorLabel, form.urlLabel, form.categoryNameLabel,
                          form.doorSerialLabel, form.serialLabel, form.categoryCodeLabel, form.sslLocationlabel,
                          form.accessGroupLabel, form.password2Label})
        uihelper::setStyleProperty(label, "dialog-header", "h3", true);
    form.verticalLayout_4->addWidget(new core::EntitySelector(selectorModel, tr("Turnstile Gates"), 1, form.hfeDoorSelectorFrame));
    // The door tool bar is created but gets no buttons.
    auto hfeToolBar = SmartToolBarFactory(form.hFEToolbarWrapper);
    auto categoryToolBar = SmartToolBarFactory(form.categoryToolbarWrapper);
    categoryToolBar->setMaximumHeight(20);
    SmartToolBarFactory(form.doorToolbarWrapper);
    // Makes an enable condition for a tool button: it returns no value when the view has a
    // selection and otherwise the translated reason.
    auto selectedIn = [](QAbstractItemView* view, const char* reason) {
        return [view, reason]() -> std::optional<QString> {
            // selectionModel() is null until a model is set on the view, and that happens only in
            // initializeTable further down, so the null check is needed if the condition runs
            // earlier.
            if (view->selectionModel() && view->selectionModel()->hasSelection())
                return std::nullopt;
            return tr(reason);
        };
    };
    auto hfeSelected = selectedIn(form.hFETableView, "No HFE selected");
    auto categorySelected = selectedIn(form.categoryTableView, "No category selected");
    // The actions do nothing because the picture is only rendered. Add gets an empty condition,
    // while Delete depends on a selected row.
    hfeToolBar->addToolButton(SmartToolBar::Add, tr("Add HFE"), [] {}, {}, "byId");
    hfeToolBar->addToolButton(SmartToolBar::Delete, tr("delete"), [] {}, hfeSelected, "byId");
    categoryToolBar->addToolButton(SmartToolBar::Add, tr("Add category"), [] {}, {}, "byId");
    categoryToolBar->addToolButton(SmartToolBar::Delete, tr("delete"), [] {}, categorySelected, "byId");
    form.hfeInfoButton->addWidget(new InfoButton(tr("The HFE-s should be added here with their doors and URL/IP address."), &dialog));
    form.categoryInfoButton->addWidget(new InfoButton(tr("The visitor entry reasons and codes should be added here. The reasons are defined by the Selvaran system."), &dialog));
    form.doorInfoButton->addWidget(new InfoButton(tr("All turnstile gate must have a serial number assigned to them in the correct format, otherwise the communication will fail."), &dialog));
    form.sslInfoButton->addWidget(new InfoButton(tr("The communication needs private and public keys. You should specify the fully qualified path to it and the password."), &dialog));
    form.accessInfoButton->addWidget(new InfoButton(tr("The chosen access group will be set to the users who were sent by the HFE."), &dialog));

    // Matches every config; the sample data has exactly one, with id 1.
    auto config = manager->getOne<db::Selvaran_Config>(common::SubjectPredicate<db::Selvaran_Config>(common::ConstantPredicate::All));
    form.sslLineEdit->setText(config->getSslKeyLocation());
    form.passwordLineEdit->setText("sample");
    form.ignoreCheckBox->setChecked(false);

    UIHelperNG::initializeTable(hfeModel, form.hFETableView, {}, true);
    UIHelperNG::initializeTable(categoryModel, form.categoryTableView, {}, true);
    UIHelperNG::initializeTable(doorModel, form.doorTableView, {}, true);
    // Single selection, so selectRow(0) below leaves exactly one row selected.
    for (auto view : {form.hFETableView, form.categoryTableView, form.doorTableView})
        view->setSelectionMode(QAbstractItemView::SingleSelection);

    // "No group" carries -1 as its data and comes first, so it stays current when the config has
    // no group.
    form.accessGroupComboBox->addItem(tr("No group"), -1);
    for (auto const& group : manager->getAll<db::AccessGroup>())
        form.accessGroupComboBox->addItem(group->getName(), group->getId());
    if (auto group = config->getAccessGroup<false>())
        form.accessGroupComboBox->setCurrentIndex(form.accessGroupComboBox->findData(group->getId()));

    if (withSelections) {
        // Fills the HFE editor from whatever entity sits in row 0, as a click on that row would.
        auto hfe = hfeModel->getEntity<db::Selvaran_HFE>(hfeModel->index(0, 0));
        form.hFETableView->selectRow(0);
        form.urlLineEdit->setText(hfe->getBaseURL());
        form.urlLineEdit->setCursorPosition(0); // a long URL shows from its start
        form.serialLineEdit->setText(hfe->getSerialNumber());
        // Offers doors with no HFE or with this one. If row 0 is HFE 1, doors 1 and 2 are its own
        // and doors 3 and 4 are free, so all four are listed and the first two are checked.
        QList<std::shared_ptr<db::Door>> offered;
        for (auto const& door : manager->getAll<db::Door>())
            if (!door->getSelvaran_HFE<false>() || door->getSelvaran_HFE<false>() == hfe)
                offered << door;
        selectorModel->addEntitiesGeneric(offered);
        selectorModel->setCheckedEntitiesGeneric(hfe->getDoors<false>());
        // Page 0 is the editor; the placeholder page stays hidden only in the with-selections
        // pictures.
        form.stackedWidget->setCurrentIndex(0);
        auto category = categoryModel->getEntity<db::Selvaran_VisitorReasonCategory>(categoryModel->index(0, 0));
        form.categoryTableView->selectRow(0);
        form.categoryNameLineEdit->setText(category->getName());
        form.categoryCodeLineEdit->setText(QString::number(category->getCode()));
        form.stackedWidget_2->setCurrentIndex(0);
    }
    // Refreshed after the selections are made, so Delete is enabled in the selection pictures and
    // disabled, with its reason, in the placeholder pictures.
    hfeToolBar->updateToolBar();
    categoryToolBar->updateToolBar();

    dialog.show();
    // A few event-loop passes let layout and style polish run before the dialog is grabbed.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    // grab() paints the widget into a pixmap, and save picks PNG from the file suffix; a failed
    // write is reported and also returned.
    const bool saved = dialog.grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    // Renders without a display unless the caller has already chosen a Qt platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setStyleSheet(uihelper::clientStyleSheet());
    // The default folder is relative to the working directory. mkpath also succeeds when the
    // folder already exists.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("build/screens");
    if (!QDir().mkpath(folder))
        return 1;
    // Referencing the plug-in keeps it linked with its translation resource.
    if (vantor::plugins::PluginInfo::name().isEmpty())
        return 1;

    // && short-circuits, so the placeholder picture is skipped if the first picture fails.
    bool ok = render(QDir(folder).filePath("configuration-form-en.png"), true)
              && render(QDir(folder).filePath("configuration-form-placeholders-en.png"), false);
    QTranslator hungarian;
    // Returns 1 even though the English pictures may already be written.
    if (!hungarian.load(":/selvaran_plugin/hu.qm")) {
        std::fprintf(stderr, "the Hungarian translation is missing from the plug-in\n");
        return 1;
    }
    app.installTranslator(&hungarian);
    // Qt's own texts (standard buttons) in Hungarian too, as the client shows them.
    QTranslator qtHungarian;
    // Optional: if Qt's own catalogue is missing, the standard buttons simply stay in English.
    if (qtHungarian.load(QStringLiteral("qtbase_hu"), QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtHungarian);
    // ok is tested first, so no Hungarian picture is rendered after an English failure.
    ok = ok && render(QDir(folder).filePath("configuration-form-hu.png"), true)
         && render(QDir(folder).filePath("configuration-form-placeholders-hu.png"), false);
    return ok ? 0 : 1;
}
