// How far the first bytes of a TLS connection are a whole ClientHello: whole in one record
// or spanning several, partial with the bytes it takes at least to end, or bad.
#include "host/net/signal/TlsGreeting.h"
#include "tests/host/net/signal/ClientHellos.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vantor::host::TlsGreeting;
using vantor::testing::ClientHellos;

namespace {

// A record of the type (22: handshake) holding content.
std::string record(std::string const& content, char type = 22)
{
    // The record header is the type byte, version bytes 3 and 1, then the content length as two
    // bytes, high first; e.g. 200 bytes of content give 22,3,1,0,200 before them, 205 bytes in
    // all.
    return std::string {type, 3, 1, char(content.size() >> 8), char(content.size() & 0xff)} + content;
}

// A handshake message of the type (1: ClientHello) with a body of bodyBytes.
std::string message(int bodyBytes, char type = 1)
{
    // The message header is the type byte and a three-byte body length, high first, followed by
    // filler bytes; message(196) is 4 + 196 = 200 bytes.
    return std::string {type, char(bodyBytes >> 16), char(bodyBytes >> 8), char(bodyBytes)} +
           std::string(std::size_t(bodyBytes), 'h');
}

// Adapts a string to the scanner's pointer and length, passing its bytes unchanged.
TlsGreeting scan(std::string const& bytes)
{
    return TlsGreeting::scan(reinterpret_cast<unsigned char const*>(bytes.data()), int(bytes.size()));
}

// Every row is scanned on its own; SCOPED_TRACE names the row that fails.
TEST(TlsGreetingTest, TellsWhetherTheFirstBytesAreAWholeClientHello)
{
    const std::string hello = message(196); // 200 bytes with its header
    // The most a ClientHello may take: two records, the first full.
    const std::string largest = message(TlsGreeting::maxBytes - 10 - 4);
    // Taking out two record headers (10) and the message header (4) makes largest, spread over two
    // records, exactly maxBytes; tooLarge is one byte more and cannot fit.
    const std::string tooLarge = message(TlsGreeting::maxBytes - 9 - 4);
    const std::string real = ClientHellos::first();
    struct Row {
        const char* what;
        std::string bytes;
        TlsGreeting::State state;
        // The least number of bytes from the start that the scan says it must see before it can
        // decide.
        int needed;
    };
    // The needed values trace as follows. Nothing at all needs a 5-byte record header and at least
    // one content byte: 6. With hello's record header seen, 5 + 200 = 205. A first record holding
    // 120 of hello's 200 bytes means a second record: 200 + 5 + 5 = 210. A record with 2
    // message-header bytes is 7 bytes, plus a further record header and a byte: 13. Nine bytes
    // (record and message headers) already give the largest's length, so it needs maxBytes.
    const std::vector<Row> rows {
        {"one record", record(hello), TlsGreeting::Whole, 0},
        {"one record and bytes after it", record(hello) + "x", TlsGreeting::Whole, 0},
        {"two records", record(hello.substr(0, 120)) + record(hello.substr(120)), TlsGreeting::Whole, 0},
        {"a record each for its header's bytes and its body",
         record(hello.substr(0, 1)) + record(hello.substr(1, 1)) + record(hello.substr(2, 2)) +
             record(hello.substr(4)),
         TlsGreeting::Whole, 0},
        {"a client's, in one record", real, TlsGreeting::Whole, 0},
        {"a client's, in records of 50 bytes", ClientHellos::inRecordsOf(real, 50), TlsGreeting::Whole, 0},

        {"nothing", "", TlsGreeting::Partial, 6},
        {"part of a record header", record(hello).substr(0, 3), TlsGreeting::Partial, 6},
        {"a record header", record(hello).substr(0, 5), TlsGreeting::Partial, 205},
        {"one record but its last byte", record(hello).substr(0, 204), TlsGreeting::Partial, 205},
        {"a client's but its last byte", real.substr(0, real.size() - 1), TlsGreeting::Partial, int(real.size())},
        {"the first of two records", record(hello.substr(0, 120)), TlsGreeting::Partial, 210},
        {"the first of two records and part of the second",
         record(hello.substr(0, 120)) + record(hello.substr(120)).substr(0, 30), TlsGreeting::Partial, 210},
        {"the start of the first of two records", record(hello.substr(0, 120)).substr(0, 25),
         TlsGreeting::Partial, 210},
        {"a record with half its message's header", record(hello.substr(0, 2)), TlsGreeting::Partial, 13},
        {"the start of the largest that may come", record(largest.substr(0, 16 * 1024)).substr(0, 9),
         TlsGreeting::Partial, TlsGreeting::maxBytes},

        {"an upgrade request", "GET / HTTP/1.1\r\n", TlsGreeting::Bad, 0},
        {"an application data record", record(hello, 23), TlsGreeting::Bad, 0},
        {"a record of another version", std::string("\x16\x02\x01\x00\x08", 5), TlsGreeting::Bad, 0},
        {"an empty record", record(""), TlsGreeting::Bad, 0},
        {"a record over 16 KiB", std::string("\x16\x03\x01\x40\x01", 5), TlsGreeting::Bad, 0},
        {"another handshake message", record(message(196, 2)), TlsGreeting::Bad, 0},
        {"a second record that is no handshake", record(hello.substr(0, 120)) + record(hello.substr(120), 23),
         TlsGreeting::Bad, 0},
        {"the start of one that cannot end within the bound", record(tooLarge.substr(0, 16 * 1024)).substr(0, 9),
         TlsGreeting::Bad, 0},
        {"the start of one of 16 MiB", record(std::string("\x01\xff\xff\xff", 4)), TlsGreeting::Bad, 0},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        const TlsGreeting greeting = scan(row.bytes);
        // Each Bad row breaks one rule: a record type other than handshake, major version 2, an
        // empty record, a length of 0x4001 (16385, over 16 KiB), a message type other than 1, a
        // message too long for maxBytes, or a second record that is no handshake.
        EXPECT_EQ(greeting.state, row.state);
        // needed is compared only where the scan is Partial.
        if (row.state == TlsGreeting::Partial) {
            EXPECT_EQ(greeting.needed, row.needed);
        }
    }
}

} // namespace
