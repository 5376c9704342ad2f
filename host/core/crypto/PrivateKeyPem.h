#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>

namespace vantor {
namespace common {

// A server's private key as PEM text: an RSA or an EC key without a passphrase, the kinds
// the host's servers and the HFE simulator take.
namespace PrivateKeyPem {

// The key the text holds; a null key when it holds none of those.
QSslKey read(QByteArray const& pem);

// Whether the key is the certificate's (the certificate's public key is the key's). A key
// that is not fails every TLS handshake.
bool belongsTo(QSslKey const& key, QSslCertificate const& certificate);

} // namespace PrivateKeyPem

} // namespace common
} // namespace vantor
