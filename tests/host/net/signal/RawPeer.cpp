/*
 * Manages one plain TCP connection to a loopback port from a chosen local address, for tests of a
 * peer that sends but never reads. It sends bytes, waits until the kernel's send queue has been
 * acknowledged, half-closes, and checks without blocking whether the host answered or closed.
 */
#include "tests/host/net/signal/RawPeer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace vantor {
namespace testing {

RawPeer::RawPeer(const char* from, std::uint16_t port, std::string const& bytes)
{
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // Port 0 is kept in local, so the kernel picks the source port when binding to that address.
    inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    EXPECT_EQ(::connect(socket_, reinterpret_cast<sockaddr*>(&server), sizeof server), 0);
    if (!bytes.empty())
        send(bytes);
}

RawPeer::~RawPeer()
{
    ::close(socket_);
}

void RawPeer::send(std::string const& bytes)
{
    EXPECT_EQ(::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
}

bool RawPeer::arrived()
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int unacknowledged = 0;
    // SIOCOUTQ gives the bytes still unacknowledged in the send queue. The loop polls every
    // millisecond and returns false if bytes remain after 10 s.
    while (::ioctl(socket_, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0 &&
           std::chrono::steady_clock::now() < end)
        ::usleep(1000);
    return unacknowledged == 0;
}

void RawPeer::endSending()
{
    ::shutdown(socket_, SHUT_WR);
}

void RawPeer::look()
{
    char buffer[4096];
    // Drains until recv would block. Any data sets answered; a return of 0 or any other error sets
    // closed, after which later calls do nothing.
    while (!closed) {
        const ssize_t size = ::recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (size > 0)
            answered = true;
        else if (size == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            closed = true;
        else
            return;
    }
}

} // namespace testing
} // namespace vantor
