#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantor {
namespace server {

// Follows a chunked request body as it arrives, byte for byte as the HTTP library
// reads it, to tell where it ends without decoding it: chunk-size lines (read as the
// library reads them: strtoul, base 16), chunk data, the line after each chunk (a
// line other than an empty one ends the body with it, as it does for the library) and
// the one line after the last chunk (anything but an empty line fails). Counts the
// data bytes the chunks carry. The outcome does not depend on how the bytes are split
// between calls.
class ChunkedBodyScanner
{
public:
    enum class State { More, Done, Invalid };

    // Scans data (the bytes that follow those already scanned); returns how many of
    // them belong to the body (all of them while More). Done or Invalid: the body ends
    // (or the library stops reading) after the bytes consumed.
    std::size_t scan(const char* data, std::size_t size);
    State state() const { return state_; }
    // The data bytes of the chunks seen so far.
    std::uint64_t dataBytes() const { return dataBytes_; }

private:
    enum class Step { SizeLine, Data, AfterData, LastLine };
    // What the line after a chunk (or after the last one) holds so far.
    enum class LineStart { Empty, Cr, Other };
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
