// What the host counts as one peer: an IPv4 address (also carried in IPv6) or an IPv6 /64.
#include "host/net/server/PeerKey.h"

#include <gtest/gtest.h>

#include <string>

using vantor::server::PeerKey;

TEST(PeerKeyTest, AnIpv4AddressOrAnIpv6SlashSixtyFourIsOnePeer)
{
    struct Case {
        const char* address;
        const char* key;
    };
    const Case cases[] = {
        {"192.0.2.7", "192.0.2.7"},
        {"127.0.0.1", "127.0.0.1"},
        // IPv4-mapped: its IPv4 address, in either spelling.
        {"::ffff:192.0.2.7", "192.0.2.7"},
        {"::ffff:c000:207", "192.0.2.7"},
        // Of the well-known NAT64 prefix 64:ff9b::/96: the IPv4 client it carries, in
        // either spelling, and two clients are two peers.
        {"64:ff9b::c000:221", "192.0.2.33"},
        {"64:ff9b::192.0.2.33", "192.0.2.33"},
        {"64:ff9b::c633:6407", "198.51.100.7"},
        // Not of the /96 (a bit set in its middle 64 bits, or of the local-use NAT64 prefix
        // 64:ff9b:1::/48): a /64 as any IPv6 address.
        {"64:ff9b::1:0:c000:221", "64:ff9b::/64"},
        {"64:ff9b:0:100::c000:221", "64:ff9b:0:100::/64"},
        {"64:ff9b:1::c000:221", "64:ff9b:1::/64"},
        // Two addresses of one /64 are one peer ...
        {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
        {"2001:db8:1:2:ffff:ffff:ffff:fffe", "2001:db8:1:2::/64"},
        {"2001:0DB8:0001:0002:0000:0000:0000:0009", "2001:db8:1:2::/64"},
        // ... and neighbouring /64s are two.
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"2001:db8:1:1:8000::1", "2001:db8:1:1::/64"},
        {"::1", "::/64"},
        {"fe80::1%eth0", "fe80::/64"},
        // No address: its own key.
        {"", ""},
        {"not an address", "not an address"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.key, PeerKey::of(c.address)) << c.address;
}
