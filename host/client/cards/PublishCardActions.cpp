/*
 * Describes the desktop client's card-publishing actions and opens the publishing dialog for one
 * of them. actions() lists the actions with their requirements. refusal() tells whether the chosen
 * user allows an action, and pageArguments() turns the chosen user into the page arguments for the
 * action's context. open() has the UI factory make the dialog with those arguments and runs it.
 * The install functions register the services the dialog uses, either inside this process or as
 * remote proxies, and uninstall clears the registration.
 */
#include "host/client/cards/PublishCardActions.h"

#include "host/client/remote/RemoteClientServicesModule.h"
#include "host/client/services/ClientServicesModule.h"
#include "host/plugin/ServicePluginBase.h"

#include <QCoreApplication>
#include <QDialog>
#include <QWidget>

namespace vantor {
namespace host {

namespace {

// Every text is translated in the single context "PublishCardActions".
QString tr(const char* text)
{
    return QCoreApplication::translate("PublishCardActions", text);
}

} // namespace

QList<PublishCardActions::Action> PublishCardActions::actions()
{
    // The fields are the context, the text, needsUser and needsGuest. Only the guest edit requires
    // both a user and a guest.
    return {
        {Context::NewGuestContext, tr("Publish card to a new guest"), false, false},
        {Context::RegisteredGuestContext, tr("Publish card to a registered guest"), false, false},
        {Context::GuestEditContext, tr("Edit guest and cards"), true, true},
        {Context::TemporaryCardContext, tr("Temporary card"), false, false},
    };
}

QMap<QString, QVariant> PublishCardActions::pageArguments(Context context, int chosenUserId)
{
    QMap<QString, QVariant> arguments;
    // An id of zero or below means no user is chosen, so every context gets empty arguments.
    if (chosenUserId <= 0)
        return arguments;
    switch (context) {
    case Context::TemporaryCardContext:
        arguments.insert(QStringLiteral("userId"), chosenUserId);
        break;
    case Context::GuestEditContext:
    case Context::RegisteredGuestContext:
        arguments.insert(QStringLiteral("selectedUserId"), chosenUserId);
        break;
    // A new guest gets no argument even when a user is chosen.
    default:
        break;
    }
    return arguments;
}

QString PublishCardActions::refusal(Action const& action, int chosenUserId, bool chosenIsGuest)
{
    // A missing user is checked first. An action that needs both, run with id 0, therefore gets
    // "Choose a guest first." rather than the guest message.
    if (action.needsUser && chosenUserId <= 0)
        return tr("Choose a guest first.");
    if (action.needsGuest && !chosenIsGuest)
        return tr("The chosen user is no guest.");
    return QString();
}

bool PublishCardActions::open(QWidget* owner, Context context, int chosenUserId,
                              std::function<bool(common::IPublishCardDialog*)> show)
{
    // accepted is set only inside the callback. If the callback never runs, or gets a null dialog,
    // open returns false.
    bool accepted = false;
    client::UIFactory::openDialog<common::IPublishCardDialog>(
        owner,
        std::function<void(common::IPublishCardDialog*)>([&](common::IPublishCardDialog* dialog) {
            if (!dialog)
                return;
            if (show) {
                accepted = show(dialog);
                return;
            }
            // Without a custom show, the dialog runs modally, and the result is true only for
            // QDialog::Accepted.
            accepted = dialog->dialog()->exec() == QDialog::Accepted;
        }),
        context, pageArguments(context, chosenUserId));
    return accepted;
}

void PublishCardActions::installInProcess(common::ServicePluginBase& plugin,
                                          std::shared_ptr<common::BackendContext> context,
                                          std::shared_ptr<common::UsersAPIService> usersService)
{
    // The plug-in's replacement methods are registered before the client services module is
    // installed with the users service.
    plugin.registerClientReplacedMethods(std::move(context));
    common::ClientServicesModule::install(std::move(usersService));
}

void PublishCardActions::installRemote(std::shared_ptr<vexo::common::AsyncTaskService> taskService,
                                       std::shared_ptr<common::ServerControlService> serverControlService,
                                       std::shared_ptr<remote::SignalClient> signalClient)
{
    remote::RemoteClientServicesModule::install(std::move(taskService), std::move(serverControlService),
                                                std::move(signalClient));
}

void PublishCardActions::uninstall()
{
    // Registering null for the client is the same call after either installInProcess or
    // installRemote.
    common::ClientServicesModule::registerForClient(nullptr);
}

} // namespace host
} // namespace vantor
