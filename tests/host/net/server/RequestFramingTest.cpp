// Where a request's head ends and how much body the server's event loop reads before a
// request thread hands the request to the HTTP library: each framing is also checked
// against a stock httplib::Server reading the same bytes, so that the library finds
// the whole request in memory and never a byte of the next one.
#include "fuzz/ServerReaders.h"
#include "host/net/server/RequestFraming.h"
#include "tests/host/net/server/StockServerReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

using vantor::server::RequestFraming;
using vantor::testing::StockServerReader;
using Body = RequestFraming::Body;
using namespace std::string_literals;

namespace vantor {
namespace server {
void PrintTo(RequestFraming::Body value, std::ostream* out)
{
    static const char* const names[] = {"None", "Length", "Chunked", "UntilClose", "Refused"};
    *out << names[static_cast<int>(value)];
}
} // namespace server
} // namespace vantor

namespace {

constexpr std::uint64_t maxBody = 1000;

struct HeadCase {
    std::string input;
    std::size_t end; // 0: no head end (yet)
    bool malformed;
};

// The head end found in pieces of `piece` bytes, resuming where each search stopped.
std::size_t headEndInPieces(std::string const& input, std::size_t piece, bool& malformed)
{
    std::string buffer;
    std::size_t searched = 0;
    for (std::size_t at = 0; at < input.size(); at += piece) {
        buffer.append(input, at, piece);
        const std::size_t end = RequestFraming::findHeadEnd(buffer, searched, malformed);
        if (end > 0 || malformed)
            return end;
        searched = RequestFraming::resumePoint(buffer);
    }
    return 0;
}

TEST(RequestFramingTest, FindsTheHeadEndWholeAndInPieces)
{
    const std::vector<HeadCase> cases = {
        {"GET / HTTP/1.1\r\nHost: a\r\n\r\nbody", 27, false},
        {"GET / HTTP/1.1\nHost: a\n\nbody", 24, false},
        {"GET / HTTP/1.1\r\nHost: a\n\r\nbody", 26, false},
        {"GET / HTTP/1.1\nHost: a\r\n\nbody", 25, false},
        {"\n\n", 2, false},
        {"GET / HTTP/1.1\r\nHost: a\r\n", 0, false},
        // A CR at the end waits for the byte after it.
        {"GET / HTTP/1.1\r\n\r", 0, false},
        {"GET / HTTP/1.1\r\nHost: a\rb\r\n\r\n", 0, true},
        {"GET / HTTP/1.1\r\n\r\r\n", 0, true},
        {"GET / HTTP/1.1\r\r\n\r\n", 0, true},
        // Past the head a CR is the body's business.
        {"GET / HTTP/1.1\r\n\r\na\rb", 18, false},
        // A line that starts with whitespace after the request line: a folded field, or
        // a field another reader may take as one of its own.
        {"GET / HTTP/1.1\r\n Transfer-Encoding: chunked\r\n\r\n", 0, true},
        {"GET / HTTP/1.1\r\nX-A: b\r\n\tc\r\n\r\n", 0, true},
        {"GET / HTTP/1.1\nX-A: b\n c\n\n", 0, true},
        {"GET / HTTP/1.1\r\nX-A: b\r\n \r\n\r\n", 0, true},
        // Whitespace before the request line, and at the start of the body, is no fold.
        {" GET / HTTP/1.1\r\n\r\n", 19, false},
        {"GET / HTTP/1.1\r\n\r\n body", 18, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.input);
        bool malformed = false;
        EXPECT_EQ(c.end, RequestFraming::findHeadEnd(c.input, 0, malformed));
        EXPECT_EQ(c.malformed, malformed);
        for (std::size_t piece : {1, 2, 3, 7}) {
            SCOPED_TRACE(piece);
            bool pieceMalformed = false;
            EXPECT_EQ(c.end, headEndInPieces(c.input, piece, pieceMalformed));
            EXPECT_EQ(c.malformed, pieceMalformed);
        }
    }
}

TEST(RequestFramingTest, NormalisingGivesBareLineEndsACrAndLeavesTheBodyAlone)
{
    const std::string body = "a\nb\r\n\0c\r"s;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", "GET / HTTP/1.1\r\nHost: a\r\n\r\n"},
        {"GET / HTTP/1.1\nHost: a\n\n", "GET / HTTP/1.1\r\nHost: a\r\n\r\n"},
        {"GET / HTTP/1.1\r\nHost: a\n\r\n", "GET / HTTP/1.1\r\nHost: a\r\n\r\n"},
        {"\n\n", "\r\n\r\n"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.first);
        std::string buffer = c.first + body;
        bool malformed = false;
        const std::size_t end = RequestFraming::findHeadEnd(buffer, 0, malformed);
        ASSERT_EQ(c.first.size(), end);
        EXPECT_EQ(c.second.size(), RequestFraming::normaliseHead(buffer, end));
        EXPECT_EQ(c.second + body, buffer);
        EXPECT_EQ(c.second.size(), RequestFraming::findHeadEnd(buffer, 0, malformed));
    }
}

