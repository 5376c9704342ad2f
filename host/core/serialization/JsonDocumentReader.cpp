#include "host/core/serialization/JsonDocumentReader.h"

#include <QChar>

#include <algorithm>
#include <cstring>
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

// Whether the units hold a surrogate that is not part of a pair (Qt's reader keeps what a
// \u escape or an escaped byte past ASCII gives; UTF-8 has no form for it).
bool hasLoneSurrogate(const char16_t* units, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (QChar::isHighSurrogate(units[i]) && i + 1 < count && QChar::isLowSurrogate(units[i + 1]))
            ++i;
        else if (QChar::isSurrogate(units[i]))
            return true;
    }
    return false;
}

// Appends the UTF-8 form of units that hold no lone surrogate.
void appendUtf8(std::vector<char>& bytes, const char16_t* units, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        uint character = units[i];
        if (QChar::isHighSurrogate(units[i])) {
            character = QChar::surrogateToUcs4(units[i], units[i + 1]);
            ++i;
        }
        if (character < 0x80) {
            bytes.push_back(static_cast<char>(character));
        } else if (character < 0x800) {
            bytes.push_back(static_cast<char>(0xc0 | (character >> 6)));
            bytes.push_back(static_cast<char>(0x80 | (character & 0x3f)));
        } else if (character < 0x10000) {
            bytes.push_back(static_cast<char>(0xe0 | (character >> 12)));
            bytes.push_back(static_cast<char>(0x80 | ((character >> 6) & 0x3f)));
            bytes.push_back(static_cast<char>(0x80 | (character & 0x3f)));
        } else {
            bytes.push_back(static_cast<char>(0xf0 | (character >> 18)));
            bytes.push_back(static_cast<char>(0x80 | ((character >> 12) & 0x3f)));
            bytes.push_back(static_cast<char>(0x80 | ((character >> 6) & 0x3f)));
            bytes.push_back(static_cast<char>(0x80 | (character & 0x3f)));
        }
    }
}

// A name of an open object and where it begins (its opening quote), compared as bytes
// with memcmp. A name without escapes is its UTF-8 in the text. A name with escapes is
// decoded as Qt's reader decodes it; if its UTF-16 units hold no lone surrogate, it is
// their UTF-8 in the byte arena (so it equals a name in the text exactly when the two
// decode alike); otherwise it is the units themselves in the unit arena, and equals only
// another such name. Names of the two kinds are ordered by kind first.
struct Name
{
    quint32 at;
    quint32 size : 31; // in bytes, or in units for a name in the unit arena
    quint32 inArena : 1;
    quint32 offset : 31;
    quint32 inUnits : 1;
};

// An open array or object: where its names begin among those of the open objects and
// in the arenas (an array has none).
struct Level
{
    quint32 firstName;
    quint32 firstByte;
    quint32 firstUnit;
    bool object;
    bool nameNext;
};

// The names of the open objects, one run per object, in the order the objects opened,
// and the arenas of the decoded ones; all are cut back when an object closes.
class OpenNames
{
public:
    explicit OpenNames(const char* text) : text_(text) {}

    // Reads the name whose opening quote is at text[at]; on return at is its closing
    // quote. False where Qt's reader stops.
    bool read(int size, int& at)
    {
        const int start = at;
        int end = at + 1;
        // Up to its end or its first escape: the UTF-8 is checked as Qt's reader checks it.
        for (;;) {
            while (end < size && text_[end] != '"' && text_[end] != '\\' && static_cast<uchar>(text_[end]) < 0x80)
                ++end;
            if (end >= size || static_cast<uchar>(text_[end]) < 0x80)
                break;
            uint character = 0;
            int length = 0;
            if (!decodeUtf8(text_ + end, size - end, &character, &length))
                return false;
            end += length;
        }
        if (end >= size)
            return false;
        if (text_[end] == '"') {
            names_.push_back({static_cast<quint32>(start + 1), static_cast<quint32>(end - start - 1), 0,
                              static_cast<quint32>(start), 0});
            at = end;
            return true;
        }
        const std::size_t unitsAt = units_.size();
        if (!readString(text_, size, at, &units_)) {
            units_.resize(unitsAt);
            return false;
        }
        const std::size_t count = units_.size() - unitsAt;
        if (hasLoneSurrogate(units_.data() + unitsAt, count)) {
            names_.push_back(
                {static_cast<quint32>(unitsAt), static_cast<quint32>(count), 1, static_cast<quint32>(start), 1});
            return true;
        }
        const std::size_t bytesAt = bytes_.size();
        appendUtf8(bytes_, units_.data() + unitsAt, count);
        units_.resize(unitsAt);
        names_.push_back({static_cast<quint32>(bytesAt), static_cast<quint32>(bytes_.size() - bytesAt), 1,
                          static_cast<quint32>(start), 0});
        return true;
    }

