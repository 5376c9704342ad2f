// Where a chunked request body ends, or where it is refused, followed as it arrives: the
// same however the bytes are split; a body taken ends where a stock httplib::Server
// stops reading the same body, and a refused one within what the library would read.
#include "host/net/server/ChunkedBodyScanner.h"
#include "host/net/server/RequestFraming.h"
#include "tests/host/net/server/StockServerReader.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using vantor::server::ChunkedBodyScanner;
using vantor::server::RequestFraming;
using vantor::testing::StockServerReader;
using State = ChunkedBodyScanner::State;
using namespace std::string_literals;

namespace vantor {
namespace server {
void PrintTo(ChunkedBodyScanner::State value, std::ostream* out)
{
    static const char* const names[] = {"More", "Done", "Invalid"};
    *out << names[static_cast<int>(value)];
}
} // namespace server
} // namespace vantor

namespace {

struct Scan {
    State state = State::More;
    std::size_t consumed = 0;
    std::uint64_t dataBytes = 0;
};

// Feeds body in pieces ending at the given offsets (then the rest), as the event loop
// does: each call gets the bytes after those consumed.
Scan scanInPieces(std::string const& body, std::vector<std::size_t> const& cuts)
{
    ChunkedBodyScanner scanner;
    Scan scan;
    std::size_t received = 0;
    std::vector<std::size_t> ends = cuts;
    ends.push_back(body.size());
    for (std::size_t end : ends) {
        received = std::max(received, std::min(end, body.size()));
        if (scanner.state() == State::More && scan.consumed < received)
            scan.consumed += scanner.scan(body.data() + scan.consumed, received - scan.consumed);
    }
    scan.state = scanner.state();
    scan.dataBytes = scanner.dataBytes();
    return scan;
}

struct ChunkCase {
    std::string body;
    State state;
    std::size_t consumed;
    std::uint64_t dataBytes;
    bool ownLimit = false; // a limit of the server's own, which the library lacks
};

constexpr std::size_t maxLine = 64 * 1024;

TEST(ChunkedBodyScannerTest, EndsTheBodyOrRefusesItHoweverTheBytesArrive)
{
    const std::string next = "GET / HTTP/1.1\r\n\r\n";
    const std::string longGarbage(100000, 'x');
    const std::vector<ChunkCase> cases = {
        {"3\r\nabc\r\n0\r\n\r\n" + next, State::Done, 13, 3},
        {"1\r\na\r\n2\r\nbc\r\n0\r\n\r\n" + next, State::Done, 18, 3},
        // Size lines: hex digits in either case, leading zeros, whitespace after them,
        // extensions after a ';' (with whitespace before it).
        {"A;ext=1\r\n0123456789\r\n00\r\n\r\n" + next, State::Done, 27, 10},
        {"3 ;x\r\nabc\r\n0\t;y=\"z\"\r\n\r\n" + next, State::Done, 23, 3},
        {"0003 \r\nabc\r\n0\r\n\r\n", State::Done, 17, 3},
        // Size lines the library's strtoul reads and another reader may read otherwise:
        // "0x", a sign, whitespace before the digits, other bytes after them, a bare LF
        // or a CR that ends no line.
        {"0x3\r\nabc\r\n0\r\n\r\n", State::Invalid, 5, 0},
        {"+3\r\nabc\r\n0\r\n\r\n", State::Invalid, 4, 0},
        {" 3\r\nabc\r\n0\r\n\r\n", State::Invalid, 4, 0},
        {"\t3\r\nabc\r\n0\r\n\r\n", State::Invalid, 4, 0},
        {"\r3\r\nabc\r\n0\r\n\r\n", State::Invalid, 4, 0},
        {"3zz\r\nabc\r\n0\r\n\r\n", State::Invalid, 5, 0},
        {"3 3\r\nabc\r\n0\r\n\r\n", State::Invalid, 5, 0},
        {"3\nabc\r\n0\r\n\r\n", State::Invalid, 2, 0},
        {"3\r\r\nabc\r\n0\r\n\r\n", State::Invalid, 4, 0},
        {"3;a\rb\r\nabc\r\n0\r\n\r\n", State::Invalid, 7, 0},
        {"3\r\nabc\r\n0\n\r\n", State::Invalid, 10, 3},
        // After a chunk's data anything but CRLF (the library would end the body with
        // that line).
        {"3\r\nabcX\r\n0\r\n\r\n", State::Invalid, 7, 3},
        {"2\r\n[]XX0\r\n\r\n", State::Invalid, 6, 2},
        {"3\r\nabc\n0\r\n\r\n", State::Invalid, 7, 3},
        {"3\r\nabc\r\r\n0\r\n\r\n", State::Invalid, 8, 3},
        {"3\r\nabc" + longGarbage + "\n0\r\n\r\n", State::Invalid, 7, 3},
        // Failures for the library too: no number, the largest value, a bad line after
        // the last chunk.
        {"\r\n", State::Invalid, 2, 0},
        {"x\r\nabc", State::Invalid, 3, 0},
        {"3\r\nabc\r\nX\r\n", State::Invalid, 11, 3},
        {"-1\r\nabc", State::Invalid, 4, 0},
        {"ffffffffffffffff\r\nabc", State::Invalid, 18, 0},
        {"10000000000000000\r\nabc", State::Invalid, 19, 0},
        {"0\r\nX: y\r\n\r\n", State::Invalid, 4, 0},
        {"0\r\n\n", State::Invalid, 4, 0},
        {"0\r\n\r\r\n", State::Invalid, 5, 0},
        // Not all here yet.
        {"3\r\nab", State::More, 5, 2},
        {"3\r\nabc\r", State::More, 7, 3},
        {"3\r\nabc\r\n0 ", State::More, 10, 3},
        {"3\r\nabc\r\n0\r\n", State::More, 11, 3},
        {"3\r\nabc\r\n0\r\n\r", State::More, 12, 3},
        // A size line up to the limit, LF included, and one byte more.
        {std::string(maxLine - 3, '0') + "3\r\nabc\r\n0\r\n\r\n", State::Done, maxLine + 10, 3},
        {std::string(maxLine - 2, '0') + "3\r\nabc\r\n0\r\n\r\n", State::Invalid, maxLine + 1, 0, true},
    };
    StockServerReader library(1 << 20);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.body.substr(0, 40));
        const Scan whole = scanInPieces(c.body, {});
        EXPECT_EQ(c.state, whole.state);
        EXPECT_EQ(c.consumed, whole.consumed);
        EXPECT_EQ(c.dataBytes, whole.dataBytes);

