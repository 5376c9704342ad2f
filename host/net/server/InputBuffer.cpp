/*
 * Keeps received bytes as a deque of strings, each filled by append() to at most blockBytes, with
 * start_ marking how much of the first block is already consumed and restBytes_ counting every
 * byte in the blocks after it, so size() needs no walk. append() fills the last block and opens
 * new ones; front() joins later blocks into the first to give a contiguous prefix; take() and
 * drop() consume from the front and pop emptied blocks; truncate() cuts the tail; shrink() and
 * clear() release memory. Every block between the first and the last stays full, which visit()
 * relies on to find a block by division.
 */
#include "host/net/server/InputBuffer.h"

#include <algorithm>
#include <cstring>

namespace vantor {
namespace server {

void InputBuffer::append(const char* data, std::size_t size)
{
    while (size > 0) {
        // The last block can be larger than blockBytes after front() joined blocks into it, hence
        // >=; a fresh sole block has nothing consumed, so start_ is reset.
        if (blocks_.empty() || blocks_.back().size() >= blockBytes) {
            blocks_.emplace_back();
            if (blocks_.size() == 1)
                start_ = 0;
        }
        std::string& block = blocks_.back();
        // Fills the last block up to blockBytes: with 10 KiB in it and 20 KiB arriving, 6 KiB go
        // here and the other 14 KiB into a new block on the next pass.
        const std::size_t piece = std::min(size, blockBytes - std::min(blockBytes, block.size()));
        // Grows by what arrived, never past a block.
        if (block.size() + piece > block.capacity())
            block.reserve(std::min(blockBytes, std::max(block.size() + piece, block.capacity() * 2)));
        block.append(data, piece);
        // The first block's bytes are counted as its size minus start_, so only later blocks add
        // to restBytes_.
        if (blocks_.size() > 1)
            restBytes_ += piece;
        data += piece;
        size -= piece;
    }
}

std::string& InputBuffer::front(std::size_t least)
{
    if (blocks_.empty()) {
        blocks_.emplace_back();
        start_ = 0;
    }
    std::string& first = blocks_.front();
    // Erasing the consumed prefix makes the returned string begin at the first unread byte.
    if (start_ > 0) {
        first.erase(0, start_);
        start_ = 0;
    }
    auto end = std::next(blocks_.begin());
    std::size_t joining = first.size();
    // Stops once the first block would hold least bytes; a least above size() joins every block.
    for (; end != blocks_.end() && joining < least; ++end)
        joining += end->size();
    if (end != std::next(blocks_.begin())) {
        first.reserve(joining);
        for (auto it = std::next(blocks_.begin()); it != end; ++it) {
            first += *it;
            restBytes_ -= it->size();
        }
        // (Erasing within a deque may move its first element.)
        blocks_.erase(std::next(blocks_.begin()), end);
    }
    // Taken again from the deque so that no reference from before the erase is used.
    return blocks_.front();
}

std::size_t InputBuffer::take(char* out, std::size_t size)
{
    std::size_t taken = 0;
    while (taken < size && !blocks_.empty()) {
        std::string& first = blocks_.front();
        // With 100 bytes asked, start_ 10 and a 50-byte block, 40 are copied and the loop moves to
        // the next block.
        const std::size_t piece = std::min(size - taken, first.size() - start_);
        if (out)
            std::memcpy(out + taken, first.data() + start_, piece);
        start_ += piece;
        taken += piece;
        // The first block still holds unread bytes, so the request is met.
        if (start_ < first.size())
            break;
        blocks_.pop_front();
        start_ = 0;
        // The new first block leaves restBytes_, since its bytes are now counted as its size minus
        // start_.
        if (!blocks_.empty())
            restBytes_ -= blocks_.front().size();
    }
    if (blocks_.size() == 1 && start_ == blocks_.front().size())
        clear();
    return taken;
}

std::size_t InputBuffer::drop(std::size_t size)
{
    // A null out makes take() skip the copy and only advance.
    return take(nullptr, size);
}

void InputBuffer::truncate(std::size_t size)
{
    std::size_t kept = 0;
    std::size_t blocks = 0;
    for (auto& block : blocks_) {
        const std::size_t begin = blocks == 0 ? start_ : 0;
        ++blocks;
        const std::size_t length = block.size() - begin;
        // The block that reaches size is cut to it and becomes the last; when size exceeds what is
        // held, no block is cut.
        if (kept + length >= size) {
            block.resize(begin + (size - kept));
            break;
        }
        kept += length;
    }
    blocks_.resize(blocks);
    restBytes_ = 0;
    // Recomputed because the cut block may be the first, whose bytes restBytes_ does not count.
    for (std::size_t i = 1; i < blocks_.size(); ++i)
        restBytes_ += blocks_[i].size();
    if (empty())
        clear();
}

void InputBuffer::shrink()
{
    if (empty()) {
        clear();
        return;
    }
    std::string& first = blocks_.front();
    // A 100-byte block with 16 KiB of capacity is rebuilt as a new string of its unread bytes
    // alone and swapped in.
    if (start_ > 0 || first.capacity() > first.size() * 2 + 1024) {
        std::string kept(first, start_);
        first.swap(kept);
        start_ = 0;
    }
}

void InputBuffer::clear()
{
    // Swapping with an empty deque releases its storage, which clear() on the deque need not do.
    std::deque<std::string>().swap(blocks_);
    start_ = 0;
    restBytes_ = 0;
}

} // namespace server
} // namespace vantor
