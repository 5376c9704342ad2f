#pragma once

#include <QByteArray>
#include <QString>

namespace vantor {
namespace common {

// The host's reversible form of stored passwords: AES-256-GCM under a host key.
// The key lives in a key file (the setting "Security/PasswordKeyFile" of the default
// QSettings, by default "password.key" in the application's data folder), made with
// 32 random bytes and owner-only permissions on first use. Plain texts are never logged.
class DatabaseHelper
{
public:
    // "v1:" followed by base64 of nonce, cipher text and tag; "" for an empty password.
    static QString chipper(QString const& plainText);
    // The plain text; "" (with a warning) when the text was not made under this key
    // or was altered.
    static QString dechipper(QString const& storedText);

    // Whether the key file holds a key this process can read. Never creates one: a
    // client that lacks the host's key must not make a key of its own, whose encoded
    // passwords the host could not read.
    static bool isKeyAvailable();

    static QString keyFilePath();
    // Overrides the setting for this process (tests, the host program's options).
    static void setKeyFilePath(QString const& path);

private:
    static QByteArray key();
};

} // namespace common
} // namespace vantor
