#pragma once

namespace vantor {
namespace common {

// The host client's event-list page. Its type names the privilege that guards the
// page (and the editing of HFEs and visitor-reason categories).
class IEventListPage
{
public:
    virtual ~IEventListPage() = default;
};

} // namespace common
} // namespace vantor
