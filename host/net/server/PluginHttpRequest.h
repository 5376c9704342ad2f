#pragma once

#include <QByteArray>
#include <QMap>

#include <memory>

namespace vantor {
namespace common {

// An HTTP request the host offers to the plug-ins' routes. Header names are in lower
// case (HTTP names are case-insensitive), so a route looks them up by their lower-case
// name; the path is decoded and carries no query string. The peer's address is the
// client's IP address as text, and the peer's port its port (empty and 0 when the request
// came from no connection). keptConnection is set when the connection stays open after
// the answer (the request did not ask for the close, and the server does not close it),
// so that the client may ask again on it; it expires once the connection is closed (by
// either side).
struct PluginHttpRequest {
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;
    QByteArray verb;
    QByteArray path;
    QByteArray query;
    QByteArray peerAddress;
    int peerPort = 0;
    std::weak_ptr<const void> keptConnection;
};

} // namespace common
} // namespace vantor
