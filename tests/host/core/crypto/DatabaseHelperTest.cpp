#include "host/core/crypto/DatabaseHelper.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using vantor::common::DatabaseHelper;

TEST(DatabaseHelper, ReversibleAuthenticatedAndKeyed)
{
    QTemporaryDir folder;
    const QString keyFile = folder.filePath("keys/password.key");
    DatabaseHelper::setKeyFilePath(keyFile);

    const QString secret = QString::fromUtf8("jelszó-Ω-123");
    const QString stored = DatabaseHelper::chipper(secret);
    EXPECT_TRUE(stored.startsWith("v1:"));
    EXPECT_FALSE(stored.contains(secret));
    EXPECT_NE(DatabaseHelper::chipper(secret), stored); // a new nonce every time
    EXPECT_EQ(DatabaseHelper::dechipper(stored), secret);
    EXPECT_EQ(DatabaseHelper::chipper(""), "");
    EXPECT_EQ(DatabaseHelper::dechipper(""), "");

    EXPECT_EQ(QFile(keyFile).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    EXPECT_EQ(QFile(keyFile).size(), 32);

    // Altered, foreign or plain texts give nothing.
    QByteArray raw = QByteArray::fromBase64(stored.mid(3).toLatin1());
    raw[raw.size() - 1] = raw[raw.size() - 1] ^ 1;
    EXPECT_EQ(DatabaseHelper::dechipper("v1:" + QString::fromLatin1(raw.toBase64())), "");
    EXPECT_EQ(DatabaseHelper::dechipper("plain password"), "");
    DatabaseHelper::setKeyFilePath(folder.filePath("other.key"));
    EXPECT_EQ(DatabaseHelper::dechipper(stored), "");
    DatabaseHelper::setKeyFilePath(keyFile);
    EXPECT_EQ(DatabaseHelper::dechipper(stored), secret); // the key file is reused, not replaced
}

// Asking for the key never makes one; a missing, short or unreadable file is no key.
TEST(DatabaseHelper, KeyAvailabilityWithoutCreatingAKey)
{
    QTemporaryDir folder;
    const QString keyFile = folder.filePath("keys/password.key");
    DatabaseHelper::setKeyFilePath(keyFile);
    EXPECT_FALSE(DatabaseHelper::isKeyAvailable());
    EXPECT_FALSE(QFile::exists(keyFile));

    {
        QFile shortFile(folder.filePath("short.key"));
        ASSERT_TRUE(shortFile.open(QIODevice::WriteOnly));
        shortFile.write("too short");
    }
    DatabaseHelper::setKeyFilePath(folder.filePath("short.key"));
    EXPECT_FALSE(DatabaseHelper::isKeyAvailable());

    DatabaseHelper::setKeyFilePath(keyFile);
    const QString stored = DatabaseHelper::chipper("secret"); // the host makes its key
    EXPECT_TRUE(DatabaseHelper::isKeyAvailable());
    // Another process pointed at the same file (a client given the host's key file).
    DatabaseHelper::setKeyFilePath(folder.filePath("keys/../keys/password.key"));
    EXPECT_TRUE(DatabaseHelper::isKeyAvailable());
    EXPECT_EQ(DatabaseHelper::dechipper(stored), "secret");
}

// The host makes its key at its start (owner-only, kept on later starts). A client whose
// server encodes makes no key: chipper() gives the request form, which only the host's
// toStoredForm turns into the stored form; other texts are encoded there too, and a
// stored form passes unchanged.
TEST(DatabaseHelper, KeyAtStartAndPasswordsEncodedByTheServer)
{
    QTemporaryDir folder;
    const QString hostKey = folder.filePath("host/password.key");
    DatabaseHelper::setKeyFilePath(hostKey);
    DatabaseHelper::ensureKey();
    ASSERT_TRUE(QFile::exists(hostKey));
    EXPECT_EQ(QFile(hostKey).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    QFile file(hostKey);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray key = file.readAll();
    file.close();
    DatabaseHelper::ensureKey(); // a second start keeps it
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), key);

    const QString clientKey = folder.filePath("client/password.key");
    DatabaseHelper::setKeyFilePath(clientKey);
    DatabaseHelper::setServerEncodes(true);
    EXPECT_TRUE(DatabaseHelper::canEncode());
    const QString secret = QString::fromUtf8("Tanúsítvány-jelszó 7");
    const QString request = DatabaseHelper::chipper(secret);
    EXPECT_TRUE(request.startsWith("req:"));
    EXPECT_EQ(DatabaseHelper::chipper(""), "");
    DatabaseHelper::setServerEncodes(false);
    EXPECT_FALSE(QFile::exists(clientKey));
    EXPECT_FALSE(DatabaseHelper::canEncode());

    DatabaseHelper::setKeyFilePath(hostKey);
    const QString stored = DatabaseHelper::toStoredForm(request);
    EXPECT_TRUE(stored.startsWith("v1:"));
    EXPECT_FALSE(stored.contains(request.mid(4)));
    EXPECT_EQ(DatabaseHelper::dechipper(stored), secret);
    EXPECT_EQ(DatabaseHelper::dechipper(request), ""); // never read as a stored password
    struct Case {
        QString incoming;
        QString plain; // what the stored form holds
    };
    for (auto const& c : {Case{"", ""}, Case{"plain text", "plain text"}, Case{stored, secret}}) {
        const QString out = DatabaseHelper::toStoredForm(c.incoming);
        EXPECT_TRUE(out.isEmpty() == c.incoming.isEmpty()) << c.incoming.toStdString();
        EXPECT_NE(out, c.plain.isEmpty() ? "x" : c.plain);
        EXPECT_EQ(DatabaseHelper::dechipper(out), c.plain);
    }
    EXPECT_EQ(DatabaseHelper::toStoredForm(stored), stored);
    EXPECT_THROW(DatabaseHelper::toStoredForm("req:%%%not base64"), std::runtime_error);

    // A host that can make no key says so at its start and cannot store a password.
    DatabaseHelper::setKeyFilePath(folder.filePath("host/password.key/inside"));
    EXPECT_THROW(DatabaseHelper::ensureKey(), std::runtime_error);
    EXPECT_THROW(DatabaseHelper::toStoredForm(request), std::runtime_error);
}
