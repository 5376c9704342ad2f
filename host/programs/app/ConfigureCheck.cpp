/*
 * Checks configure input without storing anything, and returns an empty text when the input is
 * good. The bundle check goes in order from the file itself, to the OpenSSL PKCS#12 parse, to its
 * password MAC, to its contents. It ends with the same Qt import the plug-in uses, so a bundle
 * that passes here also loads there. The OpenSSL error queue is cleared around each step, so a
 * later reason never shows an earlier step's error.
 */
#include "host/programs/app/ConfigureCheck.h"

#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslKey>
#include <QUrl>

#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <memory>

namespace vantor {
namespace host {

namespace {

QString lastOpenSslError()
{
    char text[256] = {0};
    // The oldest queued error is taken, and the queue is emptied so nothing stays behind for the
    // next call. The result is an empty text when nothing was queued.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return QString();
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromLatin1(text);
}

} // namespace

QString ConfigureCheck::baseUrl(QString const& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().toLower() != QLatin1String("https") || parsed.host().isEmpty())
        return QStringLiteral("the HFE's base URL %1 is not an https URL (https://host[:port][/path])").arg(url);
    if (parsed.hasQuery() || parsed.hasFragment() || !parsed.userInfo().isEmpty())
        return QStringLiteral("the HFE's base URL %1 must not carry a user, a query or a fragment").arg(url);
    return QString();
}

QString ConfigureCheck::clientBundle(QString const& path, QByteArray const& password)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("client certificate %1: no such file").arg(path);
    if (!info.isFile())
        return QStringLiteral("client certificate %1: not a file").arg(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("client certificate %1: cannot be read: %2").arg(path, file.errorString());
    const QByteArray bytes = file.readAll();
    file.close();

    ERR_clear_error();
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(bytes.constData());
    // d2i_PKCS12 moves the cursor forward; the unique_ptr frees the bundle on every return below.
    std::unique_ptr<PKCS12, decltype(&PKCS12_free)> bundle(d2i_PKCS12(nullptr, &cursor, bytes.size()), &PKCS12_free);
    if (!bundle) {
        ERR_clear_error();
        return QStringLiteral("client certificate %1: not a PKCS#12 file").arg(path);
    }
    // An empty password may have been applied as "no password" or as an empty one.
    const char* pass = password.constData();
    // A bundle without a MAC skips the password check, and PKCS12_parse then decides.
    if (PKCS12_mac_present(bundle.get())) {
        bool verified = PKCS12_verify_mac(bundle.get(), pass, password.size()) == 1;
        // An empty password is tried first as an empty string, then as no password; if the second
        // one verifies, the parse below also gets a null password.
        if (!verified && password.isEmpty()) {
            verified = PKCS12_verify_mac(bundle.get(), nullptr, 0) == 1;
            pass = verified ? nullptr : pass;
        }
        // A failed MAC check leaves errors queued; clearing them lets lastOpenSslError report only
        // the parse's own error.
        ERR_clear_error();
        if (!verified)
            return QStringLiteral("client certificate %1: wrong password").arg(path);
    }
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    STACK_OF(X509)* chain = nullptr;
    if (PKCS12_parse(bundle.get(), pass, &key, &certificate, &chain) != 1) {
        const QString reason = lastOpenSslError();
        return QStringLiteral("client certificate %1: cannot be opened%2")
            .arg(path, reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
    }
    // The results are read before everything PKCS12_parse handed over is freed, so nothing leaks
    // on the error returns that follow.
    const bool hasKey = key != nullptr;
    const bool hasCertificate = certificate != nullptr;
    EVP_PKEY_free(key);
    X509_free(certificate);
    sk_X509_pop_free(chain, X509_free);
    if (!hasKey)
        return QStringLiteral("client certificate %1: holds no private key").arg(path);
    if (!hasCertificate)
        return QStringLiteral("client certificate %1: holds no certificate").arg(path);

    // What the plug-in does with it: the same import must succeed.
    file.open(QIODevice::ReadOnly);
    QSslKey qtKey;
    QSslCertificate qtCertificate;
    // Qt gets the file and the password exactly as given; the chain is not asked for.
    if (!QSslCertificate::importPkcs12(&file, &qtKey, &qtCertificate, nullptr, password))
        return QStringLiteral("client certificate %1: the TLS library cannot import it").arg(path);
    return QString();
}

} // namespace host
} // namespace vantor
