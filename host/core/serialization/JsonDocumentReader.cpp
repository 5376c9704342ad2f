#include "host/core/serialization/JsonDocumentReader.h"

#include <QChar>

#include <algorithm>
#include <string_view>
#include <vector>

namespace vexo {
namespace serialization {

namespace {

// Qt's reader refuses a text whose arrays and objects nest deeper than this.
constexpr int qtNestingLimit = 1024;

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One character of a name as Qt's reader appends it (a pair of surrogates past 0xffff).
void appendCharacter(std::vector<char16_t>& units, uint character)
{
    if (QChar::requiresSurrogates(character)) {
        units.push_back(QChar::highSurrogate(character));
        units.push_back(QChar::lowSurrogate(character));
    } else {
        units.push_back(static_cast<char16_t>(character));
    }
}

bool isContinuation(uchar byte)
{
    return (byte & 0xc0) == 0x80;
}

// The character whose UTF-8 form starts at data[0] (a byte of 0x80 or more), as Qt's
// reader takes it: false for what it refuses (a stray continuation byte, an overlong
// form, a surrogate, past U+10FFFF, a cut sequence).
bool decodeUtf8(const char* data, int available, uint* character, int* length)
{
    const uchar lead = static_cast<uchar>(data[0]);
    uint minimum;
    if (lead < 0xc2)
        return false;
    if (lead < 0xe0) {
        *length = 2;
        minimum = 0x80;
        *character = lead & 0x1f;
    } else if (lead < 0xf0) {
        *length = 3;
        minimum = 0x800;
        *character = lead & 0x0f;
    } else if (lead < 0xf5) {
        *length = 4;
        minimum = 0x10000;
        *character = lead & 0x07;
    } else {
        return false;
    }
    if (available < *length)
        return false;
    for (int i = 1; i < *length; ++i) {
        const uchar byte = static_cast<uchar>(data[i]);
        if (!isContinuation(byte))
            return false;
        *character = (*character << 6) | (byte & 0x3f);
    }
    return *character >= minimum && !QChar::isSurrogate(*character) && *character <= QChar::LastValidCodePoint;
}

// The string whose opening quote is at text[at]; on return at is its closing quote. With
// units, its value is appended decoded as Qt's reader decodes it: the JSON escapes, \u
// with four hex digits, any other escaped byte taken as itself (a signed char), and
// UTF-8. False where the reader stops: the string does not end, a \u is not followed by
// four hex digits, or (in a name) the UTF-8 is not valid.
bool readString(const char* data, int size, int& at, std::vector<char16_t>* units)
{
    for (++at; at < size;) {
        const char c = data[at];
        if (c == '"')
            return true;
        if (c != '\\') {
            if (!units) {
                ++at;
                continue;
            }
            if (static_cast<uchar>(c) < 0x80) {
                const int runStart = at;
                while (at < size && static_cast<uchar>(data[at]) < 0x80 && data[at] != '"' && data[at] != '\\')
                    ++at;
                units->insert(units->end(), data + runStart, data + at);
                continue;
            }
            uint character = 0;
            int length = 0;
            if (!decodeUtf8(data + at, size - at, &character, &length))
                return false;
            appendCharacter(*units, character);
            at += length;
            continue;
        }
        if (++at >= size)
            return false;
        const char escaped = data[at];
        if (escaped == 'u') {
            if (at + 4 >= size)
                return false;
            uint unit = 0;
            for (int i = 1; i <= 4; ++i) {
                const int digit = hexDigit(data[at + i]);
                if (digit < 0)
                    return false;
                unit = unit * 16 + static_cast<uint>(digit);
            }
            if (units)
                appendCharacter(*units, unit);
            at += 4;
        } else if (units) {
            uint character;
            switch (escaped) {
            case 'b': character = '\b'; break;
            case 'f': character = '\f'; break;
            case 'n': character = '\n'; break;
            case 'r': character = '\r'; break;
            case 't': character = '\t'; break;
            // Qt takes any other byte as itself, as a (signed) char.
            default: character = static_cast<uint>(static_cast<int>(static_cast<signed char>(escaped))); break;
            }
            appendCharacter(*units, character);
        }
        ++at;
    }
    return false;
}

// A name of an open object: its decoded units in the arena, and where it begins.
struct Name
{
    quint32 unitsAt;
    quint32 units;
    int offset;
};

// An open array or object: where its names begin among those of the open objects and
// in the arena (an array has none).
struct Level
{
    quint32 firstName;
    quint32 firstUnit;
    bool object;
    bool nameNext;
};

// The names of the open objects, one run per object, in the order the objects opened,
// and their decoded units in one arena; both are cut back when an object closes.
class OpenNames
{
public:
    // Where the first name of names_[first, last) that repeats an earlier one of the
    // same run begins, or -1. Sorts the run by name, then by place.
    int firstRepeat(std::size_t first, std::size_t last)
    {
        if (last - first < 2)
            return -1;
        const auto begin = names_.begin() + static_cast<std::ptrdiff_t>(first);
        const auto end = names_.begin() + static_cast<std::ptrdiff_t>(last);
        std::sort(begin, end, [this](Name const& a, Name const& b) {
            const int order = textOf(a).compare(textOf(b));
            return order != 0 ? order < 0 : a.offset < b.offset;
        });
        int repeat = -1;
        for (auto it = begin + 1; it != end; ++it)
            if (textOf(*(it - 1)) == textOf(*it) && (repeat < 0 || it->offset < repeat))
                repeat = it->offset;
        return repeat;
    }

