#pragma once

#include "host/client/framework/IUIComponentBase.h"

#include <QString>

namespace vantor {
namespace common {

// The client's About page.
class IAboutPage : public virtual IUIComponentBase
{
public:
    ~IAboutPage() override;

    std::type_index getComponentType() const override { return typeid(IAboutPage); }
    // The application version the page shows.
    virtual void setApplicationVersion(QString const& version) = 0;
};

} // namespace common
} // namespace vantor
