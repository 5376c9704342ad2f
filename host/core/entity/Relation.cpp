/*
 * Stores a relation's own field values in a vector sized once from the field count, and finds
 * fields by name through the subclass's field list; an index or name outside that list reads as an
 * invalid QVariant and writes nothing.
 */
#include "host/core/entity/Relation.h"

namespace vantor {
namespace db {

// Every slot starts as a null QVariant; with no fields the vector is empty, so every index is out
// of range.
Relation::Relation(int fieldCount) : values_(fieldCount) {}

Relation::~Relation() = default;

QVariant Relation::fieldValue(int index) const
{
    return index >= 0 && index < values_.size() ? values_[index] : QVariant();
}

void Relation::setFieldValue(int index, QVariant const& value)
{
    if (index >= 0 && index < values_.size())
        values_[index] = value;
}

QVariant Relation::fieldValue(QString const& name) const
{
    auto const& fields = getFields();
    // Linear, case-sensitive search; the first field with that name wins.
    for (int i = 0; i < int(fields.size()); ++i)
        if (name == QLatin1String(fields[i].name))
            return fieldValue(i);
    return QVariant();
}

bool Relation::setFieldValue(QString const& name, QVariant const& value)
{
    auto const& fields = getFields();
    for (int i = 0; i < int(fields.size()); ++i) {
        if (name == QLatin1String(fields[i].name)) {
            setFieldValue(i, value);
            return true;
        }
    }
    return false;
}

bool Relation::operator==(Relation const& other) const
{
    // The ends are not compared, so two links of one type with equal fields are equal whatever
    // entities they join.
    return getRelationType() == other.getRelationType() && deleted_ == other.deleted_ && values_ == other.values_;
}

} // namespace db
} // namespace vantor