struct FramingCase {
    std::string request;
    Body body;
    std::uint64_t length;
    bool expectsContinue;
};

std::string post(std::string const& fields, std::string const& body = "abcdef")
{
    return "POST /x HTTP/1.1\r\nHost: a\r\n" + fields + "\r\n" + body;
}

const std::string chunks = "3\r\nabc\r\n0\r\n\r\n";

TEST(RequestFramingTest, ReadsTheBodyAsTheLibraryDoes)
{
    const std::vector<FramingCase> cases = {
        {post("Content-Length: 3\r\n"), Body::Length, 3, false},
        {post("Content-Length: 0\r\n"), Body::None, 0, false},
        {post("Content-Length: 1000\r\n"), Body::Length, 1000, false},
        // Bytes past the body are the next request's; a body not all here is awaited.
        {post("Transfer-Encoding: chunked\r\n", chunks + "GET / HTTP/1.1\r\n\r\n"), Body::Chunked, 0, false},
        {post("Transfer-Encoding: chunked\r\n", "3\r\nab"), Body::Chunked, 0, false},
        {post(""), Body::UntilClose, 0, false},
        {"PUT /x HTTP/1.1\r\n\r\nabc", Body::UntilClose, 0, false},
        {"PATCH /x HTTP/1.1\r\nContent-Length: 2\r\n\r\nabc", Body::Length, 2, false},
        {"PRI /x HTTP/1.1\r\nContent-Length: 2\r\n\r\nabc", Body::Length, 2, false},
        // Chunked: exactly that coding, in one Transfer-Encoding field (the one the
        // library reads; a length beside it is ignored).
        {post("Transfer-Encoding: chunked\r\n", chunks), Body::Chunked, 0, false},
        {post("transfer-encoding: CHUNKED\r\n", chunks), Body::Chunked, 0, false},
        {post("Transfer-Encoding: \tChunked \r\n", chunks), Body::Chunked, 0, false},
        {post("Transfer-Encoding: chunked\r\nContent-Length: 3\r\n", chunks), Body::Chunked, 3, false},
        // Any other coding is refused at once (501 for a coding the server does not know,
        // 400 for chunked before another coding or not alone), also beside a length; so
        // is a field name with whitespace before its colon.
        {post("Transfer-Encoding: gzip, chunked\r\n", chunks), Body::Refused, 0, false},
        {post("Transfer-Encoding: chunked, identity\r\n", chunks), Body::Refused, 0, false},
        {post("Transfer-Encoding: chunked, chunked\r\n", chunks), Body::Refused, 0, false},
        {post("Transfer-Encoding: chunked,\r\n", chunks), Body::Refused, 0, false},
        {post("Transfer-Encoding: chunked;q=1\r\n", chunks), Body::Refused, 0, false},
        {post("Transfer-Encoding: identity\r\nContent-Length: 3\r\n"), Body::Refused, 0, false},
        {post("Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n", chunks), Body::Refused, 0, false},
        // Its fields are one list: chunked and another field is refused, whatever the
        // library makes of the first.
        {post("Transfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n", chunks), Body::Refused, 0, false},
        {post("Transfer-Encoding: chunked\r\ntransfer-encoding: identity\r\n", chunks), Body::Refused, 0, false},
        {post("Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", chunks), Body::Refused, 0, false},
        {post("Transfer-Encoding: chunked\r\nX-A: b\r\nTransfer-Encoding: %63hunked\r\n", chunks), Body::Refused, 0,
         false},
        // A content coding other than identity is refused before the body (nothing is
        // decoded); identity alone, in any letter case, in every field, is read.
        {post("Content-Encoding: gzip\r\nContent-Length: 3\r\n"), Body::Refused, 0, false},
        {post("Content-Encoding: deflate\r\nTransfer-Encoding: chunked\r\n", chunks), Body::Refused, 0, false},
        {post("Content-Encoding: br\r\nContent-Length: 3\r\n"), Body::Refused, 0, false},
        {post("Content-Encoding: x-unknown\r\n"), Body::Refused, 0, false},
        {post("Content-Encoding: gzip, identity\r\nContent-Length: 3\r\n"), Body::Refused, 0, false},
        {post("Content-Encoding: identity\r\nContent-Encoding: gzip\r\nContent-Length: 3\r\n"), Body::Refused, 0,
         false},
        {post("Content-Encoding: %67zip\r\nContent-Length: 3\r\n"), Body::Refused, 0, false},
        // Empty list elements name nothing: a field of them names no coding (a decoded
        // space included), and beside a coding they change nothing.
        {post("Content-Encoding: %20\r\nContent-Length: 3\r\n"), Body::Length, 3, false},
        {post("Content-Encoding: ,\r\nContent-Length: 3\r\n"), Body::Length, 3, false},
        {post("Content-Encoding: , ,\t,\r\nContent-Encoding: identity,\r\nContent-Length: 3\r\n"), Body::Length,
         3, false},
        {post("Content-Encoding: ,\r\nContent-Encoding: , gzip\r\nContent-Length: 3\r\n"), Body::Refused, 0, false},
        {post("Content-Encoding: identity\r\nContent-Length: 3\r\n"), Body::Length, 3, false},
        {post("content-encoding: IDENTITY , identity\r\nContent-Encoding: Identity\r\nContent-Length: 3\r\n"),
         Body::Length, 3, false},
        {post("Content-Encoding:\r\nContent-Length: 3\r\n"), Body::Length, 3, false},
        {post("Transfer-Encoding : chunked\r\n", chunks), Body::Refused, 0, false},
        {post("Content-Length : 2\r\n"), Body::Refused, 0, false},
        {post("Content-Length\t: 2\r\nContent-Length: 2\r\n"), Body::Refused, 0, false},
        {post("X-A : b\r\nContent-Length: 3\r\n"), Body::Refused, 0, false},
        {"DELETE /x HTTP/1.1\r\nX-A : b\r\n\r\n", Body::Refused, 0, false},
        // Whitespace before the colon of a field the library drops (an empty value).
        {post("X-A :\r\nContent-Length: 3\r\n"), Body::Length, 3, false},
        // A field with an empty value is none; values are percent-decoded (a surrogate
        // gives nothing).
        {post("Transfer-Encoding: \t\r\nTransfer-Encoding: chunked\r\n", chunks), Body::Chunked, 0, false},
        {post("Content-Length:\r\n"), Body::UntilClose, 0, false},
        {post("Transfer-Encoding: %63hunked\r\n", chunks), Body::Chunked, 0, false},
        {post("Content-Length: %33\r\n"), Body::Length, 3, false},
        {post("Content-Length: 3\r\nContent-Length: %u0033\r\n"), Body::Length, 3, false},
        {post("Content-Length: 3%uD800\r\n"), Body::Length, 3, false},
        {post("Content-Length: 3%\r\n"), Body::Refused, 0, false},
        // Lengths the handler refuses before reading.
        {post("Content-Length: 3, 3\r\n"), Body::Refused, 0, false},
        {post("Content-Length: 3\r\nContent-Length: 4\r\n"), Body::Refused, 0, false},
        {post("Content-Length: 3\r\nContent-Length: 03\r\n"), Body::Refused, 0, false},
        {post("Content-Length: +3\r\n"), Body::Refused, 0, false},
        {post("Content-Length: 1001\r\n"), Body::Refused, 0, false},
        {post("Content-Length: 0000000000000000003\r\n"), Body::Refused, 0, false},
        {post("Content-Length: 99999999999999999999999\r\n"), Body::Refused, 0, false},
        {post("Transfer-Encoding: chunked\r\nContent-Length: x\r\n", chunks), Body::Refused, 0, false},
        // A NUL byte in a field, raw or decoded.
        {post("X-A: b\0c\r\nContent-Length: 3\r\n"s), Body::Refused, 0, false},
        {post("Transfer-Encoding\0x: chunked\r\n"s, chunks), Body::Refused, 0, false},
        {post("Content-Length: 3%00\r\n"), Body::Refused, 0, false},
        {post("Location: %00\r\nContent-Length: 3\r\n"), Body::Refused, 0, false},
        // The library reads no body of a DELETE without a length.
        {"DELETE /x HTTP/1.1\r\nHost: a\r\n\r\n", Body::None, 0, false},
        {"DELETE /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks, Body::Refused, 0, false},
        {"DELETE /x HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\nabc", Body::Refused, 0, false},
        {"DELETE /x HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", Body::Length, 3, false},
        {"DELETE /x HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks, Body::Chunked, 3,
         false},
        // Other methods have no body read.
        {"GET /x HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", Body::None, 0, false},
        {"OPTIONS /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks, Body::None, 0, false},
        {"HEAD /x HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", Body::None, 0, false},
        {"GET /x HTTP/1.1\r\nContent-Encoding: gzip\r\nContent-Length: 3\r\n\r\nabc", Body::None, 0, false},
        // HTTP/1.0 reads a chunked body as HTTP/1.1 does.
        {"POST /x HTTP/1.0\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks,
         Body::Chunked, 0, false},
        // The request line as the library splits it; one it refuses has no body read.
        {" POST /x HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", Body::Length, 3, false},
        {"\tPOST  /x  HTTP/1.1 \r\nContent-Length: 3\r\n\r\nabc", Body::Length, 3, false},
        {"POST ?a?b HTTP/1.0\r\nContent-Length: 3\r\n\r\nabc", Body::Length, 3, false},
        {"POST /x HTTP/1.2\r\nContent-Length: 3\r\n\r\nabc", Body::None, 0, false},
        {"post /x HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", Body::None, 0, false},
        {"POST\t/x HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", Body::None, 0, false},
        {"POST /a?b?c HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", Body::None, 0, false},
        {"POST /a#?b?c HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", Body::Length, 3, false},
        {"POST /a?b?c# HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", Body::None, 0, false},
        {"POST /x HTTP/1.1 x\r\nContent-Length: 3\r\n\r\nabc", Body::None, 0, false},
        {"POST /x HTTP/1.1\0\r\nContent-Length: 3\r\n\r\nabc"s, Body::None, 0, false},
        {"POST /x\nContent-Length: 3\n\nabc", Body::None, 0, false},
        // Lines up to the library's limits (8192 bytes with their CRLF).
        {"POST /" + std::string(8175, 'a') + " HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", Body::Length, 3, false},
        {"POST /" + std::string(8176, 'a') + " HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", Body::None, 0, false},
        {post("X: " + std::string(8187, 'v') + "\r\nContent-Length: 3\r\n"), Body::Length, 3, false},
        {post("X: " + std::string(8188, 'v') + "\r\nContent-Length: 3\r\n"), Body::None, 0, false},
        // The interim answer: the first Expect field, for a body that is read.
        {post("Expect: 100-continue\r\nContent-Length: 3\r\n"), Body::Length, 3, true},
        {post("Expect: 100-continue\r\n"), Body::UntilClose, 0, true},
        {post("Expect: 100-continue\r\nTransfer-Encoding: chunked\r\n", chunks), Body::Chunked, 0, true},
        {post("Expect: 100-%63ontinue\r\nContent-Length: 3\r\n"), Body::Length, 3, true},
        {post("Expect: 100-Continue\r\nContent-Length: 3\r\n"), Body::Length, 3, false},
        {post("Expect: x\r\nExpect: 100-continue\r\nContent-Length: 3\r\n"), Body::Length, 3, false},
        {post("Expect: 100-continue\r\nContent-Length: 0\r\n"), Body::None, 0, false},
        {post("Expect: 100-continue\r\nContent-Length: 1001\r\n"), Body::Refused, 0, false},
        {"GET /x HTTP/1.1\r\nExpect: 100-continue\r\n\r\n", Body::None, 0, false},
    };
    StockServerReader library(maxBody);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.request.substr(0, 120));
        std::string buffer = c.request;
        bool malformed = false;
        const std::size_t end = RequestFraming::findHeadEnd(buffer, 0, malformed);
        ASSERT_GT(end, 0u);
        const std::size_t headBytes = RequestFraming::normaliseHead(buffer, end);
        const RequestFraming framing = RequestFraming::ofHead(buffer, headBytes, maxBody);
        EXPECT_EQ(c.body, framing.body);
        EXPECT_EQ(c.length, framing.length);
        EXPECT_EQ(c.expectsContinue, framing.expectsContinue);
        EXPECT_EQ("", library.disagreement(buffer, headBytes, framing));
    }
}