        // Byte by byte, and cut once at every offset of the short ones.
        std::vector<std::vector<std::size_t>> splits;
        std::vector<std::size_t> bytes;
        for (std::size_t at = 1; at < c.body.size(); ++at)
            bytes.push_back(at);
        splits.push_back(bytes);
        for (std::size_t at = 1; at < c.body.size() && c.body.size() < 200; ++at)
            splits.push_back({at});
        splits.push_back({c.body.size() / 2, c.body.size() / 2 + 1});
        for (auto const& cuts : splits) {
            const Scan pieces = scanInPieces(c.body, cuts);
            ASSERT_EQ(whole.state, pieces.state) << "cut at " << cuts.front() << ", " << cuts.size() << " cuts";
            ASSERT_EQ(whole.consumed, pieces.consumed) << "cut at " << cuts.front() << ", " << cuts.size() << " cuts";
            ASSERT_EQ(whole.dataBytes, pieces.dataBytes) << "cut at " << cuts.front() << ", " << cuts.size() << " cuts";
        }

        if (c.ownLimit)
            continue;
        const std::string request = "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" + c.body;
        bool malformed = false;
        const std::size_t headBytes = RequestFraming::findHeadEnd(request, 0, malformed);
        EXPECT_EQ("", library.disagreement(request, headBytes, RequestFraming::ofHead(request, headBytes, 1 << 20)));
    }
}

} // namespace
