// What the host counts as one peer: an IPv4 address or an IPv6 /64.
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
