#pragma once

namespace vantor {
namespace common {

// The host client's card-publishing page.
// Its type names the privilege that guards the page.
class IPublishCardsPage
{
public:
    virtual ~IPublishCardsPage() = default;
};

} // namespace common
} // namespace vantor
