#pragma once

namespace vantor {
namespace common {

// The host client's guest-settings page (guest types, ticket rules).
// Its type names the privilege that guards the page.
class IGuestSettingsPage
{
public:
    virtual ~IGuestSettingsPage() = default;
};

} // namespace common
} // namespace vantor
