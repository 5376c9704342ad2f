#pragma once

#include <QString>
#include <QStringList>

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

// The addresses the address stands for, as listen() takes them: an IP address itself, a
// name's numeric addresses in the order the system gives them (each once). Empty when the
// name does not resolve, with the reason in *reason.
QStringList resolve(QString const& address, QString* reason = nullptr);

// A non-blocking socket listening on the first of the numeric addresses (as resolve() gives
// them) that this machine can bind, at the port (0: any free one). It goes on to the next
// address only when this machine cannot bind the one before (it has no such address, or no
// such address family); any other failure, a port in use above all, stops there. It takes
// SO_REUSEADDR alone, so that a restarted host binds at once while no other program binds
// the port beside it; an IPv6 socket takes IPv4 connections too ("::" is every address).
// The address bound in *bound; -1 when none is, with the system's reason in *reason
// ("address already in use").
int listen(QStringList const& addresses, quint16 port, QString* bound, QString* reason);

// The port a socket is bound to (0 when it cannot be read).
quint16 port(int socket);

} // namespace ListenAddress

} // namespace server
} // namespace vantor
