#pragma once

#include <openssl/ssl.h>

#include <string>

namespace vantor {
namespace testing {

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

    // Connects to 127.0.0.1:port and completes the handshake (no certificate check).
    bool connect(int port, int timeoutMs = 20000);
    bool send(std::string const& bytes);
    // Whether anything (an answer, the close alert, the end) came back; never waits.
    bool hasInput();
    // Reads one answer (up to its Content-Length, or up to the end); status 0: none.
    Answer readAnswer(int timeoutMs = 20000);
    // Whether the server let the connection go: after its TLS close alert (or without
    // one), the connection itself ended (its end of the stream, or a reset). Reads and
    // drops what came before; waits up to timeoutMs (0: only what is there). The close
    // alert alone, data after it or nothing within the time mean the server still holds
    // the connection.
    bool releasedByServer(int timeoutMs = 0);
    std::string const& received() const { return received_; }

private:
    bool fill(int timeoutMs);
    void close();

    int socket_ = -1;
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    bool ended_ = false;    // the TLS stream ended (the close alert, an error, the end)
    bool released_ = false; // the connection ended after that
    std::string buffer_;
    std::string received_;
};

} // namespace testing
} // namespace vantor
