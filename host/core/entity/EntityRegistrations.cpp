// Every entity and relation class of the host in cereal's process-wide polymorphic
// registry, under "vantor::db::<class>", with its cast from the abstract base, so
// that shared pointers to Entity and Relation are written in cereal's polymorphic
// frame. (Change sets are read back by the frame readers of EntityJson.h, which use
// the same names.)
#include <cereal/archives/json.hpp>
#include <cereal/types/memory.hpp>
#include <cereal/types/polymorphic.hpp>

#include "host/core/entity/Entities.h"
#include "host/core/entity/EntityJson.h"

#define VANTOR_REGISTER_ENTITY_CLASS(Class)                                                        \
    CEREAL_REGISTER_TYPE_WITH_NAME(vantor::db::Class, "vantor::db::" #Class)                       \
    CEREAL_REGISTER_POLYMORPHIC_RELATION(vantor::db::Entity, vantor::db::Class)
#define VANTOR_REGISTER_RELATION_CLASS(Class)                                                      \
    CEREAL_REGISTER_TYPE_WITH_NAME(vantor::db::Class, "vantor::db::" #Class)                       \
    CEREAL_REGISTER_POLYMORPHIC_RELATION(vantor::db::Relation, vantor::db::Class)

VANTOR_ENTITY_CLASSES(VANTOR_REGISTER_ENTITY_CLASS)
VANTOR_RELATION_CLASSES(VANTOR_REGISTER_RELATION_CLASS)
