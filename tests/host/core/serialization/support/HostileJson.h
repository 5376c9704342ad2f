#pragma once

#include <QByteArray>
#include <QStringList>

namespace vexo {
namespace serialization {
namespace testing {

// JSON texts that cost a careless reader far more than they weigh.
class HostileJson
{
public:
    enum class Nesting { Arrays, Objects, Mixed };

    // `depth` levels of arrays ([[…]]), of objects ({"a":{"a":…}}) or of both in turn
    // (an object outermost), the innermost empty.
    static QByteArray nested(int depth, Nesting kind);

    // `count` distinct names of one length that all hash alike under Qt's qHash(QString)
    // with this process's seed (that of every QHash and QSet): each is a row of blocks,
    // each block one of two equally long ones that collide. Qt's string hashes are
    // linear, so two equally long strings that collide still collide in the same place
    // within longer equal strings, whatever the seed.
    static QStringList collidingNames(int count);

    // An object with these names in this order, each with the value 0.
    static QByteArray objectOf(QStringList const& names);

    // Where the opening quote of member `index` lies in objectOf(names).
    static int nameOffset(QStringList const& names, int index);

    // An array of `count` empty objects, and one of `count` small numbers.
    static QByteArray emptyObjects(int count);
    static QByteArray numbers(int count);
};

} // namespace testing
} // namespace serialization
} // namespace vexo
