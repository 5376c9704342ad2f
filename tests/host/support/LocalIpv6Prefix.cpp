#include "tests/host/support/LocalIpv6Prefix.h"

#include "tests/host/support/LoopbackIpv6.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace vantor {
namespace testing {

LocalIpv6Prefix::LocalIpv6Prefix()
{
    // fd00::/8 and a 40-bit global ID, as a site picks its unique local /48.
    std::random_device random;
    const std::uint64_t globalId =
        std::uniform_int_distribution<std::uint64_t>(0, (std::uint64_t{1} << 40) - 1)(random);
    char groups[sizeof "fdff:ffff:ffff"];
    std::snprintf(groups, sizeof groups, "%x:%x:%x", unsigned(0xfd00 | (globalId >> 32 & 0xff)),
                  unsigned(globalId >> 16 & 0xffff), unsigned(globalId & 0xffff));
    groups_ = groups;
    prefix_ = groups_ + "::/48";
    if (::geteuid() != 0) {
        reason_ = "routing a prefix to the loopback device needs root";
        return;
    }
    // A route in the namespace the program shares would stay there if the program were
    // killed: none is ever made outside the test's own namespace.
    if (::unshare(CLONE_NEWNET) != 0) {
        reason_ = std::string("no network namespace of the test's own: ") + std::strerror(errno);
        return;
    }
    if (std::system("ip link set lo up >/dev/null 2>&1") != 0) {
        reason_ = "`ip link set lo up` failed in the test's network namespace (is iproute2 installed?)";
        return;
    }
    reason_ = loopbackIpv6Missing();
    if (!reason_.empty())
        return;
    const std::string add = "ip -6 route add local " + prefix_ + " dev lo >/dev/null 2>&1";
    if (std::system(add.c_str()) != 0) {
        reason_ = "`" + add.substr(0, add.find(" >")) + "` failed";
        return;
    }
    available_ = true;
}

LocalIpv6Prefix::~LocalIpv6Prefix()
{
    if (!available_)
        return;
    // The namespace goes with the program (and the route with it); the route goes now.
    const std::string remove = "ip -6 route del local " + prefix_ + " dev lo >/dev/null 2>&1";
    [[maybe_unused]] const int status = std::system(remove.c_str());
}

} // namespace testing
} // namespace vantor
