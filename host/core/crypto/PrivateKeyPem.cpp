#include "host/core/crypto/PrivateKeyPem.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace vantor {
namespace common {
namespace PrivateKeyPem {

QSslKey read(QByteArray const& pem)
{
    QSslKey key(pem, QSsl::Rsa, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(pem, QSsl::Ec, QSsl::Pem);
    return key;
}

bool belongsTo(QSslKey const& key, QSslCertificate const& certificate)
{
    if (key.isNull() || certificate.isNull())
        return false;
    const QByteArray der = certificate.toDer();
    auto const* data = reinterpret_cast<unsigned char const*>(der.constData());
    X509* x509 = d2i_X509(nullptr, &data, der.size());
    QByteArray pem = key.toPem();
    BIO* bio = BIO_new_mem_buf(pem.constData(), pem.size());
    // Never asks for a password: the key was read without one.
    auto noPassword = [](char*, int, int, void*) { return 0; };
    EVP_PKEY* privateKey = bio ? PEM_read_bio_PrivateKey(bio, nullptr, noPassword, nullptr) : nullptr;
    BIO_free(bio);
    OPENSSL_cleanse(pem.data(), size_t(pem.size()));
    const bool belongs = x509 && privateKey && X509_check_private_key(x509, privateKey) == 1;
    EVP_PKEY_free(privateKey);
    X509_free(x509);
    // A key of another kind than the certificate's leaves its reason queued: a TLS
    // handshake of this thread must not find it there.
    ERR_clear_error();
    return belongs;
}

} // namespace PrivateKeyPem
} // namespace common
} // namespace vantor
