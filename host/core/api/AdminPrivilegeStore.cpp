/*
 * Keeps administrator groups' levels on privileges in a SQLite table created on construction, one
 * row per group and privilege name. Setting level None deletes the row and any other level
 * replaces it. A read takes the highest stored level across a list of groups in one query and
 * treats a missing row as None.
 */
#include "host/core/api/AdminPrivilegeStore.h"

#include "host/core/services/IEntityService.h"

#include <QStringList>

#include <algorithm>
#include <stdexcept>

namespace vantor {
namespace common {

namespace {

// Clamps a stored number into the enum's range: 7 becomes Write and -3 becomes level 0.
db::AdminPrivilegeAccessLevel toLevel(int value)
{
    const int highest = static_cast<int>(db::AdminPrivilegeAccessLevel::Write);
    return static_cast<db::AdminPrivilegeAccessLevel>(std::max(0, std::min(value, highest)));
}

} // namespace

AdminPrivilegeStore::AdminPrivilegeStore(std::shared_ptr<IEntityService> entityService)
    : entityService_(std::move(entityService))
{
    if (!entityService_)
        throw std::invalid_argument("The privilege table needs an entity service.");
    // The primary key on (admin_group_id, privilege) keeps one row for each pair, which the INSERT
    // OR REPLACE in grant relies on to overwrite an earlier level.
    entityService_->selectRows(QStringLiteral("CREATE TABLE IF NOT EXISTS AdminGroupPrivilege ("
                                              "admin_group_id INTEGER NOT NULL, privilege TEXT NOT NULL, "
                                              "access_level INTEGER NOT NULL, PRIMARY KEY (admin_group_id, privilege))"));
}

void AdminPrivilegeStore::grant(int adminGroupId, Privilege const& privilege, db::AdminPrivilegeAccessLevel level)
{
    // No row already reads back as None, so None is stored by deleting rather than by writing a
    // row.
    if (level == db::AdminPrivilegeAccessLevel::None) {
        entityService_->selectRows(
            QStringLiteral("DELETE FROM AdminGroupPrivilege WHERE admin_group_id = ? AND privilege = ?"),
            {adminGroupId, privilege.name()});
        return;
    }
    entityService_->selectRows(QStringLiteral("INSERT OR REPLACE INTO AdminGroupPrivilege "
                                              "(admin_group_id, privilege, access_level) VALUES (?, ?, ?)"),
                               {adminGroupId, privilege.name(), static_cast<int>(level)});
}

db::AdminPrivilegeAccessLevel AdminPrivilegeStore::level(int adminGroupId, Privilege const& privilege) const
{
    return highestLevel({adminGroupId}, privilege);
}

db::AdminPrivilegeAccessLevel AdminPrivilegeStore::highestLevel(QList<int> const& adminGroupIds,
                                                                Privilege const& privilege) const
{
    // An empty list returns before querying, which also avoids building "IN ()".
    if (adminGroupIds.isEmpty())
        return db::AdminPrivilegeAccessLevel::None;
    // One placeholder for each id after the privilege's: for ids 3 and 5 the query ends "IN (?,
    // ?)" with the bound values name, 3, 5.
    QStringList marks;
    QVariantList binds{privilege.name()};
    for (int id : adminGroupIds) {
        marks << QStringLiteral("?");
        binds << id;
    }
    const auto rows = entityService_->selectRows(
        QStringLiteral("SELECT MAX(access_level) FROM AdminGroupPrivilege WHERE privilege = ? AND admin_group_id IN (%1)")
            .arg(marks.join(QStringLiteral(", "))),
        binds);
    // MAX over no matching rows gives one row holding NULL, which comes back here as None, as does
    // an empty result.
    if (rows.isEmpty() || rows.first().isEmpty() || rows.first().first().isNull())
        return db::AdminPrivilegeAccessLevel::None;
    return toLevel(rows.first().first().toInt());
}

} // namespace common
} // namespace vantor
