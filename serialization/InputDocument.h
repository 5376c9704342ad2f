#pragma once

// A JSON text parsed for reading with cereal's JSON input archive. Use it wherever a
// text from outside the process is read: the text is checked before RapidJSON's
// parser sees it (prepareJsonText below), so that a hostile text fails with a clear
// cereal::Exception instead of exhausting the stack or reaching the number parser's
// faults.
#include <cereal/archives/json.hpp>

#include <QByteArray>

#include <sstream>
#include <string>

namespace vexo {
namespace serialization {

// The deepest nesting of objects and arrays that a text read from outside may have.
constexpr int kMaxJsonNesting = 512;

// Checks and, where needed, mends a text before RapidJSON parses it:
// - objects and arrays (outside strings) nesting deeper than `limit` fail with
//   cereal::Exception "JSON nesting deeper than <limit> levels";
// - the NaN and Infinity tokens, which are not JSON, fail with cereal::Exception;
// - number tokens: RapidJSON 1.1.0's full-precision conversion reads the forms our
//   writers produce (at most 17 significant digits, a short exponent) exactly, but
//   has undefined behaviour on others (a zero significand with a large exponent,
//   hundreds of digits, huge exponents). Every token outside that safe form is
//   converted here with a correctly rounded routine and replaced by the shortest
//   text of the same double, which RapidJSON reads exactly; a number beyond the
//   largest double fails with cereal::Exception "JSON number out of range: ...".
//   A number followed by anything but white space, ',', ']', '}' or the end fails
//   as a text that does not parse (RapidJSON would convert it before noticing).
// - with `oneValue`, a text that is not exactly one JSON value (two values, a stray
//   comma or bracket at the root) fails as a text that does not parse
//   (cereal::RapidJSONException "... IsObject()").
// Well-formed texts with ordinary numbers are left untouched.
void prepareJsonText(std::string& text, bool oneValue = false, int limit = kMaxJsonNesting);

class InputDocument
{
public:
    // Parses the UTF-8 text; a text that does not parse, or whose root is neither an
    // object nor an array, fails like cereal's archive does ("... IsObject()").
    explicit InputDocument(std::string text);
    explicit InputDocument(QByteArray const& text);

    // Parses `{"<wrapperName>": <text>}`; the text itself must be exactly one JSON
    // value, so that nothing of it can stand beside the wrapped member.
    InputDocument(QByteArray const& text, char const* wrapperName);

    InputDocument(InputDocument const&) = delete;
    InputDocument& operator=(InputDocument const&) = delete;

    cereal::JSONInputArchive& archive() { return archive_; }

private:
    static std::string checked(std::string text);
    static std::string wrapped(QByteArray const& text, char const* wrapperName);

    std::istringstream stream_;
    cereal::JSONInputArchive archive_;
};

} // namespace serialization
} // namespace vexo
