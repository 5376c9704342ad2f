#include "serialization/EntryPoints.h"

namespace vexo {
namespace serialization {

// 324 decimal places, indented with four spaces for each level.
cereal::JSONOutputArchive::Options archiveOptions()
{
    return cereal::JSONOutputArchive::Options(324, cereal::JSONOutputArchive::Options::IndentChar::space, 4);
}

QString textOf(std::ostringstream const& stream)
{
    const std::string text = stream.str();
    // Decoded as UTF-8, the encoding cereal writes.
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

} // namespace serialization
} // namespace vexo
