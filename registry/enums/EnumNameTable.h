#pragma once

// Name conversions of the shared enumerations: a value travels as the name of
// the value, a flag set as the names of its set bits joined by "|".

#include <experimental/optional>
#include <string>

namespace vexo {
namespace serialization {
namespace details {

// One row of a name table: a value and its name.
struct EnumRow
{
    int value;
    const char* name;
};

// Specialised for every shared enumeration (SharedEnum.h): its rows in table
// order and whether it is a flag set.
template <typename T>
struct EnumTraits;

// The two name functions of an enumeration, over its table.
template <typename T>
class EnumNameTable
{
public:
    // The text of a value: the value's name ("" for a value without one); for a
    // flag set, the names of all rows whose bits are all set, joined by "|".
    static std::string toText(T value)
    {
        const int v = static_cast<int>(value);
        std::string text;
        if (EnumTraits<T>::flags) {
            for (const EnumRow& row : EnumTraits<T>::rows) {
                if ((v & row.value) == row.value) {
                    if (!text.empty())
                        text += '|';
                    text += row.name;
                }
            }
            return text;
        }
        for (const EnumRow& row : EnumTraits<T>::rows) {
            if (row.value == v)
                return row.name;
        }
        return text;
    }

    // The value a text names, or nothing when it names none. Names are compared
    // whole and case-sensitively; the first equal name in table order decides.
    // A flag set always yields a value: the OR of the rows named by the parts of
    // the text split at "|" (unknown parts add nothing; no part at all gives 0).
    static std::experimental::optional<T> fromText(const std::string& text)
    {
        if (EnumTraits<T>::flags) {
            int v = 0;
            std::string::size_type start = 0;
            while (start < text.size()) {
                std::string::size_type end = text.find('|', start);
                if (end == std::string::npos)
                    end = text.size();
                const std::string part = text.substr(start, end - start);
                for (const EnumRow& row : EnumTraits<T>::rows) {
                    if (part == row.name)
                        v |= row.value;
                }
                start = end + 1;
            }
            return static_cast<T>(v);
        }
        for (const EnumRow& row : EnumTraits<T>::rows) {
            if (text == row.name)
                return static_cast<T>(row.value);
        }
        return std::experimental::nullopt;
    }

    // Sets `value` from `text`; a text that names no value leaves it unchanged
    // (a flag set always gets the value read, 0 when no part is a name).
    static void assign(T& value, const std::string& text)
    {
        if (const auto parsed = fromText(text))
            value = *parsed;
    }
};

} // namespace details
} // namespace serialization
} // namespace vexo
