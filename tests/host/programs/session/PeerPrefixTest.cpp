// Over IPv6, one /64 is one peer at every door: the server's connection cap, the log-in
// throttle and the signal channel's bound of connections without a session count the
// addresses of one /64 together and a neighbouring /64 on its own, and their warnings
// name the prefix. The host listens on ::1; the clients come from addresses of a /48
// routed to the loopback device in a network namespace of the program's own, so that
// runs at once keep apart and a run that is killed leaves no route behind (making them
// needs root: without it the tests are skipped and say why).
#include "host/programs/session/SessionRoutes.h"

#include "host/net/auth/AuthenticationService.h"
#include "host/net/auth/LoginThrottle.h"
#include "host/net/server/HostServer.h"
#include "host/net/signal/SignalServer.h"
#include "host/core/services/HostEnvironment.h"
#include "host/core/services/EntityService.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "tests/host/net/server/RawTlsClient.h"
#include "tests/host/support/Eventually.h"
#include "tests/host/support/LocalIpv6Prefix.h"
#include "tests/host/support/LogCapture.h"
#include "tests/host/support/TestCertificates.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace vantor;
using vantor::testing::RawTlsClient;

namespace {

class PeerPrefixTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { prefix = new vantor::testing::LocalIpv6Prefix(); }
    static void TearDownTestSuite()
    {
        delete prefix;
        prefix = nullptr;
    }

    void SetUp() override
    {
        if (!prefix->available()) {
            std::printf("skipped: %s\n", prefix->reason().c_str());
            GTEST_SKIP() << prefix->reason();
        }
        ASSERT_TRUE(dir.isValid());
        env = host::HostEnvironment::create(dir.filePath(QStringLiteral("host.sqlite")));
        auth = std::make_shared<common::AuthenticationService>(env->entityService, 1000);
    }

    void TearDown() override
    {
        if (server)
            server->stop();
        if (env) {
            EXPECT_TRUE(env->taskService->waitForIdle(10000));
        }
    }

    // The host's server over TLS on ::1, serving the session routes.
    void startServer(int maxConnectionsPerPeer, std::shared_ptr<common::LoginThrottle> throttle = nullptr)
    {
        auto const& certificates = vantor::testing::TestCertificates::shared();
        server::HostServer::Options options;
        options.address = QStringLiteral("::1");
        options.certificatePath = certificates.serverCertificate;
        options.keyPath = certificates.serverKey;
        options.maxConnectionsPerPeer = maxConnectionsPerPeer;
        server = std::make_unique<server::HostServer>(options);
        server->addPluginDispatchHandler(
            std::make_shared<host::SessionRoutes>(auth, server.get(), nullptr, std::move(throttle)));
        QString error;
        ASSERT_TRUE(server->start(&error)) << error.toStdString();
    }

    // The address of this run's /48 whose last five groups are rest (at("2:abcd::5")):
    // rest's first group numbers the /64.
    static std::string at(std::string const& rest) { return prefix->address(rest); }

    // The /64 of the /48 numbered subnet, as the host's warnings name it (the prefix as
    // inet_ntop prints it).
    static QString logName(std::string const& subnet)
    {
        const std::string address = at(subnet + "::");
        in6_addr bytes{};
        char text[INET6_ADDRSTRLEN] = {};
        if (inet_pton(AF_INET6, address.c_str(), &bytes) != 1 || !inet_ntop(AF_INET6, &bytes, text, sizeof text)) {
            ADD_FAILURE() << "no IPv6 prefix: " << address;
            return {};
        }
        return QString::fromLatin1(text) + QStringLiteral("/64");
    }

    // A TLS connection to the server from the address; null when it could not connect.
    std::unique_ptr<RawTlsClient> connectFrom(std::string const& from)
    {
        auto client = std::make_unique<RawTlsClient>();
        vantor::testing::RawSocketOptions options;
        options.to = "::1";
        options.from = from.c_str();
        if (!client->connect(server->port(), 20000, options))
            return nullptr;
        return client;
    }

    // A request's answer over a new connection from the address.
    RawTlsClient::Answer exchange(std::string const& from, std::string const& request)
    {
        auto client = connectFrom(from);
        if (!client || !client->send(request))
            return {};
        return client->readAnswer();
    }

    static vantor::testing::LocalIpv6Prefix* prefix;
    QTemporaryDir dir;
    std::shared_ptr<host::HostEnvironment> env;
    std::shared_ptr<common::AuthenticationService> auth;
    std::unique_ptr<server::HostServer> server;
};

vantor::testing::LocalIpv6Prefix* PeerPrefixTest::prefix = nullptr;

const std::string logoutRequest =
    "POST /session/logout HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}";

std::string loginRequest(std::string const& password)
{
    const std::string body = R"({"userName": "admin", "password": ")" + password + R"("})";
    return "POST /session/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// A TCP connection to [::1]:port from the address that sends nothing.
class SilentPeer
{
public:
    SilentPeer(std::string const& from, quint16 port)
    {
        socket_ = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(socket_, SOL_IP, IP_FREEBIND, &one, sizeof one);
        sockaddr_in6 local{};
        local.sin6_family = AF_INET6;
        EXPECT_EQ(inet_pton(AF_INET6, from.c_str(), &local.sin6_addr), 1) << from;
        sockaddr_in6 server{};
        server.sin6_family = AF_INET6;
        server.sin6_port = htons(port);
        server.sin6_addr = in6addr_loopback;
        EXPECT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local), 0) << from;
        EXPECT_EQ(::connect(socket_, reinterpret_cast<sockaddr*>(&server), sizeof server), 0) << from;
    }
    ~SilentPeer() { ::close(socket_); }
    SilentPeer(SilentPeer const&) = delete;
    SilentPeer& operator=(SilentPeer const&) = delete;

    // Whether the host closed it; never waits.
    bool closed() const
    {
        char byte;
        const ssize_t size = ::recv(socket_, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
        return size == 0 || (size < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }

private:
    int socket_ = -1;
};

} // namespace

