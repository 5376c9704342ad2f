#include "tests/host/support/LocalIpv6Prefix.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace vantor {
namespace testing {

namespace {

// Whether ::1 takes a listening socket (IPv6 may be off).
bool loopbackHasIpv6()
{
    const int socket = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return false;
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    const bool bound = ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(socket);
    return bound;
}

} // namespace

LocalIpv6Prefix::LocalIpv6Prefix(std::string prefix) : prefix_(std::move(prefix))
{
    if (::geteuid() != 0) {
        reason_ = "routing a prefix to the loopback device needs root";
        return;
    }
    if (!loopbackHasIpv6()) {
        reason_ = "the loopback device has no IPv6 (::1)";
        return;
    }
    // replace: a route left by a run that was killed is taken over.
    const std::string add = "ip -6 route replace local " + prefix_ + " dev lo >/dev/null 2>&1";
    if (std::system(add.c_str()) != 0) {
        reason_ = "`" + add.substr(0, add.find(" >")) + "` failed (is iproute2 installed?)";
        return;
    }
    available_ = true;
}

LocalIpv6Prefix::~LocalIpv6Prefix()
{
    if (!available_)
        return;
    const std::string remove = "ip -6 route del local " + prefix_ + " dev lo >/dev/null 2>&1";
    // A route left behind only makes the prefix's addresses local to this machine.
    [[maybe_unused]] const int status = std::system(remove.c_str());
}

} // namespace testing
} // namespace vantor
