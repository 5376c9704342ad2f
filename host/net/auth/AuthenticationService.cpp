/*
 * Keeps administrator sessions and service-account tokens in two tables it creates through the
 * entity service, and turns presented tokens into caller contexts. Tokens are random bytes, and
 * only their SHA-256 hex digest is written to AuthToken. getCallerContext looks a digest up first
 * in a mutex-guarded cache and then in the table; revoke and revokeToken mark rows revoked and
 * drop cached entries. createAdministrator stores a salted PBKDF2-HMAC-SHA256 hash in
 * AdminCredential. verifyPassword recomputes that hash inside the shared gate, and login or
 * peerLogin then open a session through issue.
 */
#include "host/net/auth/AuthenticationService.h"

#include "host/core/entity/Administrator.h"
#include "host/core/entity/Predicate.h"
#include "host/core/services/CompanyAccessService.h"
#include "host/core/services/IEntityService.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QByteArray>
#include <QDebug>

#include <algorithm>
#include <stdexcept>

namespace vantor {
namespace common {

namespace {

// Salt length for new credentials, and also the length of the all-zero salt hashed for unknown
// user names.
const int saltBytes = 16;
// PBKDF2 output length: 32 bytes, stored as 64 hex characters.
const int hashBytes = 32;

// Throws rather than returning the zero-filled buffer when RAND_bytes reports failure, so no salt,
// id or token is made from unfilled bytes.
QByteArray randomBytes(int count)
{
    QByteArray bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1)
        throw std::runtime_error("No random bytes available.");
    return bytes;
}

// 32 digest bytes become 64 lowercase hex characters, the form kept in token_hash and used as the
// cache key.
QString tokenDigest(QString const& token)
{
    const QByteArray text = token.toUtf8();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.constData(), static_cast<size_t>(text.size()), digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("Cannot hash a token.");
    return QString::fromLatin1(QByteArray(reinterpret_cast<char const*>(digest), static_cast<int>(length)).toHex());
}

// The iteration count is passed in rather than read from the member, so a check can repeat the
// count stored with the credential.
QByteArray passwordHash(QString const& password, QByteArray const& salt, int iterations)
{
    const QByteArray text = password.toUtf8();
    QByteArray out(hashBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(text.constData(), text.size(), reinterpret_cast<unsigned char const*>(salt.constData()),
                          salt.size(), iterations, EVP_sha256(), hashBytes,
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw std::runtime_error("Cannot hash a password.");
    return out;
}

// Sizes are compared first because CRYPTO_memcmp needs equal lengths; the byte compare then takes
// the same time wherever the first difference lies.
bool sameBytes(QByteArray const& a, QByteArray const& b)
{
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

} // namespace

IAuthenticationService::~IAuthenticationService() = default;

// A count below 1000 is raised to 1000 (500 becomes 1000), and a null gate is replaced by one of
// PasswordCheckGate::defaultSize().
AuthenticationService::AuthenticationService(std::shared_ptr<IEntityService> entityService, int passwordIterations,
                                             std::shared_ptr<PasswordCheckGate> gate)
    : entityService_(std::move(entityService))
    , passwordIterations_(std::max(1000, passwordIterations))
    , gate_(gate ? std::move(gate) : std::make_shared<PasswordCheckGate>(PasswordCheckGate::defaultSize()))
{
    if (!entityService_)
        throw std::invalid_argument("The authentication service needs an entity service.");
    // IF NOT EXISTS makes a repeated construction over the same database leave existing tokens and
    // credentials untouched.
    entityService_->selectRows(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS AuthToken (id TEXT PRIMARY KEY, token_hash TEXT NOT NULL UNIQUE, "
        "user_name TEXT NOT NULL, company_id INTEGER NOT NULL, kind INTEGER NOT NULL, "
        "expiry_ms INTEGER NOT NULL, revoked INTEGER NOT NULL DEFAULT 0)"));
    entityService_->selectRows(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS AdminCredential (user_name TEXT PRIMARY KEY, salt TEXT NOT NULL, "
        "hash TEXT NOT NULL, iterations INTEGER NOT NULL)"));
}

AuthenticationService::~AuthenticationService() = default;

QString AuthenticationService::serviceUserName(QString const& accountName)
{
    return QStringLiteral("service:") + accountName;
}

CallerContext AuthenticationService::getCallerContext(QString const& authToken)
{
    CallerContext context;
    context.token = authToken;
    // An empty token returns the context holding only that empty token, with no hashing or read.
    if (authToken.isEmpty())
        return context;
    const QString digest = tokenDigest(authToken);
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    CallerContext session;
    bool cached = false;
    {
        std::lock_guard<std::mutex> lock(cacheMutex_);
        const auto found = cache_.constFind(digest);
        // A hit needs an age from 0 up to cacheMilliseconds: read at 10000 ms and asked at 11500,
        // the age is 1500 < 2000, a hit. A negative age, from a clock set back, forces a re-read.
        if (found != cache_.constEnd() && nowMs - found->readAtMs >= 0 && nowMs - found->readAtMs < cacheMilliseconds) {
            session = found->context;
            cached = true;
        }
    }
    if (!cached) {
        const auto rows = entityService_->selectRows(
            QStringLiteral("SELECT user_name, company_id, expiry_ms, revoked FROM AuthToken WHERE token_hash = ?"),
            {digest});
        // A missing, short or revoked row leaves session default-constructed, and that is cached
        // too, so repeated unknown tokens also skip the table for the cache period.
        if (!rows.isEmpty() && rows.first().size() >= 4 && rows.first()[3].toInt() == 0) {
            auto const& row = rows.first();
            session.userName = row[0].toString();
            session.companyId = row[1].toInt();
            session.authState = 1;
            // In UTC: the validity checks of every call then compare instants without a
            // time-zone conversion.
            session.expiry = QDateTime::fromMSecsSinceEpoch(row[2].toLongLong(), Qt::UTC);
        }
        std::lock_guard<std::mutex> lock(cacheMutex_);
        // At the limit the whole cache is dropped rather than one entry, and later lookups refill
        // it from the table.
        if (cache_.size() >= maxCachedSessions)
            cache_.clear();
        cache_.insert(digest, CachedSession{session, nowMs});
    }
    // Expiry is checked on every call, cached or not, so a session ending inside the cache window
    // is refused at once; a refusal returns the bare context holding only the token.
    if (session.authState == 0 || !(QDateTime::currentMSecsSinceEpoch() < session.expiry.toMSecsSinceEpoch()))
        return context;
    // Cached contexts hold no token, so the caller's token is put back here.
    session.token = authToken;
    return session;
}

void AuthenticationService::createAdministrator(QString const& userName, QString const& password)
{
    // Refusing ':' keeps administrator names apart from the "service:" names given to service
    // accounts.
    if (userName.trimmed().isEmpty() || userName.contains(QLatin1Char(':')))
        throw std::invalid_argument("An administrator's user name may be neither empty nor hold ':'.");
    if (password.size() < minimumPasswordLength)
        throw std::invalid_argument("The password is too short.");
    // An existing administrator entity is kept and only its credential replaced, so this call also
    // resets a password.
    auto admin = entityService_->getOne<db::Administrator>(
        SubjectPredicate<db::Administrator>(PredicateOperator::Equal, db::Administrator::Username, userName));
    if (!admin) {
        admin = entityService_->create<db::Administrator>();
        admin->postCreate();
        admin->setUsername(userName);
        admin->setName(userName);
        admin->save();
    }
    // A new salt on each call makes the same password stored twice give different hashes.
    const QByteArray salt = randomBytes(saltBytes);
    const QByteArray hash = passwordHash(password, salt, passwordIterations_);
    // INSERT OR REPLACE on the user_name key keeps one credential per administrator; salt and hash
    // are kept as hex text.
    entityService_->selectRows(QStringLiteral("INSERT OR REPLACE INTO AdminCredential (user_name, salt, hash, "
                                              "iterations) VALUES (?, ?, ?, ?)"),
                               {userName, QString::fromLatin1(salt.toHex()), QString::fromLatin1(hash.toHex()),
                                passwordIterations_});
}

AuthenticationService::Check AuthenticationService::verifyPassword(
    QString const& userName, QString const& password,
    std::experimental::optional<PasswordCheckGate::PeerPlace> peerPlace)
{
    bool right = false;
    // The credential is read in the check's turn, so that a log-in refused by a full line
    // costs no read either.
    const auto check = [&] {
        const auto rows = entityService_->selectRows(
            QStringLiteral("SELECT salt, hash, iterations FROM AdminCredential WHERE user_name = ?"), {userName});
        const bool known = !rows.isEmpty() && rows.first().size() >= 3;
        // For an unknown name the same work as for a known one, so that the answer's time
        // tells nothing.
        const QByteArray salt = known ? QByteArray::fromHex(rows.first()[0].toString().toLatin1())
                                      : QByteArray(saltBytes, '\0');
        // A stored count below 1000 is raised as well, matching the floor the constructor applies.
        const int iterations = known ? std::max(1000, rows.first()[2].toInt()) : passwordIterations_;
        const QByteArray hash = passwordHash(password, salt, iterations);
        // An unknown name is always wrong: sameBytes is not even reached when known is false.
        right = known && sameBytes(hash, QByteArray::fromHex(rows.first()[1].toString().toLatin1()));
    };
    // A local caller's check is always run; only a peer can be turned away, and then
    // passwordChecks_ is not counted.
    if (!peerPlace)
        gate_->run(check);
    else if (!gate_->runPeer(check, *peerPlace))
        return Check::LineFull;
    // Counts every check that ran, right or wrong.
    ++passwordChecks_;
    return right ? Check::Right : Check::Wrong;
}

std::experimental::optional<AuthenticationService::IssuedToken> AuthenticationService::login(
    QString const& userName, QString const& password, int companyId, int validitySeconds)
{
    // The company rule is looked up only after a right password, and an empty name skips the
    // password check entirely.
    if (userName.isEmpty() || verifyPassword(userName, password, std::experimental::nullopt) != Check::Right ||
        !canActFor(userName, companyId))
        return std::experimental::nullopt;
    return openSession(userName, companyId, validitySeconds);
}

AuthenticationService::PeerLogin AuthenticationService::peerLogin(QString const& userName, QString const& password,
                                                                  int companyId,
                                                                  PasswordCheckGate::PeerPlace const& place)
{
    PeerLogin result;
    // An empty name returns without waiting in the gate, with lineFull false and no token.
    if (userName.isEmpty())
        return result;
    const Check check = verifyPassword(userName, password, place);
    result.lineFull = check == Check::LineFull;
    if (result.lineFull)
        return result;
    // Looked up after a wrong password too, so that a right one refused for the company
    // takes no longer to answer.
    const bool mayAct = canActFor(userName, companyId);
    // A peer's session always lasts sessionSeconds; the caller picks no validity.
    if (check == Check::Right && mayAct)
        result.issued = openSession(userName, companyId, sessionSeconds);
    return result;
}

bool AuthenticationService::canActFor(QString const& userName, int companyId)
{
    // A new CompanyAccessService over the shared entity service answers each lookup.
    return backend::CompanyAccessService(entityService_).canAccessCompany(userName, companyId);
}

std::experimental::optional<AuthenticationService::IssuedToken> AuthenticationService::openSession(
    QString const& userName, int companyId, int validitySeconds)
{
    // Before each session, tokens that expired more than a day ago are deleted, so rows expired
    // less than a day ago still appear in tokens().
    entityService_->selectRows(QStringLiteral("DELETE FROM AuthToken WHERE expiry_ms < ?"),
                               {QDateTime::currentDateTime().addDays(-1).toMSecsSinceEpoch()});
    // A validity below one second is raised to one.
    return issue(userName, companyId, Kind::Administrator,
                 QDateTime::currentDateTime().addSecs(std::max(1, validitySeconds)));
}

AuthenticationService::IssuedToken AuthenticationService::issueServiceToken(QString const& accountName,
                                                                            int validityDays)
{
    if (accountName.trimmed().isEmpty())
        throw std::invalid_argument("A service account needs a name.");
    // Service tokens carry company -1, the value login takes as every company.
    return issue(serviceUserName(accountName), -1, Kind::ServiceAccount,
                 QDateTime::currentDateTime().addDays(std::max(1, validityDays)));
}

AuthenticationService::IssuedToken AuthenticationService::issue(QString const& userName, int companyId, Kind kind,
                                                                QDateTime const& expiry)
{
    IssuedToken issued;
    // Six random bytes give a 12-character hex public id.
    issued.id = QString::fromLatin1(randomBytes(6).toHex());
    // 32 random bytes in base64url without padding give a 43-character token.
    issued.token = QString::fromLatin1(
        randomBytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    issued.expiry = expiry;
    // Only the digest is stored; the token itself leaves this service only in the returned value.
    entityService_->selectRows(QStringLiteral("INSERT INTO AuthToken (id, token_hash, user_name, company_id, kind, "
                                              "expiry_ms, revoked) VALUES (?, ?, ?, ?, ?, ?, 0)"),
                               {issued.id, tokenDigest(issued.token), userName, companyId, static_cast<int>(kind),
                                expiry.toMSecsSinceEpoch()});
    return issued;
}

bool AuthenticationService::revoke(QString const& tokenId)
{
    // The read makes an unknown id return false; an id already revoked is marked again and returns
    // true.
    const auto rows = entityService_->selectRows(
        QStringLiteral("SELECT revoked FROM AuthToken WHERE id = ?"), {tokenId});
    if (rows.isEmpty())
        return false;
    entityService_->selectRows(QStringLiteral("UPDATE AuthToken SET revoked = 1 WHERE id = ?"), {tokenId});
    std::lock_guard<std::mutex> lock(cacheMutex_);
    // The cache is keyed by token digest, not by id, so the whole cache is emptied to drop the
    // revoked session.
    cache_.clear();
    return true;
}

bool AuthenticationService::revokeToken(QString const& authToken)
{
    if (authToken.isEmpty())
        return false;
    const QString digest = tokenDigest(authToken);
    const auto rows = entityService_->selectRows(
        QStringLiteral("SELECT id FROM AuthToken WHERE token_hash = ?"), {digest});
    if (rows.isEmpty())
        return false;
    entityService_->selectRows(QStringLiteral("UPDATE AuthToken SET revoked = 1 WHERE token_hash = ?"), {digest});
    std::lock_guard<std::mutex> lock(cacheMutex_);
    // Here the digest is at hand, so only that session leaves the cache.
    cache_.remove(digest);
    return true;
}

QList<AuthenticationService::TokenInfo> AuthenticationService::tokens()
{
    QList<TokenInfo> out;
    const auto rows = entityService_->selectRows(QStringLiteral(
        "SELECT id, user_name, company_id, kind, expiry_ms, revoked FROM AuthToken ORDER BY expiry_ms, id"));
    for (auto const& row : rows) {
        // Rows with fewer than six columns are skipped rather than read out of range.
        if (row.size() < 6)
            continue;
        TokenInfo info;
        info.id = row[0].toString();
        info.userName = row[1].toString();
        info.companyId = row[2].toInt();
        info.kind = static_cast<Kind>(row[3].toInt());
        // Converted in local time, unlike getCallerContext's UTC; both denote the same instant.
        info.expiry = QDateTime::fromMSecsSinceEpoch(row[4].toLongLong());
        info.revoked = row[5].toInt() != 0;
        out << info;
    }
    return out;
}

} // namespace common
} // namespace vantor
