#pragma once

#include <string>

namespace vantor {
namespace testing {

// A /48 routed to the loopback device for the life of the object, so that a test can open
// connections to ::1 from many addresses of it (bound with IP_FREEBIND), as clients of one
// IPv6 host or of several would. The route is made in a network namespace of the test's
// own: the object moves the thread that makes it into a new one (with its own loopback
// device, brought up), and the threads that thread starts from then on are in it too; so
// make it before the test starts the servers and clients that use it, from the thread
// that starts them. The namespace, and the route with it, goes when the program ends,
// however it ends (killed too); runs at once (two runs of one program too) never see each
// other's routes. The /48 is still a unique local one chosen at random (fd00::/8 and 40
// random bits). Making the namespace and the route needs root and the `ip` command;
// without them available() is false and reason() says why.
class LocalIpv6Prefix
{
public:
    LocalIpv6Prefix();
    ~LocalIpv6Prefix();
    LocalIpv6Prefix(LocalIpv6Prefix const&) = delete;
    LocalIpv6Prefix& operator=(LocalIpv6Prefix const&) = delete;

    bool available() const { return available_; }
    std::string const& reason() const { return reason_; }

    // The address of the /48 whose last five groups are rest: with fd3c:9a:e01::/48,
    // address("2:abcd::5") is "fd3c:9a:e01:2:abcd::5" (rest's first group numbers the /64).
    std::string address(std::string const& rest) const { return groups_ + ":" + rest; }

private:
    // The /48's three groups, each written out ("fd3c:9a:e01").
    std::string groups_;
    std::string prefix_;
    bool available_ = false;
    std::string reason_;
};

} // namespace testing
} // namespace vantor
