/*
 * Holds the entity of one model row and two per-row flags, checked and accessed, both starting
 * false. The entity is held by shared pointer, and nothing resets the accessed flag once set.
 */
#pragma once

#include "host/core/entity/Entity.h"

namespace vantor {
namespace client {
namespace core {

// One row of an entity model.
class EntityModelItem
{
public:
    explicit EntityModelItem(db::EntityPtr entity) : entity_(std::move(entity)) {}

    db::EntityPtr const& getEntity() const { return entity_; }
    template <typename T>
    std::shared_ptr<T> getEntity() const
    {
        // The cast is unchecked, so T has to be the entity's real type or one of its bases.
        return std::static_pointer_cast<T>(entity_);
    }

    bool isChecked() const { return checked_; }
    void setChecked(bool checked) { checked_ = checked; }
    bool wasAccessed() const { return accessed_; }
    void setAccessed() { accessed_ = true; }

private:
    db::EntityPtr entity_;
    bool checked_ = false;
    bool accessed_ = false;
};

} // namespace core
} // namespace client
} // namespace vantor
