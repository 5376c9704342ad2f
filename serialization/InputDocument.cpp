#include "serialization/InputDocument.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace vexo {
namespace serialization {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// One number token by JSON's grammar: -? int frac? exp?
struct NumberToken
{
    std::size_t begin = 0;
    std::size_t end = 0; // one past the token (or past what was read of a malformed one)
    bool negative = false;
    std::size_t intBegin = 0, intEnd = 0;
    std::size_t fracBegin = 0, fracEnd = 0;
    bool hasFraction = false;
    bool hasExponent = false;
    bool exponentNegative = false;
    std::size_t expBegin = 0, expEnd = 0;
};

// Reads the token that starts at `i` ('-' or a digit). False for a malformed token,
// which RapidJSON refuses before it converts anything.
bool readNumber(char const* s, std::size_t n, std::size_t i, NumberToken& t)
{
    t.begin = i;
    if (s[i] == '-') {
        t.negative = true;
        ++i;
    }
    t.intBegin = i;
    if (i < n && s[i] == '0') {
        ++i;
    } else if (i < n && isDigit(s[i])) {
        while (i < n && isDigit(s[i]))
            ++i;
    } else {
        t.end = i;
        return false;
    }
    t.intEnd = i;
    if (i < n && s[i] == '.') {
        t.hasFraction = true;
        t.fracBegin = ++i;
        while (i < n && isDigit(s[i]))
            ++i;
        t.fracEnd = i;
        if (t.fracBegin == t.fracEnd) {
            t.end = i;
            return false;
        }
    }
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        t.hasExponent = true;
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            t.exponentNegative = s[i++] == '-';
        t.expBegin = i;
        while (i < n && isDigit(s[i]))
            ++i;
        t.expEnd = i;
        if (t.expBegin == t.expEnd) {
            t.end = i;
            return false;
        }
    }
    t.end = i;
    return true;
}

[[noreturn]] void outOfRange(char const* s, NumberToken const& t)
{
    std::string shown(s + t.begin, std::min<std::size_t>(t.end - t.begin, 40));
    if (t.end - t.begin > 40)
        shown += "...";
    throw cereal::Exception("JSON number out of range: " + shown);
}

// The correctly rounded double of a token, in the shortest text that reads back as
// the same double; zero keeps its sign.
std::string convertedNumber(char const* s, NumberToken const& t, long magnitude)
{
    double value = 0;
    const auto result = std::from_chars(s + t.begin, s + t.end, value);
    if (result.ec == std::errc::result_out_of_range) {
        if (magnitude > 0)
            outOfRange(s, t);
        value = 0; // below the smallest subnormal: rounds to zero
    } else if (result.ec != std::errc() || result.ptr != s + t.end) {
        throw cereal::Exception("JSON number not readable");
    }
    if (std::isinf(value))
        outOfRange(s, t);
    if (value == 0)
        return t.negative ? "-0.0" : "0.0";
    // The smallest subnormal's shortest text lies below the form that passes unchanged;
    // RapidJSON reads this one exactly.
    if (std::fabs(value) == std::numeric_limits<double>::denorm_min())
        return t.negative ? "-5e-324" : "5e-324";
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    return std::string(buffer, written.ptr);
}

// Integers RapidJSON reads exactly: those within the 64-bit ranges.
bool integerFits(char const* s, NumberToken const& t)
{
    const std::size_t digits = t.intEnd - t.intBegin;
    char const* limit = t.negative ? "9223372036854775808" : "18446744073709551615";
    const std::size_t limitDigits = std::strlen(limit);
    if (digits != limitDigits)
        return digits < limitDigits;
    return std::memcmp(s + t.intBegin, limit, digits) <= 0;
}

