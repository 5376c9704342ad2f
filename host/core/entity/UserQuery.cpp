/*
 * Reads the highest user id straight from the database through the entity service.
 */
#include "host/core/entity/UserQuery.h"

#include "host/core/services/IEntityService.h"

#include <stdexcept>

namespace vantor {
namespace db {

UserQuery::UserQuery(std::shared_ptr<common::IEntityService> entityService) : entityService_(std::move(entityService))
{
    // Checked here so that maxId can use the service without a null test.
    if (!entityService_)
        throw std::invalid_argument("UserQuery needs an entity service.");
}

int UserQuery::maxId()
{
    // COALESCE turns an empty table's NULL into 0.
    const auto rows = entityService_->selectRows(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM \"User\""));
    return rows.isEmpty() ? 0 : rows.first().value(0).toInt();
}

} // namespace db
} // namespace vantor
