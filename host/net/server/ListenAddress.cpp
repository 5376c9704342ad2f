/*
 * Converts listen addresses between command-line text, URL text and numeric addresses, and opens
 * the listening socket. parse() splits "host:port" and checks the host, resolve() turns a name
 * into its numeric addresses with getaddrinfo, and listen() tries those addresses in order until
 * one binds; port() reads back the port the socket holds, which is how a port of 0 becomes known.
 * Brackets are stripped before any system call, and system error texts are lowercased by
 * sentenceEnd() so they can close a longer message.
 */
#include "host/net/server/ListenAddress.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>

#include <cerrno>
#include <string>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantor {
namespace server {
namespace ListenAddress {

namespace {

QString withoutBrackets(QString const& address)
{
    // Only one outer pair is removed: "[::1]" gives "::1", while "[::1" is returned as it is.
    if (address.size() >= 2 && address.startsWith(QLatin1Char('[')) && address.endsWith(QLatin1Char(']')))
        return address.mid(1, address.size() - 2);
    return address;
}

bool isIpv6(QString const& address)
{
    // A name or text that is no address gives no IPv6 protocol, so false.
    return QHostAddress(address).protocol() == QAbstractSocket::IPv6Protocol;
}

// "Address already in use" as a sentence's end: "address already in use".
QString sentenceEnd(QString text)
{
    // Lowered only when the second letter is lower case, so a leading acronym such as "IPv6" stays
    // as written.
    if (text.size() > 1 && text.at(0).isUpper() && text.at(1).isLower())
        text[0] = text.at(0).toLower();
    return text;
}

} // namespace

QString urlHost(QString const& address)
{
    const QString bare = withoutBrackets(address);
    // No colon: an IPv4 address or a name, written as it is.
    if (!bare.contains(QLatin1Char(':')))
        return bare;
    QString written = bare;
    // A zone's '%' is escaped for a URL: "fe80::1%eth0" becomes "[fe80::1%25eth0]".
    written.replace(QLatin1Char('%'), QLatin1String("%25"));
    return QLatin1Char('[') + written + QLatin1Char(']');
}

QString withPort(QString const& address, int port)
{
    return urlHost(address) + QLatin1Char(':') + QString::number(port);
}

bool parse(QString const& text, QString* address, int* port, QString* problem)
{
    const QString needsAddressAndPort =
        QStringLiteral("needs address:port (port 0: any free port; an IPv6 address in brackets: [::1]:8444)");
    QString host;
    QString portText;
    if (text.startsWith(QLatin1Char('['))) {
        // "[::1]" without ":port" has no "]:" and is refused.
        const int end = text.indexOf(QLatin1String("]:"));
        if (end < 0) {
            *problem = needsAddressAndPort;
            return false;
        }
        host = text.mid(1, end - 1);
        portText = text.mid(end + 2);
        if (!isIpv6(host)) {
            *problem = QStringLiteral("%1 is no IPv6 address (brackets hold one)").arg(host);
            return false;
        }
    } else {
        // The last colon splits, so "::1:8444" gives "::1" and "8444"; colon <= 0 refuses ":8444"
        // and text with no colon.
        const int colon = text.lastIndexOf(QLatin1Char(':'));
        if (colon <= 0) {
            *problem = needsAddressAndPort;
            return false;
        }
        host = text.left(colon);
        portText = text.mid(colon + 1);
        // Not an IP address: a name of this machine (as "localhost"), resolved as the
        // listening socket resolves it.
        const bool ip = host.contains(QLatin1Char(':')) ? isIpv6(host) : !QHostAddress(host).isNull();
        if (!ip && (host.contains(QLatin1Char(':')) || resolve(host).isEmpty())) {
            *problem = QStringLiteral("%1 is no IP address nor a name of this machine").arg(host);
            return false;
        }
    }
    // At most five digits keeps toInt() from overflowing; "65536" passes here and fails the range
    // below, "+1" fails here.
    bool digits = !portText.isEmpty() && portText.size() <= 5;
    for (QChar c : portText)
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const int number = digits ? portText.toInt() : -1;
    if (number < 0 || number > 65535) {
        *problem = needsAddressAndPort;
        return false;
    }
    *address = host;
    *port = number;
    return true;
}

QStringList resolve(QString const& address, QString* reason)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    const QByteArray host = withoutBrackets(address).toUtf8();
    addrinfo* found = nullptr;
    const int resolved = ::getaddrinfo(host.isEmpty() ? nullptr : host.constData(), nullptr, &hints, &found);
    if (resolved != 0) {
        if (reason)
            *reason = sentenceEnd(QString::fromLocal8Bit(::gai_strerror(resolved)));
        return {};
    }
    QStringList addresses;
    for (addrinfo* at = found; at; at = at->ai_next) {
        char numeric[NI_MAXHOST];
        // Each entry is written back as numeric text; one that cannot be written is skipped.
        if (::getnameinfo(at->ai_addr, at->ai_addrlen, numeric, sizeof numeric, nullptr, 0, NI_NUMERICHOST) != 0)
            continue;
        const QString text = QString::fromLatin1(numeric);
        // getaddrinfo may give one address in several entries, so each is kept once.
        if (!addresses.contains(text))
            addresses.append(text);
    }
    ::freeaddrinfo(found);
    // Every entry failed to be written as text.
    if (addresses.isEmpty() && reason)
        *reason = QStringLiteral("no address to listen on");
    return addresses;
}

int listen(QStringList const& addresses, quint16 port, QString* bound, QString* reason)
{
    const std::string service = std::to_string(port);
    // The first reason, unless an address stops the search with its own.
    QString firstReason;
    for (QString const& address : addresses) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        // AI_NUMERICHOST makes a name fail at once, which ends the whole search with its reason.
        hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
        const QByteArray host = withoutBrackets(address).toUtf8();
        addrinfo* found = nullptr;
        const int resolved = ::getaddrinfo(host.constData(), service.c_str(), &hints, &found);
        if (resolved != 0) {
            if (reason)
                *reason = sentenceEnd(QString::fromLocal8Bit(::gai_strerror(resolved)));
            return -1;
        }
        // Only the first result is used; a numeric host gives one family.
        int socket = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, found->ai_protocol);
        // errno is read at once, before later calls can overwrite it.
        int error = socket < 0 ? errno : 0;
        if (socket >= 0) {
            // No SO_REUSEPORT: a second host on the port is refused, not handed half the
            // connections.
            const int yes = 1;
            const int no = 0;
            bool ok = ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) == 0;
            if (ok && found->ai_family == AF_INET6)
                ok = ::setsockopt(socket, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no) == 0;
            // Bound and listening at once: two binds of one port may both pass, their
            // listens not.
            if (!ok || ::bind(socket, found->ai_addr, found->ai_addrlen) != 0 || ::listen(socket, SOMAXCONN) != 0) {
                // errno is read before close(), which may change it.
                error = errno;
                ::close(socket);
                socket = -1;
            }
        }
        ::freeaddrinfo(found);
        if (socket >= 0) {
            if (bound)
                *bound = withoutBrackets(address);
            return socket;
        }
        const QString why = sentenceEnd(qt_error_string(error));
        // This machine has no such address (or no such family): the next one may do.
        if (error != EADDRNOTAVAIL && error != EAFNOSUPPORT) {
            if (reason)
                *reason = why;
            return -1;
        }
        // Only the first skippable reason is kept, so it is reported if no later address binds.
        if (firstReason.isEmpty())
            firstReason = why;
    }
    if (reason)
        *reason = firstReason.isEmpty() ? QStringLiteral("no address to listen on") : firstReason;
    return -1;
}

quint16 port(int socket)
{
    // The union is large enough for an address of any family, and getsockname() writes through its
    // sockaddr member.
    union {
        sockaddr any;
        sockaddr_in ipv4;
        sockaddr_in6 ipv6;
        sockaddr_storage storage;
    } bound{};
    socklen_t length = sizeof bound;
    // A failed read gives 0, as an unknown family does.
    if (::getsockname(socket, &bound.any, &length) != 0)
        return 0;
    if (bound.any.sa_family == AF_INET6)
        return ntohs(bound.ipv6.sin6_port);
    if (bound.any.sa_family == AF_INET)
        return ntohs(bound.ipv4.sin_port);
    return 0;
}

} // namespace ListenAddress
} // namespace server
} // namespace vantor
