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
