/*
 * Encrypts and decrypts stored passwords with AES-256-GCM under a 32-byte key kept in a key file.
 * key() loads the key once per path and caches it under keyMutex; loadOrCreateKey first tries to
 * create the file exclusively and otherwise reads it through readKeyFile, which opens only regular
 * files. chipper gives either the request form, when the server encodes, or the stored form from
 * encodeWithKey. toStoredForm turns any incoming text into the stored form, and dechipper reverses
 * encodeWithKey, answering "" on any failure instead of throwing.
 */
#include "host/core/crypto/DatabaseHelper.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace vantor {
namespace common {

namespace {

// Marks the stored form; dechipper rejects text without it.
const QByteArray prefix = QByteArrayLiteral("v1:");
// Marks the request form, which only toStoredForm decodes.
const QByteArray requestPrefix = QByteArrayLiteral("req:");
// Atomic, so setServerEncodes and readers on other threads need no lock.
std::atomic<bool> encodedByServer{false};
// 32 bytes for AES-256; the 12-byte nonce is set as the GCM IV length, and the tag is 16 bytes.
constexpr int keySize = 32;
constexpr int nonceSize = 12;
constexpr int tagSize = 16;

// Guards overriddenPath, cachedPath and cachedKey.
std::mutex keyMutex;
QString overriddenPath;
QString cachedPath;
// Valid only for cachedPath; key() reloads when the path differs.
QByteArray cachedKey;

// Frees the context on every exit, including a throw; ctx may be null when allocation fails, which
// both callers check.
struct CipherContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

// Missing is kept apart from Unusable because loadOrCreateKey reports a missing file after a
// failed create as a creation error.
enum class KeyFile { Missing, Read, Unusable };

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Reads the key file without blocking: it is looked at first and only a regular file is
// read (a named pipe would wait for a writer). *problem says what is wrong with an
// unusable one.
KeyFile readKeyFile(QString const& path, QByteArray* key, QString* problem)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat status {};
    // stat comes before open, so a pipe or device is never opened.
    if (::stat(native.constData(), &status) != 0) {
        // ENOENT is the only Missing case; any other stat error, such as EACCES, is Unusable.
        if (errno == ENOENT)
            return KeyFile::Missing;
        *problem = QStringLiteral("cannot be read (%1)").arg(systemError(errno));
        return KeyFile::Unusable;
    }
    if (S_ISDIR(status.st_mode)) {
        *problem = QStringLiteral("is a folder, not a file");
        return KeyFile::Unusable;
    }
    if (!S_ISREG(status.st_mode)) {
        *problem = QStringLiteral("not a regular file");
        return KeyFile::Unusable;
    }
    // Opened without waiting and looked at again: it may have been replaced meanwhile.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *problem = QStringLiteral("cannot be read (%1)").arg(systemError(errno));
        return KeyFile::Unusable;
    }
    // Checked again on the open descriptor, because the path may have been swapped after the stat.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        *problem = QStringLiteral("not a regular file");
        return KeyFile::Unusable;
    }
    // One byte longer than a key, so a longer file shows up: a 40-byte file fills all 33 bytes,
    // and 33 is not 32.
    QByteArray read(keySize + 1, '\0');
    ssize_t total = 0;
    for (;;) {
        const ssize_t got = ::read(fd, read.data() + total, static_cast<size_t>(read.size() - total));
        // A read interrupted by a signal is retried.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            // Wipes the partly read bytes before returning.
            OPENSSL_cleanse(read.data(), static_cast<size_t>(read.size()));
            *problem = QStringLiteral("cannot be read (%1)").arg(systemError(error));
            return KeyFile::Unusable;
        }
        total += got;
        // Stops at end of file (got is 0) or when the buffer is full; short reads loop.
        if (got == 0 || total == read.size())
            break;
    }
    ::close(fd);
    // For example, a 31-byte file or a 33-byte total is reported as damaged.
    if (total != keySize) {
        OPENSSL_cleanse(read.data(), static_cast<size_t>(read.size()));
        *problem = QStringLiteral("damaged: not a key of %1 bytes").arg(keySize);
        return KeyFile::Unusable;
    }
    // Drops the spare byte.
    read.resize(keySize);
    *key = read;
    return KeyFile::Read;
}