// Empty when RapidJSON reads the token exactly as it stands; otherwise the text that
// replaces it. Throws for a number beyond the largest double.
std::string replacementOf(char const* s, NumberToken const& t)
{
    if (!t.hasFraction && !t.hasExponent) {
        if (integerFits(s, t))
            return {};
        return convertedNumber(s, t, long(t.intEnd - t.intBegin));
    }

    // The significand's digits: the integer part, then the fraction.
    const std::size_t intDigits = t.intEnd - t.intBegin;
    const std::size_t fracDigits = t.fracEnd - t.fracBegin;
    auto digit = [&](std::size_t k) { return k < intDigits ? s[t.intBegin + k] : s[t.fracBegin + k - intDigits]; };
    const std::size_t total = intDigits + fracDigits;
    std::size_t first = 0;
    while (first < total && digit(first) == '0')
        ++first;

    long exponent = 0;
    std::size_t exponentDigits = 0;
    for (std::size_t k = t.expBegin; k < t.expEnd; ++k) {
        if (exponentDigits > 0 || s[k] != '0')
            ++exponentDigits;
        exponent = std::min(exponent * 10 + (s[k] - '0'), 1000000L);
    }
    if (t.exponentNegative)
        exponent = -exponent;

    if (first == total) {
        // Zero: RapidJSON's exact fast path takes a short fraction without exponent.
        if (!t.hasExponent && fracDigits <= 16)
            return {};
        return t.negative ? "-0.0" : "0.0";
    }

    std::size_t last = total;
    while (digit(last - 1) == '0')
        --last;
    const std::size_t significant = last - first;
    // The value lies in [10^(magnitude-1), 10^magnitude).
    const long magnitude = (first < intDigits ? long(intDigits) : -long(first - intDigits)) + exponent;

    const bool safeForm = significant <= 17 && first <= 8 && total <= 40 && exponentDigits <= 3
                          && magnitude >= -322 && magnitude <= 309;
    if (!safeForm)
        return convertedNumber(s, t, magnitude);
    if (magnitude == 309) {
        // Near the largest double: refuse what rounds beyond it.
        double value = 0;
        const auto result = std::from_chars(s + t.begin, s + t.end, value);
        if (result.ec != std::errc() || std::isinf(value))
            outOfRange(s, t);
    }
    return {};
}

std::size_t skipString(char const* s, std::size_t n, std::size_t i)
{
    while (i < n) {
        if (s[i] == '\\')
            i += 2;
        else if (s[i] == '"')
            return i + 1;
        else
            ++i;
    }
    return n;
}

// A text found not to parse here fails as RapidJSON's failed parse does.
[[noreturn]] void notParsable()
{
    throw cereal::RapidJSONException("rapidjson internal assertion failure: IsObject()");
}

// What JSON allows directly after a number: white space, a separator, a closing
// bracket, or the end of the text.
bool endsNumber(char const* s, std::size_t n, std::size_t i)
{
    if (i >= n)
        return true;
    switch (s[i]) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case ',':
    case ']':
    case '}':
        return true;
    default:
        return false;
    }
}

} // namespace

void prepareJsonText(std::string& text, bool oneValue, int limit)
{
    char const* s = text.data();
    const std::size_t n = text.size();
    std::string mended;
    std::size_t copied = 0;
    int depth = 0;
    int rootValues = 0;
    auto valueStarts = [&] {
        if (depth == 0 && ++rootValues > 1 && oneValue)
            notParsable();
    };

    std::size_t i = 0;
    while (i < n) {
        const char c = s[i];
        switch (c) {
        case '"':
            valueStarts();
            i = skipString(s, n, i + 1);
            break;
        case '{':
        case '[':
            valueStarts();
            if (++depth > limit)
                throw cereal::Exception("JSON nesting deeper than " + std::to_string(limit) + " levels");
            ++i;
            break;
        case '}':
        case ']':
            if (--depth < 0 && oneValue)
                notParsable();
            ++i;
            break;
        case ',':
        case ':':
            if (depth == 0 && oneValue)
                notParsable();
            ++i;
            break;
        case 'N':
        case 'I':
            throw cereal::Exception("NaN and Infinity are not JSON numbers");
        case 't':
        case 'f':
        case 'n':
            valueStarts();
            while (i < n && s[i] >= 'a' && s[i] <= 'z')
                ++i;
            break;
        default:
            if (c == '-' || isDigit(c)) {
                valueStarts();
                NumberToken token;
                if (readNumber(s, n, i, token)) {
                    // RapidJSON converts a number before it finds what follows it
                    // malformed, and a replaced token must not run on into the text
                    // after it ("0.0" + "e400"): such a text fails here.
                    if (!endsNumber(s, n, token.end))
                        notParsable();
                    std::string replacement = replacementOf(s, token);
                    if (!replacement.empty()) {
                        mended.append(text, copied, token.begin - copied);
                        mended += replacement;
                        copied = token.end;
                    }
                }
                i = token.end;
            } else {
                ++i;
            }
            break;
        }
    }
    if (copied > 0) {
        mended.append(text, copied, std::string::npos);
        text.swap(mended);
    }
}

std::string InputDocument::checked(std::string text)
{
    prepareJsonText(text);
    return text;
}

std::string InputDocument::wrapped(QByteArray const& text, char const* wrapperName)
{
    std::string value(text.constData(), static_cast<std::size_t>(text.size()));
    prepareJsonText(value, true);
    return std::string("{ \"") + wrapperName + "\" : " + value + "}";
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

InputDocument::InputDocument(QByteArray const& text, char const* wrapperName)
    : stream_(wrapped(text, wrapperName))
    , archive_(stream_)
{
}

} // namespace serialization
} // namespace vexo
