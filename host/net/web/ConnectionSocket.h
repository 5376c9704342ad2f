#pragma once

#include <QElapsedTimer>
#include <QString>

namespace vexo {
namespace common {

// The client connection's TCP socket and every wait on it. Deadlines are milliseconds
// into the running exchange, on the exchange's clock. A thread other than the main
// thread waits for bytes in the read itself, bounded by the socket's receive time-out;
// the application's main thread waits in a local event loop (it keeps handling its
// events), and any thread waits to send or connect in poll().
class ConnectionSocket
{
public:
    explicit ConnectionSocket(QElapsedTimer const& clock) : clock_(clock) {}
    ~ConnectionSocket() { close(); }

    ConnectionSocket(ConnectionSocket const&) = delete;
    ConnectionSocket& operator=(ConnectionSocket const&) = delete;

    // Done, or why not: the deadline passed, the peer ended the connection, or no
    // connection came about; error() and reason() tell the socket's error
    // (QAbstractSocket::SocketError) and its text.
    enum class Result { Done, TimedOut, Ended, Failed };

    static QString remoteClosedText();

    // An exchange starts: it waits in the calling thread's way.
    void beginExchange();
    // An answer is awaited: it cannot be there yet.
    void expectAnswer() { mustWait_ = true; }

    // Opens a TCP connection (Nagle's algorithm off), trying each address of host.
    Result connect(QString const& host, quint16 port, qint64 deadline);
    // One write of at most size bytes; sent tells how many went out. When the socket
    // has no room, it first waits for room (watchInput: or for bytes from the peer,
    // whichever comes first) and returns Done with sent 0.
    Result send(char const* data, qint64 size, qint64 deadline, bool watchInput, qint64* sent);
    // Reads what arrives (at most size bytes, got of them), waiting first when the
    // socket has shown that it is empty.
    Result receive(char* into, int size, qint64 deadline, int* got);
    // Reads what has arrived already, without waiting: got 0 when nothing has.
    Result receiveNow(char* into, int size, int* got);
    void close();

    bool isOpen() const { return fd_ >= 0; }
    // Nothing arrived and no close since the last answer.
    bool isQuiet() const;
    // The peer sent something that is not read yet (or closed the connection).
    bool hasInput() const;

    int error() const { return error_; }
    QString const& reason() const { return reason_; }

private:
    enum class Wait { Ready, TimedOut };
    // Waits until the socket is ready for events or the deadline.
    Wait waitFor(short events, qint64 deadline);
    // Sets the socket's receive time-out for a blocking read that ends by the deadline;
    // false when the deadline has passed or the time-out cannot be set.
    bool armReadTimeout(qint64 deadline);
    Result ended(int error, QString reason);
    // The end of the connection, or the error, behind a failed read or write (errno).
    Result endedBy(int error);

    QElapsedTimer const& clock_;
    int fd_ = -1;
    bool mustWait_ = true; // the socket was found empty: wait before reading
    bool mainThread_ = false; // the running exchange waits in the main thread's event loop
    qint64 readTimeoutMs_ = 0; // the socket's receive time-out (0: none set)
    int error_ = -1;
    QString reason_;
};

} // namespace common
} // namespace vexo
