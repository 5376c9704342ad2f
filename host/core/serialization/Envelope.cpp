// cereal before any RapidJSON header, so that RapidJSON's assertions throw.
#include <cereal/archives/json.hpp>

#include "host/core/serialization/Envelope.h"

#include <sstream>
#include <string>

namespace vexo {
namespace serialization {

QString serializeToEnvelope(int code, QString const& message)
{
    std::ostringstream stream;
    {
        cereal::JSONOutputArchive archive(stream);
        archive(cereal::make_nvp("code", code));
        if (code != 0)
            archive(cereal::make_nvp("message", message.toStdString()));
    }
    const std::string text = stream.str();
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

} // namespace serialization
} // namespace vexo
