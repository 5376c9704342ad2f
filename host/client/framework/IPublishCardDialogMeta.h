#pragma once

#include "host/client/framework/IDialogBaseMeta.h"

namespace vantor {
namespace common {
namespace details {

// The meta object of the card-publishing dialog interface: no signals of its own.
class IPublishCardDialogMeta : public IDialogBaseMeta
{
    Q_OBJECT

public:
    IPublishCardDialogMeta();
    ~IPublishCardDialogMeta() override;
};

} // namespace details
} // namespace common
} // namespace vantor
