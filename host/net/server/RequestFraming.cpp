#include "host/net/server/RequestFraming.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <strings.h>
#include <vector>

namespace vantor {
namespace server {

namespace {

// The library's limits of the request line and of each header line, their CRLF
// included: past them it answers 414 or 400 without reading a body.
constexpr std::size_t maxRequestLine = 8192;
constexpr std::size_t maxHeaderLine = 8192;

bool isSpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}

bool isDigits(std::string const& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whole names, ASCII letters in either case (as the library's header map compares).
bool sameName(std::string const& name, const char* wanted)
{
    const std::size_t size = std::strlen(wanted);
    if (name.size() != size)
        return false;
    for (std::size_t at = 0; at < size; ++at) {
        const auto a = static_cast<unsigned char>(name[at]);
        const auto b = static_cast<unsigned char>(wanted[at]);
        if (a != b && !(a < 128 && b < 128 && std::tolower(a) == std::tolower(b)))
            return false;
    }
    return true;
}

// count hex digits of text at `at` (none of them past its end).
bool hexAt(std::string const& text, std::size_t at, std::size_t count, int& value)
{
    if (at + count > text.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0)
            return false;
        value = value * 16 + digit;
    }
    return true;
}

void appendUtf8(std::string& out, int code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0xD800 || (code >= 0xE000 && code < 0x10000)) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    // A surrogate (D800 to DFFF) gives nothing; four hex digits reach no further.
}

// A header value as the library keeps it: "%XX" and "%uXXXX" (as UTF-8) decoded, a
// '%' without hex digits after it kept.
std::string decoded(std::string const& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        int code = 0;
        if (text[at] == '%' && at + 1 < text.size() && text[at + 1] == 'u' && hexAt(text, at + 2, 4, code)) {
            appendUtf8(out, code);
            at += 5;
        } else if (text[at] == '%' && at + 1 < text.size() && text[at + 1] != 'u' && hexAt(text, at + 1, 2, code)) {
            out += static_cast<char>(code);
            at += 2;
        } else {
            out += text[at];
        }
    }
    return out;
}

// The parts of [begin, end) between separators, without the spaces and tabs around
// them; empty parts are skipped.
std::vector<std::string> partsOf(const char* begin, const char* end, char separator)
{
    std::vector<std::string> parts;
    while (begin < end) {
        const char* stop = std::find(begin, end, separator);
        const char* first = begin;
        const char* last = stop;
        while (first < last && isSpaceOrTab(*first))
            ++first;
        while (last > first && isSpaceOrTab(last[-1]))
            --last;
        if (first < last)
            parts.emplace_back(first, last);
        begin = stop == end ? end : stop + 1;
    }
    return parts;
}

// The method of a request line the library takes (its CRLF included); empty when it
// refuses the line (and reads no body).
std::string methodOf(const char* line, std::size_t size)
{
    if (size > maxRequestLine || std::memchr(line, '\0', size))
        return std::string();
    const std::vector<std::string> parts = partsOf(line, line + size - 2, ' ');
    static const char* const methods[] = {"GET",     "HEAD",    "POST",  "PUT",   "DELETE",
                                          "CONNECT", "OPTIONS", "TRACE", "PATCH", "PRI"};
    if (parts.size() != 3 || std::none_of(std::begin(methods), std::end(methods),
                                          [&parts](const char* method) { return parts[0] == method; }))
        return std::string();
    if (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0")
        return std::string();
    // A target with more than one query part before its fragment is refused.
    const std::string target = parts[1].substr(0, parts[1].find('#'));
    if (partsOf(target.data(), target.data() + target.size(), '?').size() > 2)
        return std::string();
    return parts[0];
}

struct Field {
    std::string name;
    std::string value;
};

// The method and header fields of a CRLF head as the library takes them: the name is
// everything before the first colon, the value what follows it without the spaces and
// tabs around it, decoded; a line without a colon or with an empty value is no field.
// false: the library refuses the head before it reads a body (no method).
bool readHead(std::string const& buffer, std::size_t headEnd, std::string& method, std::vector<Field>& fields)
{
    std::size_t at = 0;
    bool requestLine = true;
    while (at < headEnd) {
        const std::size_t lineEnd = buffer.find("\r\n", at);
        if (lineEnd == std::string::npos || lineEnd >= headEnd)
            break;
        const char* begin = buffer.data() + at;
        const char* end = buffer.data() + lineEnd;
        const std::size_t lineSize = lineEnd + 2 - at;
        at = lineEnd + 2;
        if (requestLine) {
            method = methodOf(begin, lineSize);
            if (method.empty())
                return false;
            requestLine = false;
            continue;
        }
        if (begin == end)
            break;
        if (lineSize > maxHeaderLine)
            return false;
        while (begin < end && isSpaceOrTab(end[-1]))
            --end;
        const char* colon = static_cast<const char*>(std::memchr(begin, ':', static_cast<std::size_t>(end - begin)));
        if (!colon)
            continue;
        const char* value = colon + 1;
        while (value < end && isSpaceOrTab(*value))
            ++value;
        if (value == end)
            continue;
        fields.push_back({std::string(begin, colon), decoded(std::string(value, end))});
    }
    return !requestLine;
}

bool holdsNul(std::vector<Field> const& fields)
{
    return std::any_of(fields.begin(), fields.end(), [](Field const& field) {
        return field.name.find('\0') != std::string::npos || field.value.find('\0') != std::string::npos;
    });
}

} // namespace

std::size_t RequestFraming::findHeadEnd(std::string const& buffer, std::size_t from, bool& malformed)
{
    // The head ends with its first empty line after the request line. Any other CR
    // could be read as a line end by one reader and not by another, and a line that
    // starts with whitespace as a field of its own or as the one before it continued:
    // refused.
    for (std::size_t at = from; at < buffer.size(); ++at) {
        const char c = buffer[at];
        if (isSpaceOrTab(c) && at > 0 && buffer[at - 1] == '\n') {
            malformed = true;
            return 0;
        }
        if (c == '\r') {
            if (at + 1 == buffer.size())
                return 0;
            if (buffer[at + 1] != '\n') {
                malformed = true;
                return 0;
            }
        } else if (c == '\n') {
            std::size_t before = at;
            if (before > 0 && buffer[before - 1] == '\r')
                --before;
            if (before > 0 && buffer[before - 1] == '\n')
                return at + 1;
        }
    }
    return 0;
}

std::size_t RequestFraming::resumePoint(std::string const& buffer)
{
    // A line end is judged with the bytes before it, a CR with the byte after it.
    return !buffer.empty() && buffer.back() == '\r' ? buffer.size() - 1 : buffer.size();
}

std::size_t RequestFraming::normaliseHead(std::string& buffer, std::size_t headEnd)
{
    std::size_t bare = 0;
    for (std::size_t at = 0; at < headEnd; ++at)
        bare += buffer[at] == '\n' && (at == 0 || buffer[at - 1] != '\r') ? 1 : 0;
    if (bare == 0)
        return headEnd;
    std::string head;
    head.reserve(headEnd + bare);
    for (std::size_t at = 0; at < headEnd; ++at) {
        if (buffer[at] == '\n' && (at == 0 || buffer[at - 1] != '\r'))
            head += '\r';
        head += buffer[at];
    }
    // Only the head: what follows it (a body) stays byte for byte.
    buffer.replace(0, headEnd, head);
    return head.size();
}

RequestFraming::Length RequestFraming::contentLength(std::vector<std::string> const& values,
                                                     std::uint64_t maxBodyBytes, std::uint64_t* length)
{
    if (values.empty())
        return Length::Absent;
    std::string const& first = values.front();
    if (!std::all_of(values.begin(), values.end(),
                     [&first](std::string const& value) { return isDigits(value) && value == first; }))
        return Length::Unusable;
    if (first.size() > 18 || std::stoull(first) > maxBodyBytes)
        return Length::TooLarge;
    *length = std::stoull(first);
    return Length::Usable;
}

RequestFraming::Coding RequestFraming::transferCoding(std::vector<std::string> const& values)
{
    // What the library reads as chunked: its first field, when it is the only one.
    if (values.size() == 1 && strcasecmp(values.front().c_str(), "chunked") == 0)
        return Coding::Chunked;
    // Fields of one name are one list.
    std::vector<std::string> codings;
    for (auto const& value : values) {
        const std::vector<std::string> parts = partsOf(value.data(), value.data() + value.size(), ',');
        codings.insert(codings.end(), parts.begin(), parts.end());
    }
    bool chunkedSeen = false;
    bool other = false;
    for (auto const& coding : codings) {
        // Anything after chunked: the body's end cannot be told.
        if (chunkedSeen)
            return Coding::NotLast;
        if (sameName(coding, "chunked"))
            chunkedSeen = true;
        else
            other = true;
    }
    // Chunked alone, written as a list the library does not read as chunked.
    return other ? Coding::Unknown : Coding::NotLast;
}

bool RequestFraming::identityCoding(std::vector<std::string> const& values)
{
    // Each field names no coding but identity. Empty list elements name nothing (a
    // recipient ignores them), so a field of commas and whitespace alone names no coding;
    // the library decodes no such body either.
    for (auto const& value : values) {
        const std::vector<std::string> codings = partsOf(value.data(), value.data() + value.size(), ',');
        if (!std::all_of(codings.begin(), codings.end(),
                         [](std::string const& coding) { return sameName(coding, "identity"); }))
            return false;
    }
    return true;
}

bool RequestFraming::spaceBeforeColon(std::string const& name)
{
    return !name.empty() && isSpaceOrTab(name.back());
}

RequestFraming RequestFraming::ofHead(std::string const& buffer, std::size_t headEnd, std::uint64_t maxBodyBytes)
{
    RequestFraming framing;
    std::string method;
    std::vector<Field> fields;
    // A request line or header line the library refuses: answered without a body.
    if (!readHead(buffer, headEnd, method, fields))
        return framing;
    // Only these methods have their bodies read before they are handled; any other
    // request is answered (and closed when it carries a body) without reading one.
    if (method != "POST" && method != "PUT" && method != "PATCH" && method != "DELETE" && method != "PRI")
        return framing;
    // Every Transfer-Encoding and Content-Encoding field counts; the first Expect field,
    // as for the library.
    std::vector<std::string> transferCodings;
    std::vector<std::string> contentCodings;
    const Field* expect = nullptr;
    std::vector<std::string> lengths;
    for (auto const& field : fields) {
        if (sameName(field.name, "Transfer-Encoding"))
            transferCodings.push_back(field.value);
        else if (sameName(field.name, "Content-Encoding"))
            contentCodings.push_back(field.value);
        else if (sameName(field.name, "Content-Length"))
            lengths.push_back(field.value);
        else if (sameName(field.name, "Expect") && !expect)
            expect = &field;
    }
    const bool transferEncoding = !transferCodings.empty();
    // The handler refuses before it reads: a NUL byte in a field, whitespace before a
    // field's colon, a transfer coding other than chunked alone, a content coding other
    // than identity, an unusable length, a DELETE with a transfer coding and no length.
    if (holdsNul(fields) ||
        std::any_of(fields.begin(), fields.end(), [](Field const& field) { return spaceBeforeColon(field.name); }) ||
        (transferEncoding && transferCoding(transferCodings) != Coding::Chunked) || !identityCoding(contentCodings)) {
        framing.body = Body::Refused;
        return framing;
    }
    const Length length = contentLength(lengths, maxBodyBytes, &framing.length);
    if (length == Length::Unusable || length == Length::TooLarge) {
        framing.body = Body::Refused;
        return framing;
    }
    if (method == "DELETE" && lengths.empty()) {
        // The library reads no body of a DELETE without a length.
        framing.body = transferEncoding ? Body::Refused : Body::None;
        return framing;
    }
    if (transferEncoding)
        framing.body = Body::Chunked;
    else if (!lengths.empty())
        framing.body = framing.length > 0 ? Body::Length : Body::None;
    else
        framing.body = Body::UntilClose;
    framing.expectsContinue = framing.body != Body::None && expect && expect->value == "100-continue";
    return framing;
}

} // namespace server
} // namespace vantor
