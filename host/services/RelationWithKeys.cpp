/*
 * Pairs a shared relation with two integer ids and, optionally, an owned copy of an earlier
 * RelationWithKeys. Copying shares the relation pointer but deep-copies the earlier one, while
 * clone() also duplicates the relation itself through cloneRelation(). Equality compares the ids,
 * the relations and the earlier relations, and qHash mixes only the two ids, so equal objects
 * always hash alike.
 */
#include "host/services/RelationWithKeys.h"

namespace vantor {
namespace common {

RelationWithKeys::RelationWithKeys(std::shared_ptr<db::Relation> relation, int firstId, int secondId)
    : rel(std::move(relation)), fId(firstId), sId(secondId)
{
}

// The nested old relation is copied recursively, so each copy owns its own chain while the current
// relation stays shared.
RelationWithKeys::RelationWithKeys(RelationWithKeys const& other)
    : ICloneable<RelationWithKeys>(), rel(other.rel), fId(other.fId), sId(other.sId),
      oldRel(other.oldRel ? std::make_unique<RelationWithKeys>(*other.oldRel) : nullptr)
{
}

RelationWithKeys& RelationWithKeys::operator=(RelationWithKeys const& other)
{
    if (this != &other) {
        rel = other.rel;
        fId = other.fId;
        sId = other.sId;
        // Assigning a fresh copy replaces any old chain held before; the self check keeps an
        // object from copying itself.
        oldRel = other.oldRel ? std::make_unique<RelationWithKeys>(*other.oldRel) : nullptr;
    }
    return *this;
}

void RelationWithKeys::setOldRelation(RelationWithKeys const& old)
{
    oldRel = std::make_unique<RelationWithKeys>(old);
}

void RelationWithKeys::setOldRelation(std::unique_ptr<RelationWithKeys> old)
{
    oldRel = std::move(old);
}

std::shared_ptr<RelationWithKeys> RelationWithKeys::clone() const
{
    auto copy = std::make_shared<RelationWithKeys>(*this);
    // The copy constructor leaves rel shared, so it is replaced with a relation of its own; a null
    // rel stays null.
    if (rel)
        copy->rel = rel->cloneRelation();
    return copy;
}

bool RelationWithKeys::operator==(RelationWithKeys const& other) const
{
    if (fId != other.fId || sId != other.sId)
        return false;
    if (bool(rel) != bool(other.rel))
        return false;
    // Two null relations count as equal; the check above already rejected one null against one
    // set.
    if (rel && !(*rel == *other.rel))
        return false;
    if (bool(oldRel) != bool(other.oldRel))
        return false;
    return !oldRel || *oldRel == *other.oldRel;
}

uint qHash(RelationWithKeys const& relation, uint seed)
{
    quint32 h = seed;
    // Each id is folded in turn, so (1, 2) and (2, 1) give different hashes; oldRel and the
    // relation are left out.
    for (quint32 k : {static_cast<quint32>(relation.fId), static_cast<quint32>(relation.sId)})
        h ^= k + 0x9e3779b9u + (h << 6) + (h >> 2);
    return h;
}

} // namespace common
} // namespace vantor
