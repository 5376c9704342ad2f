#pragma once

#include <cstdint>
#include <string>

namespace vantor {
namespace testing {

// A TCP connection to 127.0.0.1:port from a loopback address that sends what it is told
// (or nothing) and never answers.
class RawPeer
{
public:
    RawPeer(const char* from, std::uint16_t port, std::string const& bytes = std::string());
    ~RawPeer();
    RawPeer(RawPeer const&) = delete;
    RawPeer& operator=(RawPeer const&) = delete;

    void send(std::string const& bytes);
    // Waits, without turning the event loop, until the host's kernel has taken what was
    // sent (acknowledged it); false when it has not within 10 s.
    bool arrived();
    // A TCP half-close: it sends nothing more.
    void endSending();
    // Takes what has come, never waiting.
    void look();

    bool answered = false; // the host sent something
    bool closed = false;   // the host closed it

private:
    int socket_ = -1;
};

} // namespace testing
} // namespace vantor
