#pragma once

#include <memory>

namespace vantor {
namespace common {
class IEntityService;
}
namespace host {

// Sample data of the card-publishing dialog for a demo or test database: card types,
// free cards, guest types with ticket rules (one retired), visitor companies,
// departments and visitor-reason categories (each only when the database has none of
// that kind), guests with types, rules, remaining entries, companies, cards, a vehicle
// and a reason, and two workers holding cards (for temporary cards).
class CardSeed
{
public:
    // Returns false, and seeds nothing, when the database already has guest types.
    static bool seed(std::shared_ptr<common::IEntityService> const& entities);
};

} // namespace host
} // namespace vantor
