#pragma once

#include "host/client/framework/IPublishCardDialogMeta.h"
#include "host/client/framework/ITypedDialogBase.h"
#include "host/client/framework/UIFactory.h"

#include <QMap>
#include <QString>
#include <QVariant>

#include <tuple>

namespace vantor {
namespace common {

// The host's card-publishing dialog as the UI factory knows it: its type is the key
// under which the dialog's factory is registered (a plug-in may register its own).
class IPublishCardDialog : public virtual ITypedDialogBase<IPublishCardDialog, details::IPublishCardDialogMeta>
{
public:
    // The situation the dialog is opened in.
    enum PublishContext : int {
        // A temporary card for an existing normal user chosen in the user selector.
        TemporaryCardContext = 0,
        // A guest that the dialog creates.
        NewGuestContext = 1,
        // An existing guest handed in by the opening page ("selectedUserId").
        GuestEditContext = 2,
        // A registered guest chosen in the user selector.
        RegisteredGuestContext = 3,
    };

    ~IPublishCardDialog() override = default;

    virtual PublishContext getContext() const = 0;
};

} // namespace common

namespace client {

// Every card-publishing dialog is opened with its context and the page's arguments.
template <>
struct DialogOpenArguments<common::IPublishCardDialog> {
    using type = std::tuple<common::IPublishCardDialog::PublishContext, QMap<QString, QVariant>>;
};

} // namespace client
} // namespace vantor
