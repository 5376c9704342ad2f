#include "host/net/server/RequestFraming.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

namespace vantor {
namespace server {

namespace {

bool isSpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}

bool isDigits(std::string const& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct Field {
    std::string name;
    std::string value;
};

// The header fields of a CRLF head as the library takes them: the name is everything
// before the first colon, the value what follows it without the spaces and tabs
// around it.
std::vector<Field> fieldsOf(std::string const& buffer, std::size_t headEnd, std::string& method)
{
    std::vector<Field> fields;
    std::size_t at = 0;
    bool requestLine = true;
    while (at < headEnd) {
        std::size_t lineEnd = buffer.find("\r\n", at);
        if (lineEnd == std::string::npos || lineEnd >= headEnd)
            break;
        if (requestLine) {
            const std::size_t space = buffer.find(' ', at);
            method = buffer.substr(at, std::min(space, lineEnd) - at);
            requestLine = false;
        } else if (lineEnd > at) {
            const char* begin = buffer.data() + at;
            const char* end = buffer.data() + lineEnd;
            while (begin < end && isSpaceOrTab(end[-1]))
                --end;
            const char* colon = static_cast<const char*>(std::memchr(begin, ':', static_cast<std::size_t>(end - begin)));
            if (colon) {
                const char* value = colon + 1;
                while (value < end && isSpaceOrTab(*value))
                    ++value;
                fields.push_back({std::string(begin, colon), std::string(value, end)});
            }
        }
        at = lineEnd + 2;
    }
    return fields;
}

bool named(Field const& field, const char* name)
{
    return strcasecmp(field.name.c_str(), name) == 0;
}

} // namespace

std::size_t RequestFraming::findHeadEnd(std::string const& buffer, std::size_t from, bool& malformed)
{
    // The head ends with its first empty line after the request line. Any other CR
    // could be read as a line end by one reader and not by another: refused.
    for (std::size_t at = from; at < buffer.size(); ++at) {
        const char c = buffer[at];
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

RequestFraming RequestFraming::ofHead(std::string const& buffer, std::size_t headEnd, std::uint64_t maxBodyBytes)
{
    RequestFraming framing;
    std::string method;
    const std::vector<Field> fields = fieldsOf(buffer, headEnd, method);
    const Field* transferEncoding = nullptr;
    std::vector<Field const*> lengths;
    for (auto const& field : fields) {
        if (named(field, "Transfer-Encoding") && !transferEncoding)
            transferEncoding = &field;
        else if (named(field, "Content-Length"))
            lengths.push_back(&field);
        else if (named(field, "Expect") && !framing.expectsContinue)
            framing.expectsContinue = field.value == "100-continue";
    }
    // Only these methods have their bodies read before they are handled; any other
    // request is answered (and closed when it carries a body) without reading one.
    if (method != "POST" && method != "PUT" && method != "PATCH" && method != "DELETE" && method != "PRI") {
        framing.expectsContinue = false;
        return framing;
    }
    if (!lengths.empty()) {
        std::string const& first = lengths.front()->value;
        const bool usable = std::all_of(lengths.begin(), lengths.end(), [&first](Field const* field) {
            return isDigits(field->value) && field->value == first;
        });
        if (!usable || first.size() > 18 || std::stoull(first) > maxBodyBytes) {
            framing.body = Body::Refused;
            framing.expectsContinue = false;
            return framing;
        }
        framing.length = std::stoull(first);
    }
    const bool chunked = transferEncoding && strcasecmp(transferEncoding->value.c_str(), "chunked") == 0;
    if (chunked)
        framing.body = Body::Chunked;
    else if (!lengths.empty())
        framing.body = framing.length > 0 ? Body::Length : Body::None;
    else if (method == "DELETE" && transferEncoding)
        framing.body = Body::Refused;
    else
        framing.body = Body::UntilClose;
    if (framing.body == Body::None || framing.body == Body::Refused)
        framing.expectsContinue = false;
    return framing;
}

} // namespace server
} // namespace vantor
