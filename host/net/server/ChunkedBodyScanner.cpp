#include "host/net/server/ChunkedBodyScanner.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace vantor {
namespace server {

namespace {

// A chunk-size line longer than this (its LF included) is nothing a client sends: the
// scan stops there, however the line arrives.
constexpr std::size_t maxLine = 64 * 1024;

} // namespace

void ChunkedBodyScanner::endSizeLine()
{
    // Hex digits, then optionally whitespace and an extension after a ';', ending with
    // CRLF. Whatever else the library's strtoul would also take (a sign, "0x", leading
    // whitespace, other bytes after the digits) could be read as another size elsewhere;
    // so could a bare LF or a CR that ends no line.
    const bool crlf = line_.size() >= 2 && line_[line_.size() - 2] == '\r';
    const std::size_t end = crlf ? line_.size() - 2 : 0;
    std::size_t at = 0;
    std::uint64_t size = 0;
    bool overflow = false;
    for (; at < end; ++at) {
        const char c = line_[at];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0)
            break;
        overflow = overflow || size > (ULONG_MAX >> 4);
        size = size * 16 + static_cast<std::uint64_t>(digit);
    }
    const bool digits = at > 0;
    while (at < end && (line_[at] == ' ' || line_[at] == '\t'))
        ++at;
    const bool rest = at == end || (line_[at] == ';' && line_.find('\r', at) == end);
    line_.clear();
    // The library refuses a size its strtoul cannot hold.
    if (!crlf || !digits || !rest || overflow || size >= ULONG_MAX) {
        state_ = State::Invalid;
        return;
    }
    if (size == 0) {
        step_ = Step::LastLine;
        lineStart_ = LineStart::Empty;
    } else {
        chunkLeft_ = size;
        step_ = Step::Data;
    }
}

std::size_t ChunkedBodyScanner::scan(const char* data, std::size_t size)
{
    std::size_t at = 0;
    while (at < size && state_ == State::More) {
        switch (step_) {
        case Step::Data: {
            const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(chunkLeft_, size - at));
            at += take;
            chunkLeft_ -= take;
            dataBytes_ += take;
            if (chunkLeft_ == 0) {
                step_ = Step::AfterData;
                lineStart_ = LineStart::Empty;
            }
            break;
        }
        case Step::SizeLine: {
            const char* newline = static_cast<const char*>(std::memchr(data + at, '\n', size - at));
            const std::size_t end = newline ? static_cast<std::size_t>(newline - data) + 1 : size;
            // Never more of a line than one byte past the limit.
            const std::size_t take = std::min(end - at, maxLine + 1 - line_.size());
            line_.append(data + at, take);
            at += take;
            if (line_.size() > maxLine)
                state_ = State::Invalid;
            else if (newline && at == end)
                endSizeLine();
            break;
        }
        case Step::AfterData:
        case Step::LastLine: {
            // Exactly CRLF: anything else after a chunk's data or after the last chunk
            // (a trailer, a bare LF) is refused.
            const char c = data[at++];
            if (lineStart_ == LineStart::Empty && c == '\r') {
                lineStart_ = LineStart::Cr;
            } else if (lineStart_ == LineStart::Cr && c == '\n') {
                if (step_ == Step::LastLine)
                    state_ = State::Done;
                else
                    step_ = Step::SizeLine;
            } else {
                state_ = State::Invalid;
            }
            break;
        }
        }
    }
    return at;
}

} // namespace server
} // namespace vantor
