#pragma once

#include "host/net/server/InputBuffer.h"

#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace vantor {
namespace server {

// One accepted connection of the host's server (TLS or plain).
//
// Every call on it returns at once: the TLS handshake's steps, reading into its input,
// writing what is queued as far as the socket takes it, reading and dropping what
// follows a refusal. Once a whole request (head and body) is in the input, a request
// thread serves it as the HTTP library's stream: read() hands on the buffered bytes
// and write() queues the answer; neither touches the socket, so a peer that does not
// read holds no thread. The answer is then written by flush().
//
// The socket is non-blocking; bytes read beyond one request stay buffered for the
// next request on the same connection.
class ServerConnection : public httplib::Stream
{
public:
    using Clock = std::chrono::steady_clock;

    // Why reading a request's body stopped short (Malformed: chunks the server refuses).
    enum class Failure { None, Closed, TimedOut, TooLarge, Malformed };
    // The outcome of a step of the event loop: finished, to be retried when the socket
    // is readable or writable, the peer ended its side in order, or the connection
    // broke.
    enum class Io { Done, WantRead, WantWrite, Closed, Broken };

    // Takes over the socket (closed by the destructor); ssl null: plain HTTP.
    ServerConnection(int socket, SSL* ssl);
    ~ServerConnection() override;

    ServerConnection(ServerConnection const&) = delete;
    ServerConnection& operator=(ServerConnection const&) = delete;

    // The TLS session (null for plain HTTP).
    SSL* ssl() const { return ssl_; }
    std::string const& peerAddress() const { return remoteIp_; }
    int peerPort() const { return remotePort_; }
    // Expires when the connection is closed (its object goes).
    std::weak_ptr<const void> liveness() const { return alive_; }
    // The peer as the server counts it (PeerKey).
    std::string const& peer() const { return peer_; }

    // ---- The event loop's side: none of these waits.

    // A step of the TLS handshake (Done at once for plain HTTP).
    Io handshake();
    // Reads what has arrived, up to maxBytes, to the end of the buffer; *got: how many.
    Io receive(std::size_t maxBytes, std::size_t* got);
    // Reads and drops what has arrived, up to maxBytes; *got: how many.
    Io discard(std::size_t maxBytes, std::size_t* got);
    // Whether the TLS session holds received bytes not yet read (no socket event
    // announces them).
    bool hasPendingInput() const;
    // The bytes received and not yet handed on: the request being read and whatever
    // follows it.
    InputBuffer& input() { return input_; }
    // Frees the memory of what was handed on and written.
    void compact();
    // Queues a complete answer of the connection itself (it closes after it);
    // extraHeaders: more header lines, each ending with CRLF.
    void queueRefusal(int status, std::string const& text, std::string const& extraHeaders = std::string());
    // Queues raw bytes (the interim "100 Continue"); noted, so that the library's own
    // interim answer to the same request is not written again.
    void queueContinue();
    // Writes what is queued (refusals, the interim answer, answers) as far as the
    // socket takes it.
    Io flush();
    bool hasOutput() const { return outStart_ < output_.size(); }
    // What is queued and not yet written.
    std::size_t outputBytes() const { return output_.size() - outStart_; }
    // Bytes received by the system (or the TLS session) and not yet read: the wire's,
    // which for TLS are more than what they carry.
    std::size_t unreadBytes() const;
    // Bytes of the wire that have arrived since the connection began, read or not.
    std::uint64_t arrivedBytes() const;
    // The round trip to the peer as the system measures it (0 when unknown).
    std::chrono::milliseconds roundTrip() const;
    // Tells a TLS peer that nothing more comes (once, never waiting); the socket stays
    // open for reading.
    void sendCloseAlert();
    // Marks the connection as broken: no closing alert when it is closed.
    void markBroken() { clean_ = false; }

    // ---- The request.

    // A new request's head, normalised, is the first headBytes of the input.
    void beginRequest(std::size_t headBytes);
    // What read() gives once the buffered bytes are handed on: the end (None, Closed),
    // or a failure (TimedOut, TooLarge, Malformed) the handler answers.
    void setBodyEnd(Failure end) { bodyEnd_ = end; }
    // Why the last read failed (Failure::None when none did).
    Failure failure() const { return failure_; }
    // The current request's body has this length (Content-Length); -1: not known.
    void setBodyLength(long long length) { bodyLength_ = length; }
    // What of the current request is still to come after the answer: the body's
    // length less what was read of it; -1: not known (everything until the peer
    // closes). Drops the part of it already in the input.
    long long dropRestOfRequest();

    // Asks that the connection closes after the current answer.
    void closeAfterAnswer() { closeAfterAnswer_ = true; }
    bool closingAfterAnswer() const { return closeAfterAnswer_; }
    // Whether the host's own handler answered the current request.
    void markAnswered() { answered_ = true; }
    bool answered() const { return answered_; }

    // httplib::Stream (a request thread's side)
    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return socket_; }

    // The connection that the calling thread serves now (null outside a request).
    static ServerConnection* current();
    static void setCurrent(ServerConnection* connection);

private:
    // What a TLS call that did not finish (its result) means: a wait, the peer's
    // orderly end, or a broken connection.
    Io tlsOutcome(int result);
    // Bytes the system holds received for the socket and not yet read.
    std::size_t queuedBytes() const;
    // One read of at most size bytes into ptr.
    Io readSome(char* ptr, std::size_t size, std::size_t* got);

    int socket_;
    SSL* ssl_;
    InputBuffer input_;
    std::string output_;
    std::size_t outStart_ = 0;
    std::uint64_t wireRead_ = 0;  // bytes read from a plain socket
    std::size_t headBytes_ = 0;   // of the current request's head in the buffer
    std::size_t delivered_ = 0;   // bytes read() handed on since the request began
    long long bodyLength_ = -1;
    Failure bodyEnd_ = Failure::None;
    Failure failure_ = Failure::None;
    bool continueSent_ = false;
    bool clean_ = true;
    bool alertSent_ = false;
    bool closeAfterAnswer_ = false;
    bool answered_ = false;
    std::string remoteIp_, localIp_;
    std::string peer_;
    int remotePort_ = 0, localPort_ = 0;
    const std::shared_ptr<const void> alive_ = std::make_shared<char>();
};

} // namespace server
} // namespace vantor
