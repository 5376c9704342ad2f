#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantor {
namespace server {

// What the server's event loop reads of a request before a request thread takes it:
// where its head ends, and how much body follows, read as the HTTP library will read
// it (so that the whole request is in memory when the library parses it).
class RequestFraming
{
public:
    enum class Body {
        None,       // nothing to read before the request is handled
        Length,     // exactly length bytes
        Chunked,    // chunked transfer coding, up to its last chunk
        UntilClose, // everything until the peer ends its side
        Refused     // a body the handler refuses before reading it (a length over the
                    // limit, an unusable length, a NUL byte in a field, whitespace
                    // before a field's colon, a transfer coding other than chunked, a
                    // content coding other than identity, a DELETE with a transfer
                    // coding and no length): handled at once
    };

    Body body = Body::None;
    std::uint64_t length = 0;
    // "Expect: 100-continue": the client waits for an interim answer before the body.
    bool expectsContinue = false;

    // A request's Content-Length from the values of its Content-Length fields (as the
    // library keeps them), the rule both the server's handler and the framing use:
    // usable when every value is digits and all are equal (then *length), too large
    // past maxBodyBytes (or 19 digits and more).
    enum class Length { Absent, Usable, Unusable, TooLarge };
    static Length contentLength(std::vector<std::string> const& values, std::uint64_t maxBodyBytes,
                                std::uint64_t* length);

    // A request's transfer coding from the values of all its Transfer-Encoding fields
    // (as the library keeps them), read as one list, the rule both the server's handler
    // and the framing use: Chunked for one field "chunked" alone (in any letter case,
    // the one form the library reads as chunked); NotLast (refused with 400) when
    // chunked comes before another coding or the list is otherwise not chunked alone
    // (chunked twice, empty elements, two fields); Unknown (refused with 501) when it
    // names a coding other than chunked, chunked coming last if at all.
    enum class Coding { Chunked, NotLast, Unknown };
    static Coding transferCoding(std::vector<std::string> const& values);
    // Whether the values of all a request's Content-Encoding fields (as the library
    // keeps them) name no coding but identity (in any letter case): true without such
    // fields, and for fields whose list elements are all empty. Anything else is refused with 415 before the body is read, so that the
    // library never decodes a body.
    static bool identityCoding(std::vector<std::string> const& values);
    // A field name the library kept with whitespace before its colon (refused with 400:
    // another reader could take it for the field without the whitespace).
    static bool spaceBeforeColon(std::string const& name);

    // The end of the head in buffer (just past its empty line) searched from `from`
    // (where the previous search stopped); 0 while there is none. Lines end with LF,
    // with or without a CR before it. A CR that ends no line, and a line after the
    // first that starts with a space or a tab (a folded field, which no reader here
    // unfolds), set malformed: the head could be read one way here and another way
    // elsewhere. A CR at the very end is judged once the byte after it has arrived.
    static std::size_t findHeadEnd(std::string const& buffer, std::size_t from, bool& malformed);
    // Where the next findHeadEnd continues after a search of the whole buffer.
    static std::size_t resumePoint(std::string const& buffer);
    // Gives the head's bare LF line ends a CR (the bytes after headEnd stay as they
    // are); returns the head's new length.
    static std::size_t normaliseHead(std::string& buffer, std::size_t headEnd);
    // The body that follows the CRLF head [0, headEnd) of buffer, with the head read
    // as the library reads it (request line, field names and decoded values); a
    // length over maxBodyBytes is Refused. None also for a head the library refuses
    // itself before any body (a request line it cannot take, a line over its limits)
    // and for a DELETE without a length (the library reads no body of it).
    static RequestFraming ofHead(std::string const& buffer, std::size_t headEnd, std::uint64_t maxBodyBytes);
};

} // namespace server
} // namespace vantor
