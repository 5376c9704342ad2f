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
    char* end = nullptr;
    const unsigned long size = std::strtoul(line_.c_str(), &end, 16);
    const bool number = end != line_.c_str();
    line_.clear();
    if (!number || size == ULONG_MAX) {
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
            // Only whether the line is exactly CRLF matters.
            const char c = data[at++];
            if (c == '\n') {
                const bool empty = lineStart_ == LineStart::Cr;
                if (step_ == Step::LastLine)
                    state_ = empty ? State::Done : State::Invalid;
                else if (empty)
                    step_ = Step::SizeLine;
                else
                    state_ = State::Done; // the body ends there for the library
                break;
            }
            lineStart_ = lineStart_ == LineStart::Empty && c == '\r' ? LineStart::Cr : LineStart::Other;
            if (lineStart_ != LineStart::Other)
                break;
            if (step_ == Step::LastLine) {
                // Anything but CRLF after the last chunk fails for the library.
                state_ = State::Invalid;
            } else {
                // Anything but CRLF after a chunk's data ends the body with that line.
                const char* newline = static_cast<const char*>(std::memchr(data + at, '\n', size - at));
                at = newline ? static_cast<std::size_t>(newline - data) : size;
            }
            break;
        }
        }
    }
    return at;
}

} // namespace server
} // namespace vantor
