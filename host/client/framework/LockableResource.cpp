/*
 * Builds the text key by which lockable resources are ordered and compared.
 */
#include "host/client/framework/LockableResource.h"

namespace vantor {
namespace common {

QString LockableResource::key() const
{
    const QString kindName = kind == Entity      ? QStringLiteral("Entity")
                             : kind == EntitySet ? QStringLiteral("EntitySet")
                                                 : QStringLiteral("Unknown");
    // Ids compare as text inside the key, so id 10 sorts before id 9. A kind other than 1 or 2 is
    // written as Unknown.
    return QStringLiteral("%1;%2;%3").arg(kindName, db::toString(entityType)).arg(id);
}

} // namespace common
} // namespace vantor