    // The first repeat within any of the open objects.
    int firstRepeatInOpen(Level const* levels, int depth)
    {
        int repeat = -1;
        for (int i = 0; i < depth; ++i) {
            if (!levels[i].object)
                continue;
            const std::size_t last = i + 1 < depth ? levels[i + 1].firstName : names_.size();
            const int found = firstRepeat(levels[i].firstName, last);
            if (found >= 0 && (repeat < 0 || found < repeat))
                repeat = found;
        }
        return repeat;
    }

    std::size_t count() const { return names_.size(); }
    std::size_t unitCount() const { return units_.size(); }
    std::vector<char16_t>& units() { return units_; }

    void add(std::size_t unitsAt, int offset)
    {
        names_.push_back({static_cast<quint32>(unitsAt), static_cast<quint32>(units_.size() - unitsAt), offset});
    }

    void cutBack(Level const& level)
    {
        names_.resize(level.firstName);
        units_.resize(level.firstUnit);
    }

private:
    std::u16string_view textOf(Name const& name) const
    {
        return std::u16string_view(units_.data() + name.unitsAt, name.units);
    }

    std::vector<Name> names_;
    std::vector<char16_t> units_;
};

} // namespace

QJsonDocument JsonDocumentReader::read(QByteArray const& text, QJsonParseError* error)
{
    const int repeated = repeatedName(text);
    if (repeated < 0)
        return QJsonDocument::fromJson(text, error);
    if (error) {
        error->error = QJsonParseError::IllegalValue;
        error->offset = repeated;
    }
    return QJsonDocument();
}

int JsonDocumentReader::repeatedName(QByteArray const& text)
{
    // A run of names is checked when its object closes. A repeat found there comes
    // before any name read later, so the open objects are checked then too and the scan
    // ends; so it does where it stops, and at the end of the text.
    Level levels[qtNestingLimit];
    int depth = 0;
    OpenNames names;
    const char* const data = text.constData();
    const int size = text.size();
    for (int at = 0; at < size; ++at) {
        switch (data[at]) {
        case '{':
        case '[':
            // Qt's reader stops here (or before): it refuses the text.
            if (depth == qtNestingLimit)
                return names.firstRepeatInOpen(levels, depth);
            levels[depth++] = {static_cast<quint32>(names.count()), static_cast<quint32>(names.unitCount()),
                               data[at] == '{', data[at] == '{'};
            break;
        case '}':
        case ']': {
            if (depth == 0)
                return -1;
            Level const& closed = levels[--depth];
            if (closed.object) {
                const int repeat = names.firstRepeat(closed.firstName, names.count());
                if (repeat >= 0) {
                    const int earlier = names.firstRepeatInOpen(levels, depth);
                    return earlier >= 0 && earlier < repeat ? earlier : repeat;
                }
                names.cutBack(closed);
            }
            break;
        }
        case ',':
            if (depth > 0 && levels[depth - 1].object)
                levels[depth - 1].nameNext = true;
            break;
        case '"': {
            const int start = at;
            const bool isName = depth > 0 && levels[depth - 1].object && levels[depth - 1].nameNext;
            const std::size_t unitsAt = names.unitCount();
            if (!readString(data, size, at, isName ? &names.units() : nullptr)) {
                if (isName)
                    names.units().resize(unitsAt);
                return names.firstRepeatInOpen(levels, depth);
            }
            if (isName) {
                levels[depth - 1].nameNext = false;
                names.add(unitsAt, start);
            }
            break;
        }
        default:
            break;
        }
    }
    return names.firstRepeatInOpen(levels, depth);
}

} // namespace serialization
} // namespace vexo
