/*
 * A predicate is either a constant or an operator applied to one field and a value. toSqlCondition
 * renders it as SQL text with the values appended to a bind list. matches evaluates the same
 * condition on an entity held in memory. Both sides convert values through toStorage, so they
 * compare what the database stores.
 */
#include "host/core/entity/Predicate.h"

#include "host/core/entity/Entity.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <stdexcept>

namespace vantor {
namespace common {

const ConstantPredicate ConstantPredicate::All(true);
const ConstantPredicate ConstantPredicate::None(false);

// The bool sets only the constant value; constant_ is always true here.
Predicate::Predicate(bool constant) : constant_(true), constantValue_(constant) {}

Predicate::Predicate(ConstantPredicate const& constant)
    : constant_(true), constantValue_(constant.getSqlConstValue().toBool())
{
}

Predicate::Predicate(PredicateOperator op, db::EntityField const& field, QVariant value)
    : Predicate(static_cast<int>(op), field, std::move(value))
{
}

Predicate::Predicate(int op, db::EntityField const& field, QVariant value)
    : constant_(false), constantValue_(false), op_(op), field_(field), value_(std::move(value))
{
}

Predicate::~Predicate() = default;

QVariant Predicate::toStorage(QVariant const& value)
{
    // For example, true becomes 1, and a date-time becomes ISO text with milliseconds, the form
    // the database holds.
    switch (value.userType()) {
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODateWithMs);
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    default:
        return value;
    }
}

QString Predicate::toSqlCondition(db::EntityType queriedType, QVariantList& binds) const
{
    // "1" or "0" stand as a whole WHERE condition that keeps every row or none.
    if (constant_)
        return constantValue_ ? QStringLiteral("1") : QStringLiteral("0");
    // A negative index means the id, which is accepted for any entity type.
    const bool isId = field_.index < 0;
    if (!isId && field_.entityType != queriedType)
        throw std::invalid_argument(QStringLiteral("The field %1 does not belong to the entity type %2.")
                                        .arg(QLatin1String(field_.name), db::toString(queriedType))
                                        .toStdString());
    const QString column = isId ? QStringLiteral("id") : QStringLiteral("\"%1\"").arg(QLatin1String(field_.name));
    switch (static_cast<PredicateOperator>(op_)) {
    case PredicateOperator::Equal:
        // A null value becomes IS NULL, because "= NULL" would match no row.
        if (!value_.isValid() || value_.isNull())
            return column + QStringLiteral(" IS NULL");
        binds << toStorage(value_);
        return column + QStringLiteral(" = ?");
    case PredicateOperator::GreaterThan:
        binds << toStorage(value_);
        return column + QStringLiteral(" > ?");
    case PredicateOperator::InList: {
        // A string value is refused as well.
        if (!value_.canConvert<QVariantList>() || value_.userType() == QMetaType::QString)
            throw std::invalid_argument("The list operator needs a list value.");
        QJsonArray array;
        for (auto const& item : value_.toList())
            array.append(QJsonValue::fromVariant(toStorage(item)));
        // One bound JSON array, however long the list.
        binds << QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
        // For the list {3, 4}, the bind is "[3,4]" and json_each returns its items as rows.
        return column + QStringLiteral(" IN (SELECT value FROM json_each(?))");
    }
    }
    // Reached for an operator value outside the three handled.
    throw std::invalid_argument(QStringLiteral("Unknown predicate operator %1.").arg(op_).toStdString());
}

bool Predicate::matches(db::Entity const& entity) const
{
    if (constant_)
        return constantValue_;
    const bool isId = field_.index < 0;
    if (!isId && field_.entityType != entity.getEntityType())
        throw std::invalid_argument(QStringLiteral("The field %1 does not belong to the entity type %2.")
                                        .arg(QLatin1String(field_.name), db::toString(entity.getEntityType()))
                                        .toStdString());
    const QVariant actual = isId ? QVariant(entity.getId()) : entity.fieldValue(field_.index);
    // Compared as the database would compare the stored values.
    auto same = [](QVariant const& a, QVariant const& b) {
        // A null on either side is never equal, as with SQL comparison.
        if (!a.isValid() || a.isNull() || !b.isValid() || b.isNull())
            return false;
        return toStorage(a) == toStorage(b);
    };
    switch (static_cast<PredicateOperator>(op_)) {
    case PredicateOperator::Equal:
        // Equality with null matches an unset field, like IS NULL.
        if (!value_.isValid() || value_.isNull())
            return !actual.isValid() || actual.isNull();
        return same(actual, value_);
    case PredicateOperator::GreaterThan: {
        if (!actual.isValid() || actual.isNull())
            return false;
        const QVariant a = toStorage(actual), b = toStorage(value_);
        // If either side is text after conversion, the values compare as strings, which orders ISO
        // date-times correctly. Otherwise they compare as numbers, so 5 > 3.0 holds.
        if (a.userType() == QMetaType::QString || b.userType() == QMetaType::QString)
            return a.toString() > b.toString();
        return a.toDouble() > b.toDouble();
    }
    case PredicateOperator::InList:
        if (!value_.canConvert<QVariantList>() || value_.userType() == QMetaType::QString)
            throw std::invalid_argument("The list operator needs a list value.");
        for (auto const& item : value_.toList())
            if (same(actual, item))
                return true;
        return false;
    }
    throw std::invalid_argument(QStringLiteral("Unknown predicate operator %1.").arg(op_).toStdString());
}

} // namespace common
} // namespace vantor
