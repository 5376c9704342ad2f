// Where the host listens: a name's addresses, and a socket on the first of them that this
// machine can bind.
#include "host/net/server/ListenAddress.h"
#include "tests/host/support/LoopbackIpv6.h"

#include <QHostAddress>
#include <QStringList>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace ListenAddress = vantor::server::ListenAddress;

namespace {

// Whether a connection to the address and port is taken (by a listening socket).
bool connects(QString const& address, quint16 port)
{
    const QHostAddress host(address);
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (host.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* ipv6 = reinterpret_cast<sockaddr_in6*>(&storage);
        ipv6->sin6_family = AF_INET6;
        ipv6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = host.toIPv6Address();
        std::copy(bytes.c, bytes.c + 16, ipv6->sin6_addr.s6_addr);
        length = sizeof *ipv6;
    } else {
        auto* ipv4 = reinterpret_cast<sockaddr_in*>(&storage);
        ipv4->sin_family = AF_INET;
        ipv4->sin_port = htons(port);
        ipv4->sin_addr.s_addr = htonl(host.toIPv4Address());
        length = sizeof *ipv4;
    }
    const int socket = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool connected = socket >= 0 && ::connect(socket, reinterpret_cast<sockaddr*>(&storage), length) == 0;
    if (socket >= 0)
        ::close(socket);
    return connected;
}

} // namespace

// A name's addresses are tried in order, but the next one only when this machine has no
// such address: a port in use at one stops there (else a second host would start beside a
// running one, on another address of the same name).
TEST(ListenAddress, TheNextAddressOnlyWhenThisMachineCannotBindTheOneBefore)
{
    const bool ipv6 = vantor::testing::loopbackIpv6Missing().empty();
    // A port in use on 127.0.0.1 (free on 127.0.0.2).
    QString bound;
    QString reason;
    const int taken = ListenAddress::listen({"127.0.0.1"}, 0, &bound, &reason);
    ASSERT_GE(taken, 0) << reason.toStdString();
    const quint16 port = ListenAddress::port(taken);
    ASSERT_GT(port, 0);

    struct Case {
        QStringList addresses;
        bool atTheTakenPort; // else at any free port
        QString bound;       // empty: none binds
        QString reason;
        bool ipv6 = false;
    };
    const QList<Case> cases{
        {{"127.0.0.1", "127.0.0.2"}, true, {}, "address already in use"},
        // Not on this machine, then in use: the search stops at the port in use.
        {{"192.0.2.1", "127.0.0.1", "127.0.0.2"}, true, {}, "address already in use"},
        {{"192.0.2.1", "127.0.0.1"}, false, "127.0.0.1", {}},
        {{"192.0.2.1", "127.0.0.2"}, true, "127.0.0.2", {}},
        {{"2001:db8::1", "::1"}, false, "::1", {}, true},
        // None on this machine: the first one's reason.
        {{"192.0.2.1", "2001:db8::1"}, false, {}, "cannot assign requested address"},
        {{}, false, {}, "no address to listen on"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.addresses.join(' ').toStdString());
        if (c.ipv6 && !ipv6)
            continue;
        QString caseBound = "(none)";
        QString caseReason;
        const int socket = ListenAddress::listen(c.addresses, c.atTheTakenPort ? port : 0, &caseBound, &caseReason);
        if (c.bound.isEmpty()) {
            EXPECT_LT(socket, 0);
            EXPECT_EQ(c.reason.toStdString(), caseReason.toStdString());
            EXPECT_EQ("(none)", caseBound.toStdString());
        } else {
            ASSERT_GE(socket, 0) << caseReason.toStdString();
            EXPECT_EQ(c.bound.toStdString(), caseBound.toStdString());
            if (c.atTheTakenPort) {
                EXPECT_EQ(port, ListenAddress::port(socket));
            }
            EXPECT_TRUE(connects(c.bound, ListenAddress::port(socket)));
        }
        if (socket >= 0)
            ::close(socket);
    }
    ::close(taken);
    if (!ipv6)
        GTEST_SKIP() << "the IPv6 row did not run: " << vantor::testing::loopbackIpv6Missing();
}

// What listen() takes: an IP address as itself, a name as its numeric addresses, each once.
TEST(ListenAddress, ResolvesToNumericAddresses)
{
    EXPECT_EQ(QStringList{"127.0.0.1"}, ListenAddress::resolve("127.0.0.1"));
    EXPECT_EQ(QStringList{"::1"}, ListenAddress::resolve("::1"));
    EXPECT_EQ(QStringList{"::1"}, ListenAddress::resolve("[::1]"));

    const QStringList local = ListenAddress::resolve("localhost");
    ASSERT_FALSE(local.isEmpty());
    for (QString const& address : local) {
        EXPECT_FALSE(QHostAddress(address).isNull()) << address.toStdString();
        EXPECT_EQ(1, local.count(address)) << address.toStdString();
    }

    QString reason;
    EXPECT_TRUE(ListenAddress::resolve("no-such-name.invalid", &reason).isEmpty());
    EXPECT_FALSE(reason.isEmpty());
}
