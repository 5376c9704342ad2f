/*
 * Tells whether an IPv6 TCP socket can bind ::1: the zeroed address asks for port 0, so the kernel
 * picks a free port. It returns an empty string on success, otherwise the reason with strerror's
 * text.
 */
#include "tests/host/support/LoopbackIpv6.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantor {
namespace testing {

std::string loopbackIpv6Missing()
{
    const int socket = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return std::string("no IPv6 socket: ") + std::strerror(errno);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    const bool bound = ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // errno is saved before close, which may overwrite it.
    const int error = errno;
    ::close(socket);
    if (!bound)
        return std::string("the loopback device has no IPv6 (::1): ") + std::strerror(error);
    return std::string();
}

} // namespace testing
} // namespace vantor
