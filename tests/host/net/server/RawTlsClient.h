#pragma once

#include <openssl/ssl.h>

#include <cstddef>
#include <string>

namespace vantor {
namespace testing {

// How a RawTlsClient's socket is set up before it connects.
struct RawSocketOptions {
    // The server's address (IPv4 or IPv6); null: 127.0.0.1.
    const char* to = nullptr;
    // The local address the connection comes from (another loopback address stands for
    // another client machine; an address of a prefix routed to the loopback device, for
    // IPv6); null: any.
    const char* from = nullptr;
    // SO_RCVBUF (0: the system's): a small one keeps the server's writes short.
    int receiveBuffer = 0;
};

// A TLS client over loopback that sends exactly the bytes it is given (slowly, in
// pieces, malformed) and reads what comes back; blocking, every wait bounded.
class RawTlsClient
{
public:
    struct Answer {
        int status = 0;
        std::string head;
        std::string body;
    };

    RawTlsClient() = default;
    ~RawTlsClient();
    RawTlsClient(RawTlsClient const&) = delete;
    RawTlsClient& operator=(RawTlsClient const&) = delete;

    // Connects to 127.0.0.1:port (or options.to) and completes the handshake (no
    // certificate check).
    bool connect(int port, int timeoutMs = 20000);
    bool connect(int port, int timeoutMs, RawSocketOptions const& options);
    bool send(std::string const& bytes);
    // Ends the connection's sending (a TCP half-close, without the TLS close alert); it
    // can still read.
    void endSending();
    // Sends bytes again and again, never waiting, until the socket takes no more or
    // most times; *whole: how many times they went out whole. True when the socket
    // filled up: the connection then sends nothing more (its last bytes stay half
    // sent), it can still read.
    bool sendUntilFull(std::string const& bytes, std::size_t most, std::size_t* whole);
    // Whether anything (an answer, the close alert, the end) came back; never waits.
    bool hasInput();
    // Reads one answer (up to its Content-Length, or up to the end); status 0: none.
    Answer readAnswer(int timeoutMs = 20000);
    // Reads at most most bytes, waiting up to timeoutMs for the first; empty: none came
    // (the end, or nothing in time).
    std::string read(std::size_t most, int timeoutMs = 20000);
    // Whether the server let the connection go: after its TLS close alert (or without
    // one), the connection itself ended (its end of the stream, or a reset). Reads and
    // drops what came before; waits up to timeoutMs (0: only what is there). The close
    // alert alone, data after it or nothing within the time mean the server still holds
    // the connection.
    bool releasedByServer(int timeoutMs = 0);
    std::string const& received() const { return received_; }
    // Whether the TLS stream ended with the server's close alert (not cut).
    bool closeAlertReceived() const { return closeAlert_; }

private:
    bool fill(int timeoutMs);
    void close();

    int socket_ = -1;
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    bool ended_ = false;    // the TLS stream ended (the close alert, an error, the end)
    bool released_ = false; // the connection ended after that
    bool closeAlert_ = false;
    bool sendStuck_ = false; // sendUntilFull left bytes half sent
    std::string buffer_;
    std::string received_;
};

} // namespace testing
} // namespace vantor
