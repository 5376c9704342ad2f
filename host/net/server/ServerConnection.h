#pragma once

#include <httplib.h>

#include <chrono>
#include <string>

namespace vantor {
namespace server {

// One accepted connection of the host's server (TLS or plain) as the HTTP library's
// stream, with limits in time and size that the library itself does not keep:
// the whole request head must arrive before a deadline and stay within a size, the
// body (read by the library through read()) before its own deadline and within a
// number of bytes on the wire. Every wait also ends when the server stops.
//
// The socket is non-blocking; bytes read beyond one request stay buffered for the
// next request on the same connection.
class ServerConnection : public httplib::Stream
{
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        std::size_t maxHeadBytes = 24 * 1024;
        std::size_t maxBodyWireBytes = 32 * 1024 * 1024;
        std::chrono::milliseconds headerTimeout{10000};
        std::chrono::milliseconds bodyTimeout{60000};
        std::chrono::milliseconds readTimeout{10000};
        std::chrono::milliseconds writeTimeout{10000};
        std::chrono::milliseconds idleTimeout{5000};
        // Reading what follows a refused request before the close (drainBeforeClose):
        // for this long at most, ending when nothing arrives for lingerIdle, and never
        // more than maxLingerBytes.
        std::chrono::milliseconds lingerTimeout{30000};
        std::chrono::milliseconds lingerIdle{5000};
        std::size_t maxLingerBytes = 64 * 1024 * 1024;
    };

    // Malformed: a head with a carriage return that does not end a line.
    enum class Failure { None, Closed, TimedOut, TooLarge, Malformed, Stopped, Broken };

    // Takes over the socket (closed by the destructor); ssl null: plain HTTP.
    ServerConnection(int socket, SSL* ssl, int stopFd, Limits const& limits);
    ~ServerConnection() override;

    ServerConnection(ServerConnection const&) = delete;
    ServerConnection& operator=(ServerConnection const&) = delete;

    // The TLS handshake (nothing to do for plain HTTP), within the header time-out.
    bool handshake();
    // Waits (up to the idle time-out, or the header time-out for a new connection's
    // first request) until the next request starts, then reads its whole head into
    // the buffer within the header time-out and size. Failure::None when it is there.
    // Lines may end with a bare LF as well as with CRLF; the head is handed on with
    // CRLF line ends (the body that follows it is left as it came).
    Failure readHead(bool firstRequest);
    // From here on reads are the request's body: its deadline starts now.
    void beginBody();
    // Why the last read failed (Failure::None when none did).
    Failure failure() const { return failure_; }

    // Writes a complete answer of the connection itself (no keep-alive after it);
    // extraHeaders: more header lines, each ending with CRLF.
    void writeRefusal(int status, std::string const& text, std::string const& extraHeaders = std::string());

    // The current request's body has this length (Content-Length); -1: not known.
    void setBodyLength(long long length) { bodyLength_ = length; }

    // After an answer that may leave part of a request unread, before the close: ends
    // the sending side, then reads and discards the rest of the request (up to the
    // body's length when it is known, else until the peer closes), bounded by the
    // limits' linger time-out, linger idle time and bytes; so that a peer still
    // sending reads the answer instead of a reset.
    void drainBeforeClose();

    // Asks that the connection closes after the current answer.
    void closeAfterAnswer() { closeAfterAnswer_ = true; }
    bool closingAfterAnswer() const { return closeAfterAnswer_; }
    // Whether the host's own handler answered the current request.
    void markAnswered() { answered_ = true; }
    bool answered() const { return answered_; }

    std::string const& peerAddress() const { return remoteIp_; }

    // httplib::Stream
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
    enum class Wait { Ready, TimedOut, Stopped, Broken };
    Wait waitFor(short events, Clock::time_point deadline) const;
    // Waits as receive does; false (with the failure noted) when the wait did not end ready.
    bool waitToReceive(short events, Clock::time_point deadline);
    // Reads what arrives into ptr (at most size bytes) before the deadline.
    ssize_t receive(char* ptr, size_t size, Clock::time_point deadline);
    std::size_t buffered() const { return buffer_.size() - start_; }
    // Ends of the head in the buffer: the offset just past its empty line, 0 while
    // there is none; Malformed (offset 0) for a carriage return not ending a line.
    std::size_t findHeadEnd(std::size_t from, bool& malformed) const;
    // Gives the head's bare LF line ends a CR.
    void normaliseHead(std::size_t headEnd);

    int socket_;
    SSL* ssl_;
    int stopFd_;
    Limits limits_;
    std::string buffer_;
    std::size_t start_ = 0;
    Clock::time_point bodyDeadline_;
    std::size_t bodyWireBytes_ = 0;
    std::size_t headBytes_ = 0;   // of the current request's head in the buffer
    std::size_t delivered_ = 0;   // bytes read() handed on since the head was read
    long long bodyLength_ = -1;
    bool inBody_ = false;
    bool clean_ = true;
    Failure failure_ = Failure::None;
    bool closeAfterAnswer_ = false;
    bool answered_ = false;
    std::string remoteIp_, localIp_;
    int remotePort_ = 0, localPort_ = 0;
};

} // namespace server
} // namespace vantor
