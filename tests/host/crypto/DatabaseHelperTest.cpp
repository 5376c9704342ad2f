#include "host/crypto/DatabaseHelper.h"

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
