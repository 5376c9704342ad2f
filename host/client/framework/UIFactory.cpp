/*
 * Finds the factory bound for a dialog interface type and makes the dialog. It runs initialize()
 * before handing the dialog to a callback, and owns the dialog until the callback returns.
 */
#include "host/client/framework/UIFactory.h"

#include <QDialog>

#include <stdexcept>

namespace vantor {
namespace client {

std::unordered_map<std::type_index, UIFactory::DialogFactory> UIFactory::dialogBindings;

common::IDialogBase* UIFactory::createDialog(std::type_index type, vexo::any const& args)
{
    auto binding = dialogBindings.find(type);
    // An entry holding an empty function counts as unbound.
    if (binding == dialogBindings.end() || !binding->second)
        throw std::out_of_range("No dialog is bound for this dialog type.");
    return binding->second(args);
}

bool UIFactory::openDialogBase(std::type_index type, QObject* owner, vexo::any const& args,
                               std::function<void(common::IDialogBase*)> callback)
{
    Q_UNUSED(owner);
    std::unique_ptr<common::IDialogBase> dialog(createDialog(type, args));
    // The unique_ptr deletes the dialog on every return path, including a throwing callback.
    if (!dialog || !dialog->initialize())
        return false;
    if (callback)
        callback(dialog.get());
    return true;
}

} // namespace client
} // namespace vantor
