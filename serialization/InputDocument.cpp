#include "serialization/InputDocument.h"

namespace vexo {
namespace serialization {

void checkJsonNesting(char const* text, std::size_t size, int limit)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '{':
        case '[':
            if (++depth > limit)
                throw cereal::Exception("JSON nesting deeper than " + std::to_string(limit) + " levels");
            break;
        case '}':
        case ']':
            --depth;
            break;
        default:
            break;
        }
    }
}

std::string InputDocument::checked(std::string text)
{
    checkJsonNesting(text.data(), text.size());
    return text;
}

InputDocument::InputDocument(std::string text)
    : stream_(checked(std::move(text)))
    , archive_(stream_)
{
}

InputDocument::InputDocument(QByteArray const& text)
    : InputDocument(std::string(text.constData(), static_cast<std::size_t>(text.size())))
{
}

} // namespace serialization
} // namespace vexo
