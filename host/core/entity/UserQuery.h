#pragma once

#include <memory>

namespace vantor {
namespace common {
class IEntityService;
}

namespace db {

class UserQuery
{
public:
    explicit UserQuery(std::shared_ptr<common::IEntityService> entityService);

    // The highest user id; 0 when there is no user.
    int maxId();

private:
    std::shared_ptr<common::IEntityService> entityService_;
};

} // namespace db
} // namespace vantor
