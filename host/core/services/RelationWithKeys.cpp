/*
 * Pairs a relation's values with the ids of its two entities and an optional chain of earlier
 * states (oldRel), and copies, compares, hashes and writes that chain as JSON. Copies are deep
 * along the chain but share the relation objects, while clone also copies the top relation.
 * Writing and reading count the nesting per thread, so a chain deeper than the limit throws
 * instead of recursing without end.
 */
#include "host/core/services/RelationWithKeys.h"

#include "host/core/entity/EntityJson.h"

#include <cereal/archives/json.hpp>
#include <cereal/types/memory.hpp>
#include <cereal/types/polymorphic.hpp>

#include <cstring>
#include <string>

namespace vantor {
namespace common {

RelationWithKeys::RelationWithKeys(std::shared_ptr<db::Relation> relation, int firstId, int secondId)
    : rel(std::move(relation)), fId(firstId), sId(secondId)
{
}

// The old-state chain is copied node by node, so the copy owns its chain while the relation
// pointer stays shared.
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
        // The whole old-state chain is replaced by a fresh copy of the other's.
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
    // Only the top relation gets its own copy; relations in the old-state chain stay shared with
    // the original.
    if (rel)
        copy->rel = rel->cloneRelation();
    return copy;
}

bool RelationWithKeys::operator==(RelationWithKeys const& other) const
{
    if (fId != other.fId || sId != other.sId)
        return false;
    // Two null relations count as equal; the relations are compared only when both exist, and the
    // chains recursively after them.
    if (bool(rel) != bool(other.rel))
        return false;
    if (rel && !(*rel == *other.rel))
        return false;
    if (bool(oldRel) != bool(other.oldRel))
        return false;
    return !oldRel || *oldRel == *other.oldRel;
}

namespace {

// Counts the relation objects being written or read by this thread, one inside the
// other, and refuses to go deeper than the limit.
thread_local int nestedRelationObjects = 0;

struct NestingGuard {
    NestingGuard()
    {
        // The count holds the objects already open, so kMaxOldRelationDepth + 1 objects may nest:
        // the top one and that many old states.
        if (nestedRelationObjects > RelationWithKeys::kMaxOldRelationDepth)
            throw cereal::Exception("Relation history (\"oldRel\") nested deeper than "
                                    + std::to_string(RelationWithKeys::kMaxOldRelationDepth) + " levels.");
        ++nestedRelationObjects;
    }
    // The destructor undoes the increment even when writing or reading throws, so the thread's
    // next archive starts from the right count.
    ~NestingGuard() { --nestedRelationObjects; }
    NestingGuard(NestingGuard const&) = delete;
    NestingGuard& operator=(NestingGuard const&) = delete;
};

} // namespace

void RelationWithKeys::save(cereal::JSONOutputArchive& archive) const
{
    NestingGuard guard;
    archive(cereal::make_nvp("rel", rel));
    archive(cereal::make_nvp("fId", fId));
    archive(cereal::make_nvp("sId", sId));
    // A relation without history is written with no oldRel member at all.
    if (oldRel)
        archive(cereal::make_nvp("oldRel", *oldRel));
}

void RelationWithKeys::load(cereal::JSONInputArchive& archive)
{
    NestingGuard guard;
    // Members are read by name in any order; reading stops at the first unknown name or when the
    // object has no members left.
    while (char const* memberName = archive.getNodeName()) {
        if (std::strcmp(memberName, "rel") == 0) {
            archive.startNode();
            // The relation is read by db::json::loadRelationFrame inside its own node, between
            // startNode and finishNode.
            rel = db::json::loadRelationFrame(archive);
            archive.finishNode();
        } else if (std::strcmp(memberName, "fId") == 0) {
            archive.loadValue(fId);
        } else if (std::strcmp(memberName, "sId") == 0) {
            archive.loadValue(sId);
        } else if (std::strcmp(memberName, "oldRel") == 0) {
            auto old = std::make_unique<RelationWithKeys>();
            // The nested object is read through load again, so the guard above bounds the
            // recursion.
            archive(*old);
            setOldRelation(std::move(old));
        } else {
            break;
        }
    }
}

uint qHash(RelationWithKeys const& relation, uint seed)
{
    quint32 h = seed;
    // Only fId and then sId are mixed into the seed; the relation values and old states take no
    // part, so unequal objects can share a hash.
    for (quint32 k : {static_cast<quint32>(relation.fId), static_cast<quint32>(relation.sId)})
        h ^= k + 0x9e3779b9u + (h << 6) + (h >> 2);
    return h;
}

} // namespace common
} // namespace vantor
