#pragma once

#include "host/net/auth/IAuthenticationService.h"
#include "host/net/auth/PasswordCheckGate.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <experimental/optional>
#include <memory>
#include <mutex>

namespace vantor {
namespace common {

class IEntityService;

// The host's sessions and credentials, in the entity service's database.
//
// Tokens are 32 random bytes (base64url text); only their SHA-256 digest is stored,
// with the account, the company the session acts for, the expiry and a revocation
// mark. Each token also has a short public id by which the operator revokes it.
// Administrators log in with a password, stored as a salted PBKDF2-HMAC-SHA256 hash;
// password checks run a few at a time (PasswordCheckGate, half the cores), whoever asks;
// a peer's log-in waits for its check in a bounded line, and the local callers' before it.
// Service accounts (an HFE posting worker data) get long-lived tokens issued by the
// operator; their contexts carry the account as "service:<name>", which names no
// administrator, so they hold no administrator privilege.
class AuthenticationService : public IAuthenticationService
{
public:
    enum class Kind : int { Administrator = 1, ServiceAccount = 2 };

    struct IssuedToken {
        QString id;    // public; names the token for revocation
        QString token; // secret; shown once, never stored
        QDateTime expiry;
    };

    struct TokenInfo {
        QString id;
        QString userName;
        int companyId = -1;
        Kind kind = Kind::Administrator;
        QDateTime expiry;
        bool revoked = false;
    };

    static const int defaultPasswordIterations = 200000;
    static const int minimumPasswordLength = 8;
    static const int sessionSeconds = 8 * 3600;

    // Creates the tables when missing. Throws std::invalid_argument without an entity
    // service and when the database fails.
    // gate: where the password checks wait their turn (null: one of its own, of
    // PasswordCheckGate::defaultSize()).
    explicit AuthenticationService(std::shared_ptr<IEntityService> entityService,
                                   int passwordIterations = defaultPasswordIterations,
                                   std::shared_ptr<PasswordCheckGate> gate = nullptr);
    ~AuthenticationService() override;

    CallerContext getCallerContext(QString const& authToken) override;

    // Creates the administrator entity when there is none of this user name, and sets
    // its password. Throws std::invalid_argument for an empty or ':'-holding user name
    // or a password shorter than minimumPasswordLength.
    void createAdministrator(QString const& userName, QString const& password);
    // An administrator's session acting for the company (-1: every company); nothing
    // when the user name or password is wrong or the administrator may not act for it.
    std::experimental::optional<IssuedToken> login(QString const& userName, QString const& password,
                                                   int companyId = -1, int validitySeconds = sessionSeconds);
    // A log-in that a peer sent: as login(), but its password check waits in the gate's
    // line at the place (its priority and when it queued, see LoginThrottle and
    // PasswordCheckGate::runPeer), and is refused without a check when the line is full.
    // A right password for a company the administrator may not act for is refused as a
    // wrong one, after the same work: whether the administrator may act for the company
    // is looked up after every check, right or wrong.
    struct PeerLogin {
        bool lineFull = false; // refused without a check; the password is neither right nor wrong
        std::experimental::optional<IssuedToken> issued;
    };
    PeerLogin peerLogin(QString const& userName, QString const& password, int companyId,
                        PasswordCheckGate::PeerPlace const& place);
    // A token of the service account (for example an HFE's serial number).
    IssuedToken issueServiceToken(QString const& accountName, int validityDays = 365);
    // Marks the token with this public id revoked; false when there is none.
    bool revoke(QString const& tokenId);
    // Ends the session of this token (its owner logs out); false when unknown.
    bool revokeToken(QString const& authToken);
    QList<TokenInfo> tokens();
    // How many password checks (PBKDF2 runs of a log-in) this service has made.
    qint64 passwordChecks() const { return passwordChecks_; }

    static QString serviceUserName(QString const& accountName);

private:
    IssuedToken issue(QString const& userName, int companyId, Kind kind, QDateTime const& expiry);
    enum class Check { Right, Wrong, LineFull };
    // peerPlace: a peer's place in the gate's line; none for a local caller.
    Check verifyPassword(QString const& userName, QString const& password,
                         std::experimental::optional<PasswordCheckGate::PeerPlace> peerPlace);
    // Whether the administrator may act for the company (-1: every company), by the rule
    // the calls follow (CompanyAccessService).
    bool canActFor(QString const& userName, int companyId);
    // A new session of an administrator whose password was right and who may act for the company.
    std::experimental::optional<IssuedToken> openSession(QString const& userName, int companyId, int validitySeconds);

    // Recently looked-up sessions by token digest, so that a client's calls do not each
    // read the database. Revocations through this service empty it at once; those made
    // by another process on the same file take effect within cacheMilliseconds.
    struct CachedSession {
        CallerContext context; // without the token
        qint64 readAtMs = 0;
    };
    static const int cacheMilliseconds = 2000;
    static const int maxCachedSessions = 1024;

    std::shared_ptr<IEntityService> entityService_;
    int passwordIterations_;
    std::shared_ptr<PasswordCheckGate> gate_;
    std::atomic<qint64> passwordChecks_{0};
    std::mutex cacheMutex_;
    QHash<QString, CachedSession> cache_;
};

} // namespace common
} // namespace vantor
