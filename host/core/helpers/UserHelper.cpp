/*
 * Builds PINs digit by digit from Qt's system random generator.
 */
#include "host/core/helpers/UserHelper.h"

#include <QRandomGenerator>

#include <algorithm>

namespace vantor {
namespace common {

QString UserHelper::generatePIN(int length)
{
    // A length of 0 becomes 1, and 40 becomes 32.
    length = std::max(1, std::min(length, 32));
    QString pin;
    pin.reserve(length);
    for (int i = 0; i < length; ++i)
        pin.append(QChar('0' + int(QRandomGenerator::system()->bounded(10u))));
    return pin;
}

} // namespace common
} // namespace vantor