TEST_F(PeerPrefixTest, TheConnectionCapCountsOneSlashSixtyFour)
{
    vantor::testing::LogCapture log;
    startServer(2);
    // Two addresses of one /64 fill its cap; a third address of it is refused.
    auto first = connectFrom(at("0::1"));
    auto second = connectFrom(at("0:ffff::2"));
    ASSERT_TRUE(first && second);
    for (auto* held : {first.get(), second.get()}) {
        ASSERT_TRUE(held->send(logoutRequest));
        EXPECT_EQ(401, held->readAnswer().status);
    }
    const auto refused = exchange(at("0:8000::3"), logoutRequest);
    EXPECT_EQ(503, refused.status);
    EXPECT_EQ("Too many connections.", refused.body);
    // The neighbouring /64 has its own.
    EXPECT_EQ(401, exchange(at("1::1"), logoutRequest).status);
    EXPECT_EQ(1, log.count(QStringLiteral("connection from %1 refused").arg(logName("0")), QtWarningMsg))
        << log.lines().join('\n').toStdString();
}

TEST_F(PeerPrefixTest, TheLogInThrottleCountsOneSlashSixtyFour)
{
    auth->createAdministrator(QStringLiteral("admin"), QStringLiteral("s3cret-pa55word"));
    // The throttle's clock stands still: no failure is forgotten and no second passes.
    const auto start = common::LoginThrottle::Clock::now();
    auto throttle = std::make_shared<common::LoginThrottle>([start] { return start; });
    vantor::testing::LogCapture log;
    startServer(0, throttle);
    // Five wrong guesses, each from a new address of one /64, use up its free checks.
    const std::vector<std::string> guessers = {at("2::1"), at("2::2"), at("2:1::3"), at("2:ffff:ffff:ffff:ffff"),
                                               at("2:abcd::5")};
    for (auto const& guesser : guessers)
        EXPECT_EQ(401, exchange(guesser, loginRequest("guess")).status) << guesser;
    const qint64 checks = auth->passwordChecks();
    const auto slowed = exchange(at("2::6"), loginRequest("s3cret-pa55word"));
    EXPECT_EQ(429, slowed.status);
    EXPECT_EQ(checks, auth->passwordChecks());
    // The neighbouring /64 is checked.
    EXPECT_EQ(401, exchange(at("3::1"), loginRequest("guess")).status);
    EXPECT_EQ(checks + 1, auth->passwordChecks());
    EXPECT_EQ(1, log.count(QStringLiteral("log-ins from %1 refused").arg(logName("2")), QtWarningMsg))
        << log.lines().join('\n').toStdString();
}

TEST_F(PeerPrefixTest, TheSignalChannelCountsOneSlashSixtyFour)
{
    host::SignalServer::Options options;
    options.address = QStringLiteral("::1");
    options.certificatePath = vantor::testing::TestCertificates::shared().serverCertificate;
    options.keyPath = vantor::testing::TestCertificates::shared().serverKey;
    options.handshakeTimeoutMs = 600000;
    options.authenticationTimeoutMs = 600000;
    options.maxUnauthenticatedPerPeer = 2;
    auto channel = std::make_shared<host::SignalServer>(options, auth);
    QString error;
    ASSERT_TRUE(channel->start(&error)) << error.toStdString();
    vantor::testing::LogCapture log;
    // Two silent connections from two addresses of one /64 hold its bound, and one of
    // the neighbouring /64 its own.
    std::vector<std::unique_ptr<SilentPeer>> slashSixtyFour;
    slashSixtyFour.push_back(std::make_unique<SilentPeer>(at("4::1"), channel->port()));
    slashSixtyFour.push_back(std::make_unique<SilentPeer>(at("4:1::2"), channel->port()));
    SilentPeer neighbour(at("5::1"), channel->port());
    // A third address of the /64 makes one of its connections give way.
    SilentPeer newcomer(at("4:2::3"), channel->port());
    const auto closedOfTheSlashSixtyFour = [&] {
        int closed = 0;
        for (auto const& peer : slashSixtyFour)
            closed += peer->closed();
        return closed;
    };
    ASSERT_TRUE(vantor::testing::eventually([&] { return closedOfTheSlashSixtyFour() == 1; }));
    // Accepted before the newcomer: had its count been the same, it would be among those
    // that may have given way.
    EXPECT_TRUE(vantor::testing::eventually([&] {
        return log.count(QStringLiteral("a connection from %1 without a session was closed").arg(logName("4")),
                         QtWarningMsg) == 1;
    })) << log.lines().join('\n').toStdString();
    EXPECT_EQ(1, closedOfTheSlashSixtyFour());
    EXPECT_FALSE(neighbour.closed());
    EXPECT_FALSE(newcomer.closed());
    channel->stop();
}
