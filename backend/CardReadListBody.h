#pragma once

#include "common/SelvaranCardRead.h"

#include <QByteArray>
#include <QList>

namespace vantor {
namespace backend {

// The request body of a list of card reads, written directly: the same bytes as the
// generic serializer's pretty array (four-space indentation, the array at the second
// level, texts as UTF-8 with JSON's escapes for quotes, backslashes and control
// characters), without an archive, a stream or text conversions per read.
class CardReadListBody
{
public:
    static QByteArray write(QList<SelvaranCardRead> const& reads);
};

} // namespace backend
} // namespace vantor