// The rule by which the handler answers a refused transfer coding: 400 (NotLast) when
// the body's end cannot be told, 501 (Unknown) for a coding the server does not know.
TEST(RequestFramingTest, JudgesTransferCodingsAsTheHandlerAnswersThem)
{
    using Coding = RequestFraming::Coding;
    using Values = std::vector<std::string>;
    const std::vector<std::pair<Values, Coding>> cases = {
        {{"chunked"}, Coding::Chunked},
        {{"CHUNKED"}, Coding::Chunked},
        {{"gzip, chunked"}, Coding::Unknown},
        {{"gzip"}, Coding::Unknown},
        {{"identity"}, Coding::Unknown},
        {{"chunked;q=1"}, Coding::Unknown},
        {{"x-custom ,\tchunked"}, Coding::Unknown},
        {{"chunked, identity"}, Coding::NotLast},
        {{"chunked, gzip"}, Coding::NotLast},
        {{"gzip, chunked, gzip"}, Coding::NotLast},
        {{"chunked, chunked"}, Coding::NotLast},
        {{"chunked,"}, Coding::NotLast},
        {{", chunked"}, Coding::NotLast},
        // Several fields are one list.
        {{"gzip", "chunked"}, Coding::Unknown},
        {{"chunked", "gzip"}, Coding::NotLast},
        {{"chunked", "identity"}, Coding::NotLast},
        {{"chunked", "chunked"}, Coding::NotLast},
        {{"gzip", "x-custom"}, Coding::Unknown},
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.second, RequestFraming::transferCoding(c.first)) << ::testing::PrintToString(c.first);
}

// The inputs the fuzz target serverreaders once stopped at, read again the same way.
TEST(RequestFramingTest, FuzzFindingsReadAsTheLibraryReadsThem)
{
    const char* source = std::getenv("SELVARAN_SOURCE_DIR");
    ASSERT_NE(nullptr, source);
    const std::filesystem::path folder = std::filesystem::path(source) / "tests/regressions/server/serverreaders";
    bool any = false;
    for (auto const& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string input{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        EXPECT_EQ("", vantor::server::fuzz::readRequest(input)) << entry.path();
        any = true;
    }
    EXPECT_TRUE(any) << folder;
}

} // namespace
