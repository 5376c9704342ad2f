#pragma once

#include <openssl/ssl.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace benchserver {

// An HTTPS client that posts to the trivial route (or fetches from the big one) of a server on 127.0.0.1, one request
// at a time, from a chosen source address, on a fresh TLS connection for every request
// or on a kept one. Every wait (connect, handshake, write, answer) ends at the request's
// deadline (non-blocking socket and poll), so that a server that never answers shows
// as a time-out instead of a hang.
class DeadlineHttpsClient
{
public:
    using Clock = std::chrono::steady_clock;

    struct Answer {
        int status = 0;        // 0: none came
        bool timedOut = false; // no answer before the deadline
        std::string error;     // why there was none, when not for the deadline
        double seconds = 0;    // from the start of the request (its connection's too) to the whole answer
    };

    // context: the TLS client context (shared, not owned); keepConnection: reuse the
    // connection for the next request while the server keeps it.
    DeadlineHttpsClient(SSL_CTX* context, std::string sourceAddress, std::uint16_t port, bool keepConnection);
    ~DeadlineHttpsClient();
    DeadlineHttpsClient(DeadlineHttpsClient const&) = delete;
    DeadlineHttpsClient& operator=(DeadlineHttpsClient const&) = delete;

    // Posts body; waits for the answer at most cap.
    Answer post(std::string const& body, std::chrono::milliseconds cap);
    // Posts a chunked body of bodyBytes on a connection of its own, reading while it
    // writes: it stops at a whole answer, at the server's close, or at cap. *sent: the
    // bytes of the request the connection took.
    Answer postChunked(long long bodyBytes, std::chrono::milliseconds cap, long long* sent);

    // What fetchSlowly() read of an answer's body.
    struct Fetched {
        long long announced = -1; // its Content-Length (-1: no head came)
        long long bodyBytes = 0;  // that arrived
        bool intact = true;       // every byte that arrived is the route's (bigByte())
        bool whole() const { return announced >= 0 && bodyBytes == announced && intact; }
    };
    // GETs target on a connection of its own and reads the answer at bytesPerSecond at
    // most (what is there, then a sleep to hold the rate), checking its body against
    // bigByte(); waits at most cap beyond the time the rate itself takes for expectedBytes.
    // The status is set as soon as the head came; *fetched tells how much of the body did.
    Answer fetchSlowly(std::string const& target, long long bytesPerSecond, long long expectedBytes,
                       std::chrono::milliseconds cap, Fetched* fetched);

private:
    enum class Wait { Ready, TimedOut, Failed };
    Wait waitFor(short events, Clock::time_point deadline) const;
    // Waits as the last TLS call asks (result: its return value); false with answer set when it cannot go on.
    bool waitForTls(int result, Clock::time_point deadline, Answer& answer, const char* step);
    bool open(Clock::time_point deadline, Answer& answer);
    // Writes the whole request; false (with answer's error) when it cannot by the deadline.
    bool sendAll(std::string const& request, Clock::time_point deadline, Answer& answer);
    // One request on the open connection; *gotBytes: whether any byte of an answer arrived.
    void exchange(std::string const& request, Clock::time_point deadline, Answer& answer, bool* gotBytes);
    // clean: the connection is sound, and is ended with the TLS close alert.
    void close(bool clean = false);

    SSL_CTX* context_;
    std::string source_;
    std::uint16_t port_;
    bool keep_;
    int socket_ = -1;
    SSL* ssl_ = nullptr;
};

} // namespace benchserver
