#pragma once

#include "host/core/tasks/AsyncFunction.h"

#include <QString>

#include <memory>

namespace vantor {
namespace common {

// Further host operations the card dialog uses: card numbers. Methods return an
// unstarted function; the caller runs it.
class IAdditionalAPIService
{
public:
    virtual ~IAdditionalAPIService() = default;

    // A card number no stored card has (for QR-code cards): decimal digits from the
    // system's random source.
    virtual std::shared_ptr<vexo::common::AsyncFunction<QString>> generateCardNumber() = 0;
    // Whether no stored card has the number.
    virtual std::shared_ptr<vexo::common::AsyncFunction<bool>> isCardNumberFree(QString number) = 0;
};

} // namespace common
} // namespace vantor
