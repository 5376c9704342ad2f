#pragma once

#include <QString>

namespace vantor {
namespace server {

// Where the host listens (its server and its signal channel): the address as the
// command line writes it, as URLs name it, and a listening socket on it.
namespace ListenAddress {

// How a URL names the host at the address: an IPv6 address in brackets ("[::1]"; a
// zone as "%25"), any other as it is. Takes the address with or without brackets.
QString urlHost(QString const& address);

// The address with a port, as a URL writes them: "127.0.0.1:8444", "[::1]:8444".
QString withPort(QString const& address, int port);

// Splits "ADDRESS:PORT": an IPv4 address, an IPv6 address in brackets ("[::1]:8444") or
// without them ("::1:8444": the port after the last colon), or a name that resolves
// ("localhost:8444"); a port of 0 to 65535. *address gets the address without brackets.
// False with what is wrong (to follow the text itself) in *problem.
bool parse(QString const& text, QString* address, int* port, QString* problem);

// A non-blocking socket listening on the address (an address as parse() gives it, or a name; the
// first of a name's addresses that binds) and port (0: any free one). It takes
// SO_REUSEADDR alone, so that a restarted host binds at once while no other program
// binds the port beside it. -1 when it cannot, with the system's reason in *reason
// ("address already in use").
int listen(QString const& address, quint16 port, QString* reason);

// The port a socket is bound to (0 when it cannot be read).
quint16 port(int socket);

} // namespace ListenAddress

} // namespace server
} // namespace vantor
