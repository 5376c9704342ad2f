#pragma once

namespace vantor {
namespace common {

// How an entity query is answered: 0 may be served from the entities already loaded,
// 1 asks the database. Both hand out the one loaded instance of each entity.
enum class EntityQueryMethod : int { Cache = 0, Database = 1 };

// Typed query arguments of the host's query classes.
struct Integer {
    Integer(int v = 0) : value(v) {}
    int value;
};

struct Limit {
    Limit(int v = 0) : value(v) {}
    int value;
};

struct Boolean {
    Boolean(bool v = false) : value(v) {}
    bool value;
};

} // namespace common
} // namespace vantor
