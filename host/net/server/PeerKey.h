#pragma once

#include <string>

namespace vantor {
namespace server {

// What the host counts as one peer wherever it bounds what a peer may hold or do (its
// connections, its share of the body budget, its handshakes at the signal channel, its
// log-ins, its once-a-minute warnings): an IPv4 address, or the /64 prefix of an IPv6
// address, since one host commonly holds a whole /64. Two kinds of IPv6 address are the
// IPv4 address they carry in their last 32 bits: an IPv4-mapped one (::ffff:0:0/96), and
// one of the well-known NAT64 prefix 64:ff9b::/96, by which a stateless translator hands
// on an IPv4 client ("64:ff9b::c000:221" is 192.0.2.33; the /64 would hold every client
// of the translator). Other NAT64 prefixes (the local-use 64:ff9b:1::/48, in which the
// network chooses where the IPv4 address sits, or a network's own) count by their /64
// as any IPv6 address.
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
