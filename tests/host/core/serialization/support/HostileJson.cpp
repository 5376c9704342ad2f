/*
 * Builds JSON texts that are small and quick to make but costly for a careless parser: deep
 * nesting, objects whose member names all share one qHash value, and long flat arrays.
 * collidingNames rests on collidingBlocks, which draws random eight-letter strings until two
 * differ yet hash alike under this process's global QHash seed. Each name is then a row of those
 * two blocks, picked by the bits of its index. nameOffset must follow the exact layout objectOf
 * writes.
 */
#include "tests/host/core/serialization/support/HostileJson.h"

#include <QHash>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace vexo {
namespace serialization {
namespace testing {

namespace {

// Two different blocks of eight letters with one hash, found by a birthday search
// (about 80,000 tries for a 32-bit hash). Eight letters, so that the blocks vary in more
// bits than the hash has: a hash computed as a CRC keeps shorter ones apart.
std::pair<QString, QString> collidingBlocks()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // The search hashes with the process-wide seed, so the pair found collides in this run's QHash
    // and QSet containers and only under this seed.
    const uint seed = static_cast<uint>(qGlobalQHashSeed());
    // A fixed generator seed draws the same sequence of blocks on every run; only the hash seed
    // changes which pair turns up first.
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> letter(0, 51);
    std::unordered_map<uint, QString> seen;
    // After four million draws the search gives up and throws instead of looping without end.
    for (int tries = 0; tries < 4000000; ++tries) {
        QString block(8, Qt::Uninitialized);
        for (QChar& c : block)
            c = QLatin1Char(letters[letter(random)]);
        const auto found = seen.emplace(qHash(block, seed), block);
        // emplace keeps the first block stored under each hash; a failed insert holding a
        // different block is a collision, while drawing the same block twice is passed over.
        if (!found.second && found.first->second != block)
            return {found.first->second, block};
    }
    throw std::runtime_error("no two blocks of letters with one hash");
}

} // namespace

QByteArray HostileJson::nested(int depth, Nesting kind)
{
    QByteArray text;
    QByteArray closing;
    for (int i = 0; i < depth; ++i) {
        const bool object = kind == Nesting::Objects || (kind == Nesting::Mixed && i % 2 == 0);
        if (i + 1 == depth) {
            text += object ? "{}" : "[]";
        } else {
            text += object ? "{\"a\":" : "[";
            closing += object ? '}' : ']';
        }
    }
    // Closers are gathered outermost first, so they are reversed: depth 3 with Mixed writes
    // {"a":[{} and gathers "}]", giving {"a":[{}]}. A depth of zero or less gives an empty text.
    std::reverse(closing.begin(), closing.end());
    return text + closing;
}

QStringList HostileJson::collidingNames(int count)
{
    const auto blocks = collidingBlocks();
    // bits is the smallest count, at least one, with 2^bits not below count: count 5 gives 3, so
    // every name is three blocks of 24 letters, and index 5 (binary 101) reads second, first,
    // second.
    int bits = 1;
    while ((1 << bits) < count)
        ++bits;
    QStringList names;
    names.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString name;
        for (int bit = 0; bit < bits; ++bit)
            name += (i >> bit) & 1 ? blocks.second : blocks.first;
        names << name;
    }
    return names;
}

QByteArray HostileJson::objectOf(QStringList const& names)
{
    QByteArray text = "{";
    for (QString const& name : names) {
        // The text starts as "{", so any longer text already holds a member and needs a comma
        // before the next.
        if (text.size() > 1)
            text += ',';
        text += '"' + name.toUtf8() + "\":0";
    }
    return text + '}';
}

int HostileJson::nameOffset(QStringList const& names, int index)
{
    int offset = 1;
    // Sizes are UTF-8 bytes, matching objectOf: for names "ab" and "cd" the quote of index 1 lies
    // at 1 + 2 + 5 = 8 in {"ab":0,"cd":0}.
    for (int i = 0; i < index; ++i)
        offset += names[i].toUtf8().size() + 5; // the quotes, ':0' and ','
    return offset;
}

QByteArray HostileJson::emptyObjects(int count)
{
    QByteArray text;
    // Each element takes at most three bytes (",{}") and the brackets two more, so the reserve
    // covers the whole text.
    text.reserve(3 * count + 2);
    text += '[';
    for (int i = 0; i < count; ++i)
        text += i ? ",{}" : "{}";
    return text + ']';
}

QByteArray HostileJson::numbers(int count)
{
    QByteArray text;
    text.reserve(2 * count + 2);
    text += '[';
    for (int i = 0; i < count; ++i) {
        if (i)
            text += ',';
        // Digits cycle from 0 to 9, so every element is one byte and the reserve of 2 * count + 2
        // holds.
        text += char('0' + i % 10);
    }
    return text + ']';
}

} // namespace testing
} // namespace serialization
} // namespace vexo
