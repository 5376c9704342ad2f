#pragma once

#include <QByteArray>
#include <QMap>

namespace vantor {
namespace common {

// The answer a plug-in route writes. A route that leaves the status at 0 gave no
// answer; the host then answers 500. Headers (name to value) are added to the answer.
struct PluginHttpResponse {
    int status = 0;
    QByteArray body;
    QMap<QByteArray, QByteArray> headers;
};

} // namespace common
} // namespace vantor
