#include "host/core/crypto/DatabaseHelper.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace vantor {
namespace common {

namespace {

const QByteArray prefix = QByteArrayLiteral("v1:");
const QByteArray requestPrefix = QByteArrayLiteral("req:");
std::atomic<bool> encodedByServer{false};
constexpr int keySize = 32;
constexpr int nonceSize = 12;
constexpr int tagSize = 16;

std::mutex keyMutex;
QString overriddenPath;
QString cachedPath;
QByteArray cachedKey;

struct CipherContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

QByteArray loadOrCreateKey(QString const& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray native = QFile::encodeName(path);
    int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0) {
        QByteArray key(keySize, '\0');
        if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), keySize) != 1) {
            ::close(fd);
            ::unlink(native.constData());
            throw std::runtime_error("No random bytes for the password key.");
        }
        const bool written = ::write(fd, key.constData(), static_cast<size_t>(key.size())) == key.size();
        ::close(fd);
        if (!written) {
            ::unlink(native.constData());
            throw std::runtime_error("The password key file cannot be written.");
        }
        return key;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("The password key file cannot be read.");
    const QByteArray key = file.read(keySize + 1);
    if (key.size() != keySize)
        throw std::runtime_error("The password key file is damaged.");
    return key;
}

} // namespace

QString DatabaseHelper::keyFilePath()
{
    {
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
    const QString path = keyFilePath();
    {
        std::lock_guard<std::mutex> lock(keyMutex);
        if (cachedPath == path && cachedKey.size() == keySize && QFileInfo::exists(path))
            return true;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(keySize + 1).size() == keySize;
}

QByteArray DatabaseHelper::key()
{
    const QString path = keyFilePath();
    std::lock_guard<std::mutex> lock(keyMutex);
    if (cachedPath != path || cachedKey.size() != keySize) {
        cachedKey = loadOrCreateKey(path);
        cachedPath = path;
    }
    return cachedKey;
}

void DatabaseHelper::ensureKey()
{
    key();
}

bool DatabaseHelper::canEncode()
{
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
    if (serverEncodes())
        return QString::fromLatin1(requestPrefix + plainText.toUtf8().toBase64());
    return encodeWithKey(plainText);
}

QString DatabaseHelper::toStoredForm(QString const& incoming)
{
    if (incoming.isEmpty())
        return QString();
    if (incoming.startsWith(QLatin1String(prefix)))
        return incoming;
    if (incoming.startsWith(QLatin1String(requestPrefix))) {
        const QByteArray encoded = incoming.mid(requestPrefix.size()).toLatin1();
        auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw std::runtime_error("A password in the request form is damaged.");
        return encodeWithKey(QString::fromUtf8(*decoded));
    }
    return encodeWithKey(incoming);
}

QString DatabaseHelper::encodeWithKey(QString const& plainText)
{
    if (plainText.isEmpty())
        return QString();
    const QByteArray k = key();
    const QByteArray plain = plainText.toUtf8();
    QByteArray nonce(nonceSize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), nonceSize) != 1)
        throw std::runtime_error("No random bytes for the password nonce.");
    QByteArray cipher(plain.size() + 16, '\0');
    QByteArray tag(tagSize, '\0');
    CipherContext c;
    int length = 0, total = 0;
    if (!c.ctx || EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, nonceSize, nullptr) != 1 ||
        EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, reinterpret_cast<unsigned char const*>(k.constData()),
                           reinterpret_cast<unsigned char const*>(nonce.constData())) != 1 ||
        EVP_EncryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(cipher.data()), &length,
                          reinterpret_cast<unsigned char const*>(plain.constData()), plain.size()) != 1)
        throw std::runtime_error("The password cannot be encrypted.");
    total = length;
    if (EVP_EncryptFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(cipher.data()) + total, &length) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, tagSize, tag.data()) != 1)
        throw std::runtime_error("The password cannot be encrypted.");
    total += length;
    cipher.resize(total);
    return QString::fromLatin1(prefix + (nonce + cipher + tag).toBase64());
}

QString DatabaseHelper::dechipper(QString const& storedText)
{
    if (storedText.isEmpty())
        return QString();
    const QByteArray stored = storedText.toLatin1();
    const QByteArray data = QByteArray::fromBase64(stored.mid(prefix.size()));
    if (!stored.startsWith(prefix) || data.size() < nonceSize + tagSize) {
        qWarning() << "A stored password is not in the host's form; it is ignored.";
        return QString();
    }
    QByteArray k;
    try {
        k = key();
    } catch (std::exception const& e) {
        qWarning() << "A stored password cannot be read:" << e.what();
        return QString();
    }
    const QByteArray nonce = data.left(nonceSize);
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
    ok = ok && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, tagSize, tag.data()) == 1 &&
         EVP_DecryptFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(plain.data()) + total, &length) == 1;
    if (!ok) {
        qWarning() << "A stored password was not made under this host's key or was altered; it is ignored.";
        return QString();
    }
    total += length;
    plain.resize(total);
    return QString::fromUtf8(plain);
}

} // namespace common
} // namespace vantor
