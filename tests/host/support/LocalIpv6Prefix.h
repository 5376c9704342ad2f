#pragma once

#include <string>

namespace vantor {
namespace testing {

// An IPv6 prefix routed to the loopback device for the life of the object, so that a test
// can open connections to ::1 from many addresses of it (bound with IP_FREEBIND), as
// clients of one IPv6 host or of several would. Adding the route needs root and the `ip`
// command; without them available() is false and reason() says why.
class LocalIpv6Prefix
{
public:
    // prefix: e.g. "fd00:5e1:1::/48", one of its own per test program (programs run at
    // once must not share one).
    explicit LocalIpv6Prefix(std::string prefix);
    ~LocalIpv6Prefix();
    LocalIpv6Prefix(LocalIpv6Prefix const&) = delete;
    LocalIpv6Prefix& operator=(LocalIpv6Prefix const&) = delete;

    bool available() const { return available_; }
    std::string const& reason() const { return reason_; }

private:
    const std::string prefix_;
    bool available_ = false;
    std::string reason_;
};

} // namespace testing
} // namespace vantor