    // Where the first name of names_[first, last) that repeats an earlier one of the
    // same run begins, or -1. Sorts the run by name, then by place.
    int firstRepeat(std::size_t first, std::size_t last)
    {
        if (last - first < 2)
            return -1;
        const auto begin = names_.begin() + static_cast<std::ptrdiff_t>(first);
        const auto end = names_.begin() + static_cast<std::ptrdiff_t>(last);
        std::sort(begin, end, [this](Name const& a, Name const& b) {
            const int order = compare(a, b);
            return order != 0 ? order < 0 : a.offset < b.offset;
        });
        int repeat = -1;
        for (auto it = begin + 1; it != end; ++it)
            if (compare(*(it - 1), *it) == 0 && (repeat < 0 || static_cast<int>(it->offset) < repeat))
                repeat = static_cast<int>(it->offset);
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

    Level open(bool object) const
    {
        return {static_cast<quint32>(names_.size()), static_cast<quint32>(bytes_.size()),
                static_cast<quint32>(units_.size()), object, object};
    }

    std::size_t count() const { return names_.size(); }

    void cutBack(Level const& level)
    {
        names_.resize(level.firstName);
        bytes_.resize(level.firstByte);
        units_.resize(level.firstUnit);
    }

private:
    const char* bytesOf(Name const& name) const
    {
        if (name.inUnits)
            return reinterpret_cast<const char*>(units_.data() + name.at);
        return name.inArena ? bytes_.data() + name.at : text_ + name.at;
    }

    // A total order in which names compare equal exactly when they decode alike.
    int compare(Name const& a, Name const& b) const
    {
        if (a.inUnits != b.inUnits)
            return a.inUnits ? 1 : -1;
        const std::size_t common = std::min(a.size, b.size) * (a.inUnits ? sizeof(char16_t) : 1);
        const int order = std::memcmp(bytesOf(a), bytesOf(b), common);
        if (order != 0)
            return order;
        return a.size == b.size ? 0 : a.size < b.size ? -1 : 1;
    }

    const char* const text_;
    std::vector<Name> names_;
    std::vector<char> bytes_;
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
    const char* const data = text.constData();
    OpenNames names(data);
    const int size = text.size();
    for (int at = 0; at < size; ++at) {
        switch (data[at]) {
        case '{':
        case '[':
            // Qt's reader stops here (or before): it refuses the text.
            if (depth == qtNestingLimit)
                return names.firstRepeatInOpen(levels, depth);
            levels[depth++] = names.open(data[at] == '{');
            break;
        case '}':
        case ']': {
            if (depth == 0)
                return -1;
            Level const& closed = levels[--depth];
            if (closed.object) {
                const int repeat = names.firstRepeat(closed.firstName, names.count());
                names.cutBack(closed);
                if (repeat >= 0) {
                    const int earlier = names.firstRepeatInOpen(levels, depth);
                    return earlier >= 0 && earlier < repeat ? earlier : repeat;
                }
            }
            break;
        }
        case ',':
            if (depth > 0 && levels[depth - 1].object)
                levels[depth - 1].nameNext = true;
            break;
        case '"': {
            const bool isName = depth > 0 && levels[depth - 1].object && levels[depth - 1].nameNext;
            if (!(isName ? names.read(size, at) : readString(data, size, at, nullptr)))
                return names.firstRepeatInOpen(levels, depth);
            if (isName)
                levels[depth - 1].nameNext = false;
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
