// Renders the plug-in's card-publishing dialog to PNG files for reviewers, on the
// host's sample card data: selvaran_card_screens <output folder>.
//
// The dialog runs as in the client: its data comes from the host's users API (with the
// plug-in's replaced methods) through the client's services, for an operator with
// every right (the read-only picture: with none).
#include "client/SelvaranPublishCardDialog.h"
#include "host/client/framework/IClientSession.h"
#include "host/client/framework/StyleHelper.h"
#include "host/client/services/ClientServicesModule.h"
#include "host/core/services/IAdditionalAPIService.h"
#include "host/core/services/IMonitorAPIService.h"
#include "host/core/services/IUploadAPIService.h"
#include "host/core/services/IUploadFileService.h"
#include "host/core/entity/Entities.h"
#include "host/plugin/BackendContext.h"
#include "host/plugin/ServiceTags.h"
#include "host/plugin/UsersAPIMethods.h"
#include "host/testing/seed/CardSeed.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/HostEnvironment.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "host/client/users/UsersAPIService.h"
#include "plugin/EditVisitorDialogMethods.h"
#include "plugin/PluginInfo.h"
#include "plugin/SelvaranPlugin.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>

#include "host/client/translations/HostTranslation.h"

#include <cstdio>
#include <functional>

namespace common = vantor::common;
namespace client = vantor::client;
namespace db = vantor::db;
using Context = common::IPublishCardDialog::PublishContext;

namespace {

class Session : public client::IClientSession
{
public:
    explicit Session(bool allowed) : allowed_(allowed) {}
    QString userName() const override { return QStringLiteral("admin"); }
    int companyId() const override { return -1; }
    bool hasPrivilege(common::Privilege const&, int) const override { return allowed_; }

private:
    bool allowed_;
};

struct Host {
    std::shared_ptr<vantor::host::HostEnvironment> env;
    std::shared_ptr<ioc::Injector> services;

    int userId(QString const& lastName) const
    {
        for (auto const& user : env->entityService->getAll<db::User>())
            if (user->getLastName() == lastName)
                return user->getId();
        return 0;
    }

    int guestTypeId(QString const& name) const
    {
        for (auto const& type : env->entityService->getAll<db::GuestType>())
            if (type->getName() == name)
                return type->getId();
        return 0;
    }

    template <typename I>
    std::shared_ptr<I> service() const
    {
        return services->get<ioc::Named<I, common::svctag::ServiceProxy>>();
    }
};

// One picture: the dialog in the context, prepared by the scene, as the operator sees it.
bool render(Host const& host, Context context, QMap<QString, QVariant> args, QString const& path,
            std::function<void(client::SelvaranPublishCardDialog&)> const& scene = {})
{
    // The dialog is built on the stack from five services resolved out of the injector, so each
    // picture gets a fresh dialog and nothing typed in one scene carries over into the next.
    client::SelvaranPublishCardDialog dialog(
        host.service<common::IMonitorAPIService>(), host.service<common::IUsersAPIService>(),
        host.service<common::IUploadFileService>(), host.service<common::IUploadAPIService>(),
        host.service<common::IAdditionalAPIService>(), nullptr, context, std::move(args));
    // On failure, initialize's lastError text goes to stderr and false is returned, which stops
    // main's && chain before any later picture.
    if (!dialog.initialize()) {
        std::fprintf(stderr, "the dialog could not be set up: %s\n", qPrintable(dialog.lastError()));
        return false;
    }
    // The title goes through the PublishCardDialog translation context, so it follows whichever
    // translators are installed when render runs.
    dialog.setWindowTitle(QCoreApplication::translate("PublishCardDialog", "Publish card"));
    dialog.show();
    // The scene runs after show, so it edits the widgets of a visible dialog; the default empty
    // function leaves the dialog as loaded.
    if (scene)
        scene(dialog);
    // validate runs for every picture, so its messages are already shown in the image even when no
    // scene is given.
    dialog.validate();
    // Several event-loop passes let queued signals and layout updates settle. waitForIdle(5000)
    // then lets background tasks that the dialog started finish, and one more pass delivers their
    // results before the grab.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    host.env->taskService->waitForIdle(5000);
    QApplication::processEvents();
    // grab paints the dialog into a pixmap, and save picks PNG from the file suffix; a failed
    // write is reported and returned.
    const bool saved = dialog.grab().save(path);
    if (!saved)
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    dialog.hide();
    return saved;
}

// This fills the new-guest form with sample values. The id type is chosen by its item data "2"
// through findData, and the reason of entry by position, index 1 being the second item. If
// findData finds nothing it returns -1, which clears the selection.
void fillNewGuest(client::SelvaranPublishCardDialog& dialog)
{
    auto f = dialog.form();
    f->firstNameEdit->setText(QStringLiteral("Erik"));
    f->lastNameEdit->setText(QStringLiteral("Fekete"));
    f->companyEdit->setEditText(QStringLiteral("Northwind Logistics"));
    f->phoneEdit->setText(QStringLiteral("+36 20 555 0199"));
    f->emailEdit->setText(QStringLiteral("erik.fekete@example.com"));
    f->idCardEdit->setText(QStringLiteral("987654XY"));
    f->idTypeComboBox->setCurrentIndex(f->idTypeComboBox->findData(QStringLiteral("2")));
    f->reasonOfEntryComboBox->setCurrentIndex(1);
    f->addressEdit->setText(QStringLiteral("12 Mill Road, Gyor"));
    f->licensePlateEdit->setText(QStringLiteral("RXT-204"));
}

} // namespace

