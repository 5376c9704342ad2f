#pragma once

#include <QByteArray>
#include <QString>

namespace vantor {
namespace testing {

// WebSocket frames as a client writes them by hand.
class WebSocketFrames
{
public:
    // One whole text frame, masked as a client's must be.
    static QByteArray maskedText(QByteArray const& payload);
    // A ping (a payload of 125 bytes at most), masked.
    static QByteArray maskedPing(QByteArray const& payload);
    // The first message a client of the signal channel sends: {"auth-token": token}.
    static QByteArray token(QString const& token);

private:
    static QByteArray masked(char opcode, QByteArray const& payload);
};

} // namespace testing
} // namespace vantor