QByteArray loadOrCreateKey(QString const& path)
{
    // A failure here is not checked; it shows up as the open below failing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL creates the file only if it is absent, so two processes never both write a key; a
    // process that loses the race falls to reading the file. The permissions are owner read and
    // write only.
    int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0) {
        QByteArray key(keySize, '\0');
        // The empty file is removed, so a later attempt can create it again.
        if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), keySize) != 1) {
            ::close(fd);
            ::unlink(native.constData());
            throw std::runtime_error("No random bytes for the password key.");
        }
        // A single write; a short write counts as failure and the file is removed.
        const bool written = ::write(fd, key.constData(), static_cast<size_t>(key.size())) == key.size();
        ::close(fd);
        if (!written) {
            ::unlink(native.constData());
            throw std::runtime_error(
                QStringLiteral("The password key file %1 cannot be written.").arg(path).toStdString());
        }
        return key;
    }
    // Saved because readKeyFile overwrites errno.
    const int createError = errno;
    QByteArray key;
    QString problem;
    switch (readKeyFile(path, &key, &problem)) {
    case KeyFile::Read:
        return key;
    case KeyFile::Missing:
        // Neither created nor found, so the create error is the reason reported.
        throw std::runtime_error(QStringLiteral("The password key file %1 cannot be made (%2).")
                                     .arg(path, systemError(createError))
                                     .toStdString());
    case KeyFile::Unusable:
        break;
    }
    // Only Unusable reaches here, with readKeyFile's reason.
    throw std::runtime_error(QStringLiteral("The password key file %1: %2.").arg(path, problem).toStdString());
}

} // namespace

QString DatabaseHelper::keyFilePath()
{
    {
        // Released before QSettings is read; otherwise the setting applies, defaulting to
        // password.key in AppDataLocation.
        std::lock_guard<std::mutex> lock(keyMutex);
        if (!overriddenPath.isEmpty())
            return overriddenPath;
    }
    QSettings settings;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return settings.value(QStringLiteral("Security/PasswordKeyFile"), QDir(folder).filePath(QStringLiteral("password.key")))
        .toString();
}

void DatabaseHelper::setKeyFilePath(QString const& path)
{
    std::lock_guard<std::mutex> lock(keyMutex);
    overriddenPath = path;
}

bool DatabaseHelper::isKeyAvailable()
{
    // Taken before locking because keyFilePath locks keyMutex itself, and std::mutex is not
    // recursive.
    const QString path = keyFilePath();
    {
        std::lock_guard<std::mutex> lock(keyMutex);
        // A cached key counts only while its file still exists; otherwise the file is read again.
        if (cachedPath == path && cachedKey.size() == keySize && QFileInfo::exists(path))
            return true;
    }
    QByteArray key;
    QString problem;
    const bool read = readKeyFile(path, &key, &problem) == KeyFile::Read;
    // The key is only checked, then wiped.
    OPENSSL_cleanse(key.data(), static_cast<size_t>(key.size()));
    return read;
}

QString DatabaseHelper::keyFileProblem(QString const& path)
{
    QByteArray key;
    QString problem;
    // Missing sets no problem, so the result is empty then as well as for a good key.
    readKeyFile(path, &key, &problem);
    OPENSSL_cleanse(key.data(), static_cast<size_t>(key.size()));
    return problem;
}

QByteArray DatabaseHelper::key()
{
    // Taken before locking, for the same reason as in isKeyAvailable.
    const QString path = keyFilePath();
    std::lock_guard<std::mutex> lock(keyMutex);
    // Loads when the path changed or nothing is cached; if loading throws, cachedPath and
    // cachedKey stay as they were.
    if (cachedPath != path || cachedKey.size() != keySize) {
        cachedKey = loadOrCreateKey(path);
        cachedPath = path;
    }
    return cachedKey;
}

void DatabaseHelper::ensureKey()
{
    // Loads or creates the key and caches it; the value itself is discarded.
    key();
}

bool DatabaseHelper::canEncode()
{
    // serverEncodes is checked first, so a client of an encoding server never reads a key file.
    return serverEncodes() || isKeyAvailable();
}

void DatabaseHelper::setServerEncodes(bool serverEncodes)
{
    encodedByServer = serverEncodes;
}

bool DatabaseHelper::serverEncodes()
{
    return encodedByServer;
}

QString DatabaseHelper::chipper(QString const& plainText)
{
    if (plainText.isEmpty())
        return QString();
    // For example, "ab" becomes "req:YWI=".
    if (serverEncodes())
        return QString::fromLatin1(requestPrefix + plainText.toUtf8().toBase64());
    return encodeWithKey(plainText);
}

