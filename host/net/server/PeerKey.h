#pragma once

#include <string>

namespace vantor {
namespace server {

// What the host counts as one peer wherever it bounds what a peer may hold or do (its
// connections, its share of the body budget, its handshakes at the signal channel, its
// log-ins, its once-a-minute warnings): an IPv4 address, or the /64 prefix of an IPv6
// address, since one host commonly holds a whole /64. An IPv4-mapped IPv6 address is its
// IPv4 address.
//
// Keys are text: "192.0.2.7", "2001:db8:1:2::/64" (the prefix as inet_ntop prints it, so
// that warnings name the peer as it is counted).
class PeerKey
{
public:
    // The key of an address as text (dotted IPv4, or IPv6 with an optional "%zone"). Text
    // that is no address (empty when a request came from no connection) is its own key.
    static std::string of(std::string const& address);
};

} // namespace server
} // namespace vantor
