#include "host/net/signal/TlsGreeting.h"

#include <algorithm>

namespace vantor {
namespace host {

namespace {

// TLS records: a 5-byte header (type, version, length) and at most 16 KiB of content.
constexpr int recordHeaderBytes = 5;
constexpr int maxRecordContent = 16 * 1024;
constexpr unsigned char handshakeRecord = 22;
constexpr unsigned char clientHelloMessage = 1;

} // namespace

TlsGreeting TlsGreeting::scan(unsigned char const* bytes, int size)
{
    int at = 0;                  // where the record being looked at starts
    long long handshakeBytes = 0; // in the whole records before it
    unsigned char header[4] = {};
    int headerBytes = 0;
    long long message = -1; // the ClientHello's length with its header, once known
    // Partial, or Bad when the bytes it takes are more than a ClientHello may have.
    const auto partial = [](long long needed) {
        return needed > maxBytes ? TlsGreeting{Bad} : TlsGreeting{Partial, int(needed)};
    };
    for (;;) {
        if (size - at < recordHeaderBytes)
            return partial(at + recordHeaderBytes + (message >= 0 ? message - handshakeBytes : 1));
        const unsigned char* record = bytes + at;
        const int length = record[3] << 8 | record[4];
        if (record[0] != handshakeRecord || record[1] != 3 || length == 0 || length > maxRecordContent)
            return TlsGreeting{Bad};
        const int present = std::min(length, size - at - recordHeaderBytes);
        for (int i = 0; headerBytes < 4 && i < present; ++i)
            header[headerBytes++] = record[recordHeaderBytes + i];
        if (headerBytes == 4 && message < 0) {
            if (header[0] != clientHelloMessage)
                return TlsGreeting{Bad};
            message = 4 + (header[1] << 16 | header[2] << 8 | header[3]);
        }
        if (present < length) {
            // Whatever of the message this record does not hold comes in another one.
            const long long beyond = message >= 0 ? message - handshakeBytes - length : 0;
            return partial(at + recordHeaderBytes + length + (beyond > 0 ? recordHeaderBytes + beyond : 0));
        }
        handshakeBytes += length;
        at += recordHeaderBytes + length;
        if (message >= 0 && handshakeBytes >= message)
            return TlsGreeting{Whole};
    }
}

} // namespace host
} // namespace vantor
