#pragma once

// A JSON text parsed for reading with cereal's JSON input archive. The nesting of the
// text is checked before RapidJSON's recursive parser sees it, so that a hostile text
// of deeply nested arrays fails with a cereal::Exception instead of exhausting the
// stack. Use it wherever a text from outside the process is read.
#include <cereal/archives/json.hpp>

#include <QByteArray>

#include <sstream>
#include <string>

namespace vexo {
namespace serialization {

// The deepest nesting of objects and arrays that a text read from outside may have.
constexpr int kMaxJsonNesting = 512;

// Throws cereal::Exception "JSON nesting deeper than 512 levels" when the text's
// objects and arrays (outside strings) nest deeper than `limit`.
void checkJsonNesting(char const* text, std::size_t size, int limit = kMaxJsonNesting);

class InputDocument
{
public:
    // Parses the UTF-8 text; a text that does not parse, or whose root is neither an
    // object nor an array, fails like cereal's archive does ("... IsObject()").
    explicit InputDocument(std::string text);
    explicit InputDocument(QByteArray const& text);

    InputDocument(InputDocument const&) = delete;
    InputDocument& operator=(InputDocument const&) = delete;

    cereal::JSONInputArchive& archive() { return archive_; }

private:
    static std::string checked(std::string text);

    std::istringstream stream_;
    cereal::JSONInputArchive archive_;
};

} // namespace serialization
} // namespace vexo
