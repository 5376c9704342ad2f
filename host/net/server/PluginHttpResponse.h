#pragma once

#include <QByteArray>

namespace vantor {
namespace common {

// The answer a plug-in route writes. A route that leaves the status at 0 gave no
// answer; the host then answers 500.
struct PluginHttpResponse {
    int status = 0;
    QByteArray body;
};

} // namespace common
} // namespace vantor
