#pragma once

#include <QByteArray>
#include <QString>

namespace vantor {
namespace common {

// The host's reversible form of stored passwords: AES-256-GCM under a host key.
// The key lives in a key file (the setting "Security/PasswordKeyFile" of the default
// QSettings, by default "password.key" in the application's data folder), made with
// 32 random bytes and owner-only permissions when the host starts (ensureKey) or on
// first use. Plain texts and the key are never logged or printed.
//
// A client of a host server has no key of its own: there chipper() gives the request
// form "req:" + base64 of the UTF-8 text, which travels to the server only inside its
// TLS session, and the server turns it into the stored form with its key
// (toStoredForm) before anything is stored.
class DatabaseHelper
{
public:
    // The stored form: "v1:" followed by base64 of nonce, cipher text and tag ("" for
    // an empty password); in a process whose server encodes, the request form.
    static QString chipper(QString const& plainText);
    // What a host stores for a password text that reached it: "" stays "", the stored
    // form stays as it is, the request form and any other text are encoded with the
    // host's key (never kept in the clear). Throws std::runtime_error without a key.
    static QString toStoredForm(QString const& incoming);
    // The plain text; "" (with a warning) when the text was not made under this key
    // or was altered.
    static QString dechipper(QString const& storedText);

    // Whether the key file holds a key this process can read. Never creates one: a
    // client that lacks the host's key must not make a key of its own, whose encoded
    // passwords the host could not read.
    static bool isKeyAvailable();
    // The host at its start: makes the key file when there is none (owner-only, 32
    // random bytes). Throws std::runtime_error when the key can be neither read nor made.
    static void ensureKey();
    // Whether a password typed in this process can be stored: the key is here, or the
    // server this client works with encodes it.
    static bool canEncode();

    // Set by a client of a host server: passwords are encoded by the server.
    static void setServerEncodes(bool serverEncodes);
    static bool serverEncodes();

    // What is wrong with the key file at path: empty when it holds a key, and when there
    // is none (ensureKey makes it), else the reason ("is a folder, not a file", "not a
    // regular file", "damaged: …"). Only a regular file is opened, never a named pipe.
    static QString keyFileProblem(QString const& path);

    static QString keyFilePath();
    // Overrides the setting for this process (tests, the host program's options).
    static void setKeyFilePath(QString const& path);

private:
    static QByteArray key();
    static QString encodeWithKey(QString const& plainText);
};

} // namespace common
} // namespace vantor
