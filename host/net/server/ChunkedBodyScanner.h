#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantor {
namespace server {

// Follows a chunked request body as it arrives, to tell where it ends without decoding
// it: chunk-size lines, chunk data, the CRLF after each chunk and the one empty line
// after the last chunk. It takes only the one form that every reader frames alike, a
// strict part of what the HTTP library reads: a size line of hex digits, optionally
// whitespace and an extension after a ';', ending with CRLF; exactly CRLF after each
// chunk's data and after the last chunk. Anything else is Invalid (and refused), where
// the library might have read another size or ended the body elsewhere. Counts the
// data bytes the chunks carry. The outcome does not depend on how the bytes are split
// between calls.
class ChunkedBodyScanner
{
public:
    enum class State { More, Done, Invalid };

    // Scans data (the bytes that follow those already scanned); returns how many of
    // them belong to the body (all of them while More). Done: the body ends after the
    // bytes consumed; Invalid: it is refused at the bytes consumed.
    std::size_t scan(const char* data, std::size_t size);
    State state() const { return state_; }
    // The data bytes of the chunks seen so far.
    std::uint64_t dataBytes() const { return dataBytes_; }

private:
    enum class Step { SizeLine, Data, AfterData, LastLine };
    // What the line after a chunk (or after the last one) holds so far.
    enum class LineStart { Empty, Cr };
    void endSizeLine();

    State state_ = State::More;
    Step step_ = Step::SizeLine;
    std::string line_; // the size line so far
    LineStart lineStart_ = LineStart::Empty;
    std::uint64_t chunkLeft_ = 0;
    std::uint64_t dataBytes_ = 0;
};

} // namespace server
} // namespace vantor
