// Host side: the only place that registers polytest::Circle with cereal.
#include "tests/registry/startup/PolyShapes.h"

CEREAL_REGISTER_TYPE(polytest::Circle)
CEREAL_REGISTER_POLYMORPHIC_RELATION(polytest::Shape, polytest::Circle)

namespace polytest {

std::shared_ptr<Shape> makeCircle(int radius)
{
    auto circle = std::make_shared<Circle>();
    circle->radius = radius;
    return circle;
}

const void* hostOutputBindingMap()
{
    return &cereal::detail::StaticObject<
        cereal::detail::OutputBindingMap<cereal::JSONOutputArchive>>::getInstance();
}

} // namespace polytest