int main(int argc, char** argv)
{
    // Rendering uses the offscreen platform unless the environment already names one, so no
    // display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setStyleSheet(client::uihelper::clientStyleSheet());
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("build/screens");
    // The program exits with 1 when the output folder cannot be created, with its parents, or when
    // the plug-in reports an empty name.
    if (!QDir().mkpath(folder) || vantor::plugins::PluginInfo::name().isEmpty())
        return 1;
    // The temporary directory holds the settings file and the SQLite database and is removed when
    // main returns.
    QTemporaryDir data;
    if (!data.isValid())
        return 1;
    // The dialog's options from a settings file of its own.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, data.filePath("settings"));
    // These names, together with the path set above, pick the settings file the dialog reads its
    // options from.
    QCoreApplication::setOrganizationName(QStringLiteral("SelvaranScreens"));
    QCoreApplication::setApplicationName(QStringLiteral("card-dialog"));

    Host host;
    // The environment runs on a fresh SQLite file, which CardSeed fills with the sample card data
    // that the lookups below search.
    host.env = vantor::host::HostEnvironment::create(data.filePath("host.sqlite"));
    auto entities = std::static_pointer_cast<common::IEntityService>(host.env->entityService);
    vantor::host::CardSeed::seed(entities);
    // The backend context is handed to UsersAPIService, so methods replaced on it afterwards apply
    // to calls made through users.
    auto backend = std::make_shared<common::BackendContext>();
    auto users = std::make_shared<common::UsersAPIService>(entities, host.env->taskService, backend);
    vantor::plugins::SelvaranPlugin plugin;
    // The get and save handlers of the edit-visitor dialog data are swapped for the plug-in's,
    // registered against plugin. Both are built on the same task service, users service and
    // entities.
    backend->replaceMethod(
        typeid(common::UsersAPIService_GetDataForEditVisitorDialog),
        vexo::any(vantor::plugins::EditVisitorDialogMethods::makeGet(host.env->taskService, users, entities)), plugin);
    backend->replaceMethod(
        typeid(common::UsersAPIService_SaveDataForEditVisitorDialog),
        vexo::any(vantor::plugins::EditVisitorDialogMethods::makeSave(host.env->taskService, users, entities)), plugin);
    // The client injector is built around users only after both replacements, so the dialog's
    // users API reaches the plug-in's methods.
    host.services = common::ClientServicesModule::createInjector(users);
    client::IClientSession::setCurrent(std::make_shared<Session>(true));

    const QDir out(folder);
    // A new guest is preset to the Contractor guest type. If that type is missing, guestTypeId
    // yields 0.
    const QMap<QString, QVariant> newGuest{{client::AbstractPublishCardDialog::guestTypeParam,
                                                 host.guestTypeId(QStringLiteral("Contractor"))}};
    const QMap<QString, QVariant> editAnna{{QStringLiteral("selectedUserId"), host.userId(QStringLiteral("Kertesz"))}};
    // One-letter first and display names and an email that is not an address give validate
    // something to show.
    auto invalid = [](client::SelvaranPublishCardDialog& dialog) {
        auto f = dialog.form();
        f->firstNameEdit->setText(QStringLiteral("E"));
        f->displayNameEdit->setText(QStringLiteral("E"));
        f->emailEdit->setText(QStringLiteral("not an address"));
    };
    // The chain is && so the first failed picture skips the rest. The temporary-card picture
    // passes a userId key, while editing uses selectedUserId.
    bool ok = render(host, Context::NewGuestContext, newGuest, out.filePath("card-dialog-new-guest-en.png"), fillNewGuest)
              && render(host, Context::NewGuestContext, newGuest, out.filePath("card-dialog-new-guest-invalid-en.png"),
                        invalid)
              && render(host, Context::GuestEditContext, editAnna, out.filePath("card-dialog-guest-edit-en.png"))
              && render(host, Context::TemporaryCardContext,
                        {{QStringLiteral("userId"), host.userId(QStringLiteral("Szabo"))}},
                        out.filePath("card-dialog-temporary-card-en.png"));

    // The host refuses a guest without a last name: the reason stays above the rules' message.
    auto refused = [](client::SelvaranPublishCardDialog& dialog) {
        // Only a first name and an id card number are filled before accept is called. Message
        // boxes that are children of the dialog are then closed, so the grab shows the dialog
        // itself.
        auto f = dialog.form();
        f->firstNameEdit->setText(QStringLiteral("Erik"));
        f->idCardEdit->setText(QStringLiteral("987654XY"));
        dialog.accept();
        for (auto box : dialog.findChildren<QMessageBox*>())
            box->close();
    };
    ok = ok && render(host, Context::NewGuestContext, newGuest, out.filePath("card-dialog-save-failed-en.png"), refused);

    // With a session that answers no to every privilege, the edit dialog is pictured read-only.
    // Full rights are restored right after for the Hungarian pictures.
    client::IClientSession::setCurrent(std::make_shared<Session>(false));
    ok = ok && render(host, Context::GuestEditContext, editAnna, out.filePath("card-dialog-read-only-en.png"));
    client::IClientSession::setCurrent(std::make_shared<Session>(true));

    // A missing plug-in translation exits with 1, even though the English pictures were already
    // written.
    QTranslator hungarian;
    if (!hungarian.load(":/selvaran_plugin/hu.qm")) {
        std::fprintf(stderr, "the Hungarian translation is missing from the plug-in\n");
        return 1;
    }
    // The host's own texts first: the plug-in's translation wins where both have one.
    QTranslator hostHungarian;
    if (!hostHungarian.load(vantor::host::HostTranslation::path(QLocale(QLocale::Hungarian)))) {
        std::fprintf(stderr, "the host's Hungarian translation is missing\n");
        return 1;
    }
    app.installTranslator(&hostHungarian);
    app.installTranslator(&hungarian);
    // Qt's own Hungarian texts are optional: if they do not load, they are simply not installed.
    QTranslator qtHungarian;
    if (qtHungarian.load(QStringLiteral("qtbase_hu"), QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtHungarian);
    ok = ok && render(host, Context::NewGuestContext, newGuest, out.filePath("card-dialog-new-guest-hu.png"), fillNewGuest)
         && render(host, Context::GuestEditContext, editAnna, out.filePath("card-dialog-guest-edit-hu.png"));

    // The session is cleared, and background tasks get up to 10000 to finish before the
    // environment and services are destroyed.
    client::IClientSession::setCurrent(nullptr);
    host.env->taskService->waitForIdle(10000);
    return ok ? 0 : 1;
}
