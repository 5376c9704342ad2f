#pragma once

#include "host/core/db/EntityType.h"
#include "host/core/entity/EntityField.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

namespace vantor {
namespace db {
class Entity;
}
namespace common {

// The host's predicate operators used by the plug-in.
enum class PredicateOperator : int {
    Equal = 5,
    GreaterThan = 7,
    InList = 15, // the value is a QVariantList
};

class ConstantPredicate
{
public:
    static const ConstantPredicate All;
    static const ConstantPredicate None;

    QVariant getSqlConstValue() const { return QVariant(value_); }

private:
    explicit ConstantPredicate(bool value) : value_(value) {}
    bool value_;
};

// A condition on one field of an entity type, or a constant (true: all, false: none).
// Field names come from the entity classes only and values are bound, never spliced
// into SQL text.
class Predicate
{
public:
    Predicate() = default; // all
    Predicate(bool constant);
    Predicate(ConstantPredicate const& constant);
    Predicate(PredicateOperator op, db::EntityField const& field, QVariant value);
    Predicate(int op, db::EntityField const& field, QVariant value);
    virtual ~Predicate();

    bool isConstant() const { return constant_; }
    bool constantValue() const { return constantValue_; }
    int getOperator() const { return op_; }
    db::EntityField const& getField() const { return field_; }
    QVariant const& getValue() const { return value_; }

    // The SQL condition for a query on the given entity type; bound values are appended
    // to binds. Throws std::invalid_argument for an operator the host does not know, a
    // field of another entity type or a list operator without a list.
    QString toSqlCondition(db::EntityType queriedType, QVariantList& binds) const;

    // The same condition tested on an entity held in memory (an entity manager's
    // queries). Throws std::invalid_argument where toSqlCondition would.
    bool matches(db::Entity const& entity) const;

    // A value as the database stores it (date-times as ISO text, booleans as 0 and 1).
    static QVariant toStorage(QVariant const& value);

private:
    bool constant_ = true;
    bool constantValue_ = true;
    int op_ = 0;
    db::EntityField field_{db::EntityType::Invalid, -1, "Id"};
    QVariant value_;
};

// A predicate typed by the entity class it selects.
template <typename E>
class SubjectPredicate : public Predicate
{
public:
    using Predicate::Predicate;
    SubjectPredicate(Predicate const& predicate) : Predicate(predicate) {}
    ~SubjectPredicate() override = default;
};

} // namespace common
} // namespace vantor
