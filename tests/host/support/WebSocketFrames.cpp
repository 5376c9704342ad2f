/*
 * Builds client-to-server WebSocket frames by hand: one opcode byte, a length byte with the mask
 * bit set, the fixed four-byte mask, then the payload XORed with that mask byte by byte.
 */
#include "tests/host/support/WebSocketFrames.h"

namespace vantor {
namespace testing {

QByteArray WebSocketFrames::maskedText(QByteArray const& payload)
{
    return masked(char(0x81), payload); // a whole text frame
}

QByteArray WebSocketFrames::maskedPing(QByteArray const& payload)
{
    return masked(char(0x89), payload.left(125));
}

QByteArray WebSocketFrames::masked(char opcode, QByteArray const& payload)
{
    QByteArray frame;
    frame.append(opcode);
    // Payloads under 126 bytes keep their length in the low seven bits. Longer ones put 126 there,
    // then a two-byte big-endian length. For example, 200 bytes gives 0xFE, 0x00, 0xC8.
    if (payload.size() < 126) {
        frame.append(char(0x80 | payload.size()));
    } else {
        frame.append(char(0x80 | 126));
        frame.append(char(payload.size() >> 8));
        frame.append(char(payload.size() & 0xff));
    }
    const QByteArray mask("\x12\x34\x56\x78", 4);
    frame.append(mask);
    for (int i = 0; i < payload.size(); ++i)
        frame.append(char(payload[i] ^ mask[i % 4]));
    return frame;
}

QByteArray WebSocketFrames::token(QString const& token)
{
    return maskedText(QStringLiteral("{\"auth-token\": \"%1\"}").arg(token).toUtf8());
}

} // namespace testing
} // namespace vantor
