/*
 * Checks the host server's request readers for results that depend on how bytes arrive.
 * readRequest finds the head's end in the whole input and again in pieces sized by Pieces and held
 * in an InputBuffer, and both must agree. It normalises and frames the head, and scans a chunked
 * body at once, in pieces and across blocks, expecting the same Scan each time. Finally it
 * compares the framing with a stock library server. A non-empty returned string names the first
 * disagreement.
 */
#include "fuzz/ServerReaders.h"

#include "host/net/server/ChunkedBodyScanner.h"
#include "host/net/server/InputBuffer.h"
#include "host/net/server/RequestFraming.h"
#include "tests/host/net/server/StockServerReader.h"

#include <algorithm>
#include <cstdint>

namespace vantor {
namespace server {
namespace fuzz {

namespace {

// The one body limit used for the framing and for the stock reader, so their verdicts compare.
constexpr std::uint64_t maxBodyBytes = 4096;

// Piece sizes drawn from the input itself (so that a finding replays alike): mostly
// small, now and then large.
class Pieces
{
public:
    // Mixes every input byte into the state, so the same input always draws the same piece sizes.
    explicit Pieces(std::string const& input)
    {
        for (unsigned char c : input)
            state_ = (state_ ^ c) * 1099511628211ull;
    }
    std::size_t next()
    {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        const std::size_t draw = static_cast<std::size_t>(state_ >> 33);
        // Example: a draw of 16 is a multiple of 8 and gives a 17-byte piece; a draw of 13 gives 1
        // + 13 % 5 = 4. Sizes stay between 1 and 512.
        return draw % 8 == 0 ? 1 + draw % 512 : 1 + draw % 5;
    }

private:
    std::uint64_t state_ = 14695981039346656037ull;
};

// Where a scan stopped; two scans of one body must match in all three fields.
struct Scan {
    ChunkedBodyScanner::State state;
    std::size_t consumed;
    std::uint64_t dataBytes;
    bool operator==(Scan const& other) const
    {
        return state == other.state && consumed == other.consumed && dataBytes == other.dataBytes;
    }
};

Scan scan(std::string const& body, Pieces* pieces)
{
    ChunkedBodyScanner scanner;
    std::size_t consumed = 0;
    std::size_t received = 0;
    // Bytes the scanner left unconsumed are offered again together with the next piece; without
    // pieces the body is given in one call.
    while (received < body.size() && scanner.state() == ChunkedBodyScanner::State::More) {
        received = pieces ? std::min(body.size(), received + pieces->next()) : body.size();
        consumed += scanner.scan(body.data() + consumed, received - consumed);
    }
    return {scanner.state(), consumed, scanner.dataBytes()};
}

// As the server's reader scans a body: the bytes held in blocks as they arrive, each
// arrival scanned from where the last scan stopped.
Scan scanBlocks(std::string const& body, Pieces& pieces)
{
    ChunkedBodyScanner scanner;
    InputBuffer input;
    std::size_t consumed = 0;
    while (input.size() < body.size() && scanner.state() == ChunkedBodyScanner::State::More) {
        // chunkPieces has already been advanced by scan, so the sizes here continue its sequence,
        // scaled by 37 to cross block bounds.
        const std::size_t piece = std::min(body.size() - input.size(), pieces.next() * 37);
        input.append(body.data() + input.size(), piece);
        // The guard stops feeding once the scanner leaves More partway through the held bytes.
        input.visit(consumed, [&scanner, &consumed](const char* data, std::size_t size) {
            if (scanner.state() == ChunkedBodyScanner::State::More)
                consumed += scanner.scan(data, size);
        });
    }
    return {scanner.state(), consumed, scanner.dataBytes()};
}

std::string withoutCr(std::string const& text)
{
    std::string out = text;
    out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
    return out;
}

} // namespace

std::string readRequest(std::string const& input)
{
    // The head's end, searched in the whole input and as the bytes arrive.
    bool malformed = false;
    const std::size_t end = RequestFraming::findHeadEnd(input, 0, malformed);
    Pieces pieces(input);
    std::string received;
    InputBuffer blocks;
    std::size_t searched = 0;
    std::size_t pieceEnd = 0;
    bool pieceMalformed = false;
    while (received.size() < input.size()) {
        const std::size_t from = received.size();
        received.append(input, from, pieces.next());
        blocks.append(received.data() + from, received.size() - from);
        // The reader searches the head in the input's first block.
        if (blocks.front(received.size()) != received)
            return "the bytes held in blocks differ from those received";
        pieceEnd = RequestFraming::findHeadEnd(received, searched, pieceMalformed);
        if (pieceEnd > 0 || pieceMalformed)
            break;
        // The next search starts at the resume point rather than at 0; a point past the received
        // bytes is a finding.
        searched = RequestFraming::resumePoint(received);
        if (searched > received.size())
            return "a resume point past the buffer";
    }
    if (pieceEnd != end || pieceMalformed != malformed)
        return "the head's end found in pieces differs from the one in the whole input";
    // With no head end or a malformed head there is nothing to frame, so the input passes.
    if (end == 0 || malformed)
        return std::string();

    // Normalised: only CRs added, and only before the head's bare LFs.
    std::string buffer = input;
    // Example: "GET / HTTP/1.1\nHost: a\n\n" has a 24-byte head with three bare LFs; each gains a
    // CR, so headBytes is 27 and the body must follow unchanged.
    const std::size_t headBytes = RequestFraming::normaliseHead(buffer, end);
    if (buffer.compare(headBytes, std::string::npos, input, end, std::string::npos) != 0)
        return "the normalisation changed the body";
    const std::string head = buffer.substr(0, headBytes);
    if (withoutCr(head) != withoutCr(input.substr(0, end)) || head.find("\r\r") != std::string::npos)
        return "the normalisation changed more than line ends";
    for (std::size_t at = head.find('\n'); at != std::string::npos; at = head.find('\n', at + 1))
        if (at == 0 || head[at - 1] != '\r')
            return "a bare LF left in the normalised head";
    bool again = false;
    if (RequestFraming::findHeadEnd(buffer, 0, again) != headBytes || again)
        return "the normalised head ends elsewhere";

    const RequestFraming framing = RequestFraming::ofHead(buffer, headBytes, maxBodyBytes);
    using Body = RequestFraming::Body;
    // A Length body must be 1 to 4096 bytes; a length of zero or over the limit counts as a
    // finding.
    if (framing.body == Body::Length && (framing.length == 0 || framing.length > maxBodyBytes))
        return "a body length of none or over the limit";
    // An expect-continue answer is allowed only when the body will be read.
    if (framing.expectsContinue && (framing.body == Body::None || framing.body == Body::Refused))
        return "an interim answer for a body that is not read";
    if (framing.body == Body::Chunked) {
        const std::string body = buffer.substr(headBytes);
        Pieces chunkPieces(body);
        const Scan atOnce = scan(body, nullptr);
        if (!(atOnce == scan(body, &chunkPieces)))
            return "the chunks scanned in pieces end elsewhere than scanned at once";
        if (!(atOnce == scanBlocks(body, chunkPieces)))
            return "the chunks scanned in blocks end elsewhere than scanned at once";
    }

    // A size line over the scanner's own limit is nothing the library refuses.
    if (input.size() > 64 * 1024)
        return std::string();
    // Built once and reused by every later input.
    static testing::StockServerReader library(maxBodyBytes);
    const std::string disagreement = library.disagreement(buffer, headBytes, framing);
    return disagreement.empty() ? std::string() : "the library disagrees: " + disagreement;
}

} // namespace fuzz
} // namespace server
} // namespace vantor
