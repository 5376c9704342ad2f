#pragma once

#include "host/client/framework/IPublishCardDialog.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QWidget;

namespace vexo {
namespace common {
class AsyncTaskService;
}
} // namespace vexo

namespace vantor {
namespace common {
class BackendContext;
class ServerControlService;
class ServicePluginBase;
class UsersAPIService;
} // namespace common
namespace remote {
class SignalClient;
}
namespace host {

// The desktop client's "Publish card" actions: each opens the card-publishing dialog
// (whichever the UI factory has for IPublishCardDialog: the host's or a plug-in's) in
// one of its four contexts, with the page arguments the context reads.
class PublishCardActions
{
public:
    using Context = common::IPublishCardDialog::PublishContext;

    struct Action {
        Context context;
        QString text;
        // The action needs a chosen user (a guest for the guest edit).
        bool needsUser;
        bool needsGuest;
    };

    // The four actions, in the order a tool bar shows them (texts translated in the
    // context "PublishCardActions").
    static QList<Action> actions();

    // The page arguments of a context for the user chosen on the page (0: none):
    // "userId" for a temporary card, "selectedUserId" for a guest edit and a
    // registered guest; nothing for a new guest.
    static QMap<QString, QVariant> pageArguments(Context context, int chosenUserId);

    // Why the action cannot run for the chosen user (empty: it can).
    static QString refusal(Action const& action, int chosenUserId, bool chosenIsGuest);

    // Opens the dialog and runs show on it (by default: exec); returns whether the
    // dialog was made and accepted. Errors of making it reach the caller.
    static bool open(QWidget* owner, Context context, int chosenUserId,
                     std::function<bool(common::IPublishCardDialog*)> show = nullptr);

    // In a client that runs the host's services in its own process: the plug-in's
    // replacements of the users service's methods (so the dialog's save stores the
    // visitor reason) and the five services the dialog is given, registered for the
    // client's injector helper. Throws what the registration throws.
    static void installInProcess(common::ServicePluginBase& plugin, std::shared_ptr<common::BackendContext> context,
                                 std::shared_ptr<common::UsersAPIService> usersService);
    // In a client of the host's server: the five services as remote proxies of the
    // server's (where the plug-in's replacements of the users methods run), registered
    // for the client's injector helper.
    static void installRemote(std::shared_ptr<vexo::common::AsyncTaskService> taskService,
                              std::shared_ptr<common::ServerControlService> serverControlService,
                              std::shared_ptr<remote::SignalClient> signalClient);
    // Takes the five services back (the client ends).
    static void uninstall();
};

} // namespace host
} // namespace vantor
