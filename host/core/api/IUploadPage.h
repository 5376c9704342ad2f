#pragma once

namespace vantor {
namespace common {

// The host client's upload page (sending user data to the controllers).
// Its type names the privilege that guards the page.
class IUploadPage
{
public:
    virtual ~IUploadPage() = default;
};

} // namespace common
} // namespace vantor
