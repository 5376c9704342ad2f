/*
 * Checks InputBuffer against a plain std::string that is fed the same pieces, after each append,
 * take, drop, in-place edit, truncate and shrink. Reads go through visit from offsets at and
 * around multiples of blockBytes, where a slip between blocks would show. The string reference
 * that front returns is the buffer's own head, so edits to it must show in size, later appends and
 * visits.
 */
#include "host/net/server/InputBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vantor::server::InputBuffer;

namespace {

// Repeats with a shift every 26 bytes (i=0 is 'a', i=1 is 'h', i=26 is 'b'), so bytes read from a
// wrong offset show as different letters.
std::string pattern(std::size_t size)
{
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i)
        bytes += static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return bytes;
}

std::string visited(InputBuffer const& input, std::size_t from)
{
    std::string bytes;
    input.visit(from, [&bytes](const char* data, std::size_t size) { bytes.append(data, size); });
    return bytes;
}

// Visits from offsets within the first block, at and around the blocks' bounds and at
// the end.
void expectVisits(InputBuffer const& input, std::string const& expected)
{
    const std::size_t block = InputBuffer::blockBytes;
    for (std::size_t from : {std::size_t(0), std::size_t(1), block - 1, block, block + 1, 2 * block + 3,
                             expected.size() - 1, expected.size()}) {
        // Offsets past the end are skipped, since substr would throw on them.
        if (from <= expected.size()) {
            EXPECT_EQ(visited(input, from), expected.substr(from)) << "from " << from;
        }
    }
}

} // namespace

// Every operation, after the same bytes arrived in pieces of several sizes, against the
// plain string they stand for.
TEST(InputBufferTest, HoldsTheBytesThatArrivedHoweverTheyAreSplitAndTaken)
{
    const std::size_t block = InputBuffer::blockBytes;
    const std::string bytes = pattern(3 * block + 123);
    // Pieces of one byte, just under, exactly at and over a block, so appends start and end inside
    // blocks and on their bounds; 2 * block + 5 gives two appends, the second of block + 118
    // bytes.
    for (std::size_t piece : {std::size_t(1), std::size_t(1000), block - 1, block, 2 * block + 5}) {
        SCOPED_TRACE(piece);
        InputBuffer input;
        std::string expected;
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            input.append(bytes.data() + at, std::min(piece, bytes.size() - at));
            expected.append(bytes, at, std::min(piece, bytes.size() - at));
            ASSERT_EQ(input.size(), expected.size());
        }
        for (std::size_t from : {std::size_t(0), std::size_t(5), block, block + 1, bytes.size() - 1, bytes.size()})
            EXPECT_EQ(visited(input, from), expected.substr(from));

        // Taken in reads that cross the blocks.
        std::string taken(block + 17, '\0');
        ASSERT_EQ(input.take(&taken[0], taken.size()), taken.size());
        EXPECT_EQ(taken, expected.substr(0, taken.size()));
        expected.erase(0, taken.size());
        EXPECT_EQ(input.drop(3), 3u);
        expected.erase(0, 3);
        expectVisits(input, expected);

        // The head is read in one piece and may be changed in place.
        EXPECT_EQ(input.front(block + 20).substr(0, block + 20), expected.substr(0, block + 20));
        expectVisits(input, expected);
        std::string& joined = input.front(expected.size());
        EXPECT_EQ(joined, expected);
        joined.insert(2, "\r");
        expected.insert(2, "\r");
        EXPECT_EQ(input.size(), expected.size());
        input.append("tail", 4);
        expected += "tail";
        EXPECT_EQ(visited(input, 1), expected.substr(1));

        input.truncate(block + 2);
        expected.resize(block + 2);
        EXPECT_EQ(visited(input, 0), expected);
        input.shrink();
        EXPECT_EQ(visited(input, 0), expected);
        // Asking for ten more bytes than are held drops only what is there and returns that count.
        EXPECT_EQ(input.drop(expected.size() + 10), expected.size());
        EXPECT_TRUE(input.empty());
        // Once emptied, the buffer takes new bytes and front serves them.
        input.append("x", 1);
        EXPECT_EQ(input.front(1), "x");
    }
}