QString DatabaseHelper::toStoredForm(QString const& incoming)
{
    if (incoming.isEmpty())
        return QString();
    // Passed through as it is, without being decrypted or checked.
    if (incoming.startsWith(QLatin1String(prefix)))
        return incoming;
    if (incoming.startsWith(QLatin1String(requestPrefix))) {
        const QByteArray encoded = incoming.mid(requestPrefix.size()).toLatin1();
        // Strict decoding: bad base64 throws instead of storing garbage.
        auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw std::runtime_error("A password in the request form is damaged.");
        return encodeWithKey(QString::fromUtf8(*decoded));
    }
    // Any other text is treated as plain text.
    return encodeWithKey(incoming);
}

QString DatabaseHelper::encodeWithKey(QString const& plainText)
{
    if (plainText.isEmpty())
        return QString();
    // Throws when the key can be neither read nor made.
    const QByteArray k = key();
    const QByteArray plain = plainText.toUtf8();
    QByteArray nonce(nonceSize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), nonceSize) != 1)
        throw std::runtime_error("No random bytes for the password nonce.");
    // GCM output is as long as its input; the 16 spare bytes are headroom for the final step.
    QByteArray cipher(plain.size() + 16, '\0');
    QByteArray tag(tagSize, '\0');
    CipherContext c;
    int length = 0, total = 0;
    // The IV length has to be set to 12 before the key and nonce are given, so initialisation runs
    // in two steps.
    if (!c.ctx || EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, nonceSize, nullptr) != 1 ||
        EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, reinterpret_cast<unsigned char const*>(k.constData()),
                           reinterpret_cast<unsigned char const*>(nonce.constData())) != 1 ||
        EVP_EncryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(cipher.data()), &length,
                          reinterpret_cast<unsigned char const*>(plain.constData()), plain.size()) != 1)
        throw std::runtime_error("The password cannot be encrypted.");
    total = length;
    // The tag is fetched only after the final step.
    if (EVP_EncryptFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(cipher.data()) + total, &length) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, tagSize, tag.data()) != 1)
        throw std::runtime_error("The password cannot be encrypted.");
    total += length;
    cipher.resize(total);
    // Layout is 12 nonce bytes, the cipher text, then 16 tag bytes; a 5-byte text gives 33 bytes,
    // 44 base64 characters, and 47 with "v1:".
    return QString::fromLatin1(prefix + (nonce + cipher + tag).toBase64());
}

QString DatabaseHelper::dechipper(QString const& storedText)
{
    if (storedText.isEmpty())
        return QString();
    const QByteArray stored = storedText.toLatin1();
    // Decoded before the prefix check; for text without the prefix the result is discarded.
    const QByteArray data = QByteArray::fromBase64(stored.mid(prefix.size()));
    // Fewer than 28 bytes cannot hold both nonce and tag; exactly 28 means an empty cipher text.
    if (!stored.startsWith(prefix) || data.size() < nonceSize + tagSize) {
        qWarning() << "A stored password is not in the host's form; it is ignored.";
        return QString();
    }
    QByteArray k;
    // A key error becomes a warning and "", so dechipper does not throw for it.
    try {
        k = key();
    } catch (std::exception const& e) {
        qWarning() << "A stored password cannot be read:" << e.what();
        return QString();
    }
    const QByteArray nonce = data.left(nonceSize);
    // Not const because EVP_CIPHER_CTX_ctrl takes a non-const pointer.
    QByteArray tag = data.right(tagSize);
    const QByteArray cipher = data.mid(nonceSize, data.size() - nonceSize - tagSize);
    QByteArray plain(cipher.size() + 16, '\0');
    CipherContext c;
    int length = 0, total = 0;
    bool ok = c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, nonceSize, nullptr) == 1 &&
              EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, reinterpret_cast<unsigned char const*>(k.constData()),
                                 reinterpret_cast<unsigned char const*>(nonce.constData())) == 1 &&
              EVP_DecryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(plain.data()), &length,
                                reinterpret_cast<unsigned char const*>(cipher.constData()), cipher.size()) == 1;
    total = length;
    // The tag must be set before the final step, which fails when the key differs or any byte was
    // altered.
    ok = ok && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, tagSize, tag.data()) == 1 &&
         EVP_DecryptFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(plain.data()) + total, &length) == 1;
    if (!ok) {
        qWarning() << "A stored password was not made under this host's key or was altered; it is ignored.";
        // No partial plain text is returned, and none is logged.
        return QString();
    }
    total += length;
    plain.resize(total);
    return QString::fromUtf8(plain);
}

} // namespace common
} // namespace vantor
