#pragma once

#include "host/client/framework/IDialogBase.h"
#include "host/client/framework/InjectorHelper.h"
#include "host/core/common/Any.h"

#include <QObject>

#include <functional>
#include <memory>
#include <tuple>
#include <typeindex>
#include <unordered_map>

namespace vantor {
namespace client {

// The open arguments a dialog interface expects: a tuple, empty unless the interface
// says otherwise (a specialisation for the interface).
template <typename I>
struct DialogOpenArguments {
    using type = std::tuple<>;
};

// The client's UI factory: dialogs are made by the type of their dialog interface,
// through the factory bound for that type, and initialised before the caller gets them.
class UIFactory
{
public:
    using DialogFactory = std::function<common::IDialogBase*(vexo::any const&)>;

    // Dialog interface type -> factory. Binding a type again replaces its factory.
    static std::unordered_map<std::type_index, DialogFactory> dialogBindings;

    // Binds the factory of Impl for the dialog interface I; the factory takes the
    // services Deps from the injector helper and the open arguments of I, checked
    // before any service is asked for (a wrong type throws vexo::bad_any_cast).
    template <typename I, typename Impl, typename Unused = void>
    struct DependencyBinder {
        template <typename... Deps>
        static void withDependencies()
        {
            dialogBindings[std::type_index(typeid(I))] = [](vexo::any const& args) -> common::IDialogBase* {
                using Args = typename DialogOpenArguments<I>::type;
                Args values = vexo::any_cast<Args>(args);
                auto helper = InjectorHelper::getInstance({});
                // Braces: the services are asked for in the order listed (function
                // arguments would be evaluated in no fixed order).
                std::tuple<std::shared_ptr<Deps>...> services{helper->inject<Deps>()...};
                return std::apply(
                    [](auto&&... all) -> common::IDialogBase* { return new Impl(std::forward<decltype(all)>(all)...); },
                    std::tuple_cat(std::move(services), std::move(values)));
            };
        }
    };

    // Makes the dialog bound for the type (no initialisation); throws
    // std::out_of_range when nothing is bound, and what the factory throws.
    static common::IDialogBase* createDialog(std::type_index type, vexo::any const& args);

    // Makes and initialises the dialog and hands it to the callback; the dialog is
    // deleted when the callback returns. A dialog that cannot be initialised (it has
    // told the user why) is deleted without calling the callback; false then.
    static bool openDialogBase(std::type_index type, QObject* owner, vexo::any const& args,
                               std::function<void(common::IDialogBase*)> callback);

    template <typename I, typename T, typename... Args>
    static bool openDialog(T* owner, std::function<void(I*)> callback, Args... args)
    {
        return openDialogBase(std::type_index(typeid(I)), owner, vexo::any(std::tuple<Args...>(std::move(args)...)),
                              [callback](common::IDialogBase* dialog) {
                                  if (callback)
                                      callback(dynamic_cast<I*>(dialog));
                              });
    }
};

} // namespace client
} // namespace vantor
