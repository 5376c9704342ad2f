#pragma once

#include "host/client/framework/IUIComponentBase.h"

#include <QString>

namespace vantor {
namespace common {

// The client's software-upgrade page: the installed version and the upgrade state.
class ISoftwareUpgradePage : public virtual IUIComponentBase
{
public:
    ~ISoftwareUpgradePage() override;

    std::type_index getComponentType() const override { return typeid(ISoftwareUpgradePage); }
    // The installed application version the page shows.
    virtual void setApplicationVersion(QString const& version) = 0;
};

} // namespace common
} // namespace vantor
