/*
 * Produces ClientHello bytes for tests that write them to a socket by hand. first runs an OpenSSL
 * client handshake over memory BIOs and keeps whatever it wrote. inRecordsOf cuts that record's
 * body into smaller records.
 */
#include "tests/host/net/signal/ClientHellos.h"

#include <openssl/ssl.h>

namespace vantor {
namespace testing {

std::string ClientHellos::first()
{
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL* ssl = SSL_new(context);
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    SSL_set_bio(ssl, in, out);
    SSL_set_connect_state(ssl);
    // The input BIO is empty, so the handshake stops after writing its hello to out.
    SSL_do_handshake(ssl);
    char* data = nullptr;
    const long size = BIO_get_mem_data(out, &data);
    std::string hello(data, static_cast<std::size_t>(size));
    SSL_free(ssl);
    SSL_CTX_free(context);
    return hello;
}

std::string ClientHellos::inRecordsOf(std::string const& hello, std::size_t piece)
{
    std::string records;
    // Skips the 5-byte record header. Each piece gets the original's first 3 bytes and a new
    // two-byte length, so a 300-byte body cut into pieces of 128 yields records of 128, 128 and
    // 44.
    for (std::size_t at = 5; at < hello.size(); at += piece) {
        const std::string content = hello.substr(at, piece);
        records += hello.substr(0, 3);
        records += char(content.size() >> 8);
        records += char(content.size() & 0xff);
        records += content;
    }
    return records;
}

} // namespace testing
} // namespace vantor
