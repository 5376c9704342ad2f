#include "host/net/server/PeerKey.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace vantor {
namespace server {

namespace {

// Whether the address is of the well-known NAT64 prefix 64:ff9b::/96.
bool isWellKnownNat64(in6_addr const& address)
{
    static const unsigned char prefix[12] = {0x00, 0x64, 0xff, 0x9b};
    return std::memcmp(address.s6_addr, prefix, sizeof prefix) == 0;
}

} // namespace

std::string PeerKey::of(std::string const& address)
{
    char text[INET6_ADDRSTRLEN] = {};
    in_addr v4 {};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1)
        return inet_ntop(AF_INET, &v4, text, sizeof text) ? std::string(text) : address;
    // A zone ("%eth0") names the interface, not the peer.
    const std::string bare = address.substr(0, address.find('%'));
    in6_addr v6 {};
    if (inet_pton(AF_INET6, bare.c_str(), &v6) != 1)
        return address;
    if (IN6_IS_ADDR_V4MAPPED(&v6) || isWellKnownNat64(v6)) {
        std::memcpy(&v4, &v6.s6_addr[12], sizeof v4);
        return inet_ntop(AF_INET, &v4, text, sizeof text) ? std::string(text) : address;
    }
    std::memset(&v6.s6_addr[8], 0, 8);
    if (!inet_ntop(AF_INET6, &v6, text, sizeof text))
        return address;
    return std::string(text) + "/64";
}

} // namespace server
} // namespace vantor
