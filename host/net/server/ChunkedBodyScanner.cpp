#include "host/net/server/ChunkedBodyScanner.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace vantor {
namespace server {

namespace {

// A chunk-size line longer than this is nothing a client sends: the scan stops there.
constexpr std::size_t maxLine = 64 * 1024;

} // namespace

bool ChunkedBodyScanner::endLine()
{
    switch (step_) {
    case Step::SizeLine: {
        char* end = nullptr;
        const unsigned long size = std::strtoul(line_.c_str(), &end, 16);
        if (end == line_.c_str() || size == ULONG_MAX) {
            state_ = State::Invalid;
            return false;
        }
        if (size == 0) {
            step_ = Step::LastLine;
        } else {
            chunkLeft_ = size;
            step_ = Step::Data;
        }
        return true;
    }
    case Step::AfterData:
        // Anything but an empty line after a chunk's data ends the body for the
        // library; the next line is the next chunk's size.
        if (line_ != "\r\n") {
            state_ = State::Done;
            return false;
        }
        step_ = Step::SizeLine;
        return true;
    case Step::LastLine:
        state_ = line_ == "\r\n" ? State::Done : State::Invalid;
        return false;
    case Step::Data:
        break;
    }
    return true;
}

std::size_t ChunkedBodyScanner::scan(const char* data, std::size_t size)
{
    std::size_t at = 0;
    while (at < size && state_ == State::More) {
        if (step_ == Step::Data) {
            const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(chunkLeft_, size - at));
            at += take;
            chunkLeft_ -= take;
            dataBytes_ += take;
            if (chunkLeft_ == 0)
                step_ = Step::AfterData;
            continue;
        }
        const char* newline = static_cast<const char*>(std::memchr(data + at, '\n', size - at));
        const std::size_t end = newline ? static_cast<std::size_t>(newline - data) + 1 : size;
        line_.append(data + at, end - at);
        at = end;
        if (!newline) {
            if (line_.size() > maxLine)
                state_ = State::Invalid;
            break;
        }
        endLine();
        line_.clear();
    }
    return at;
}

} // namespace server
} // namespace vantor
