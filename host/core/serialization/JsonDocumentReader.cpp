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

// A name of an open object and where it begins (its opening quote). A name of plain
// ASCII without escapes is its bytes in the text (narrow); any other is decoded into the
// arena (wide). Either compares by its UTF-16 units.
struct Name
{
    quint32 at;
    quint32 size : 31;
    quint32 wide : 1;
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
// and the arena of the wide ones; both are cut back when an object closes.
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
        while (end < size && text_[end] != '"' && text_[end] != '\\' && static_cast<uchar>(text_[end]) < 0x80)
            ++end;
        if (end < size && text_[end] == '"') {
            names_.push_back({static_cast<quint32>(start + 1), static_cast<quint32>(end - start - 1), 0, start});
            at = end;
            return true;
        }
        const std::size_t unitsAt = units_.size();
        if (!readString(text_, size, at, &units_)) {
            units_.resize(unitsAt);
            return false;
        }
        names_.push_back({static_cast<quint32>(unitsAt), static_cast<quint32>(units_.size() - unitsAt), 1, start});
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
            if (compare(*(it - 1), *it) == 0 && (repeat < 0 || it->offset < repeat))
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

    void cutBack(Level const& level)
    {
        names_.resize(level.firstName);
        units_.resize(level.firstUnit);
    }

private:
    char16_t unit(Name const& name, quint32 i) const
    {
        return name.wide ? units_[name.at + i] : static_cast<char16_t>(text_[name.at + i]);
    }

    int compare(Name const& a, Name const& b) const
    {
        const quint32 common = std::min(a.size, b.size);
        if (!a.wide && !b.wide) {
            const int order = std::memcmp(text_ + a.at, text_ + b.at, common);
            if (order != 0)
                return order;
        } else {
            for (quint32 i = 0; i < common; ++i) {
                const char16_t x = unit(a, i);
                const char16_t y = unit(b, i);
                if (x != y)
                    return x < y ? -1 : 1;
            }
        }
        return a.size == b.size ? 0 : a.size < b.size ? -1 : 1;
    }

    const char* const text_;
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
