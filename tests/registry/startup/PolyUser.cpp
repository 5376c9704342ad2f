// Plug-in side, built like the plug-in and loaded with dlopen(RTLD_LOCAL): writes
// and reads shapes through a base pointer, registering nothing itself.
#include "tests/registry/startup/PolyShapes.h"

#include <sstream>

#define POLY_USER_API extern "C"

POLY_USER_API void polyUserWrite(const std::shared_ptr<polytest::Shape>* shape, std::string* json)
{
    std::ostringstream os;
    {
        cereal::JSONOutputArchive archive(os);
        archive(cereal::make_nvp("shape", *shape));
    }
    *json = os.str();
}

POLY_USER_API void polyUserRead(const std::string* json, std::shared_ptr<polytest::Shape>* shape)
{
    std::istringstream is(*json);
    cereal::JSONInputArchive archive(is);
    archive(cereal::make_nvp("shape", *shape));
}

POLY_USER_API const void* polyUserOutputBindingMap()
{
    return &cereal::detail::StaticObject<
        cereal::detail::OutputBindingMap<cereal::JSONOutputArchive>>::getInstance();
}
