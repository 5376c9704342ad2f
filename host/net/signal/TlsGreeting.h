#pragma once

namespace vantor {
namespace host {

// How far the first bytes of a connection are a whole ClientHello.
class TlsGreeting
{
public:
    enum State { Whole, Partial, Bad };

    // A client's ClientHello ends within this many bytes of its connection, records and all
    // (one is a few hundred bytes; the largest fits one record): a connection whose
    // ClientHello has not is closed before any TLS work.
    static constexpr int maxBytes = 24 * 1024;

    // Reads the handshake records at the start of a connection up to the end of their
    // ClientHello (which may span records). Anything else, or a ClientHello that cannot end
    // within maxBytes, is Bad.
    static TlsGreeting scan(unsigned char const* bytes, int size);

    State state;
    // Partial: the bytes of the connection it takes at least for the ClientHello to end.
    int needed = 0;
};

} // namespace host
} // namespace vantor
