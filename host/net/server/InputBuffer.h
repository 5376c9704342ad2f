#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace vantor {
namespace server {

// The bytes a connection has received and not yet handed on, in blocks of at most
// 16 KiB: it grows by what arrives (a large body is never copied into a buffer twice
// its size), and the blocks the reader has taken are freed at once. A request's head,
// which is small, is read from the first block (front()).
class InputBuffer
{
public:
    static constexpr std::size_t blockBytes = 16 * 1024;

    std::size_t size() const { return blocks_.empty() ? 0 : blocks_.front().size() - start_ + restBytes_; }
    bool empty() const { return size() == 0; }

    void append(const char* data, std::size_t size);
    // The first block, holding at least the first `least` bytes (blocks are joined
    // into it as needed), which may be changed in place.
    std::string& front(std::size_t least);
    // Copies up to size bytes from the start to out and drops them; how many.
    std::size_t take(char* out, std::size_t size);
    // Drops up to size bytes from the start; how many.
    std::size_t drop(std::size_t size);
    // Calls visit(data, size) for the bytes from offset `from` on, block by block. The
    // block holding `from` is found without walking the blocks before it (every block
    // between the first and the last is full), so that going on from where the last
    // visit stopped costs only what is new.
    template <class Visit>
    void visit(std::size_t from, Visit&& visit) const
    {
        if (blocks_.empty())
            return;
        const std::size_t firstLength = blocks_.front().size() - start_;
        std::size_t index = 0;
        std::size_t skip = from;
        if (from >= firstLength) {
            index = 1 + (from - firstLength) / blockBytes;
            skip = (from - firstLength) % blockBytes;
        }
        for (; index < blocks_.size(); ++index) {
            std::string const& block = blocks_[index];
            const std::size_t begin = index == 0 ? start_ : 0;
            const std::size_t length = block.size() - begin;
            if (skip >= length) {
                skip -= length;
                continue;
            }
            visit(block.data() + begin + skip, length - skip);
            skip = 0;
        }
    }
    // Keeps the first size bytes and drops the rest.
    void truncate(std::size_t size);
    // Frees what is not needed to hold the bytes left (after a request was answered).
    void shrink();
    // Drops everything and frees the memory.
    void clear();

private:
    std::deque<std::string> blocks_;
    std::size_t start_ = 0;     // of the first block, handed on
    std::size_t restBytes_ = 0; // in the blocks after the first
};

} // namespace server
} // namespace vantor
