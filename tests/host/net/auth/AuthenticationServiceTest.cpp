// Sessions, service-account tokens and administrator passwords in a real SQLite file.
#include "host/core/api/AuthorizationHelper.h"
#include "host/net/auth/AuthenticationService.h"
#include "tests/host/core/api/AdminFixture.h"

#include <QRegularExpression>

using vantor::common::AuthenticationService;
using vantor::common::CallerContext;

namespace {

// Each test gets a new AuthenticationService over the fixture's store es. The fixture also
// supplies acme, other and group().
class AuthenticationServiceTest : public AdminFixture
{
protected:
    void SetUp() override
    {
        AdminFixture::SetUp();
        // The service is built only after AdminFixture::SetUp(), because it takes the es that
        // SetUp prepares.
        auth = std::make_shared<AuthenticationService>(es, 1000);
    }

    std::shared_ptr<AuthenticationService> auth;
};

TEST_F(AuthenticationServiceTest, AdministratorLogsInWithItsPasswordOnly)
{
    // The count checked below is 2: the wrong password for erin and the unknown name "nobody" each
    // cost one check, while the empty name costs none.
    auth->createAdministrator(QStringLiteral("erin"), QStringLiteral("correct horse"));
    EXPECT_FALSE(auth->login(QStringLiteral("erin"), QStringLiteral("wrong horse")));
    EXPECT_FALSE(auth->login(QStringLiteral("nobody"), QStringLiteral("correct horse")));
    EXPECT_FALSE(auth->login(QString(), QString()));
    // An unknown name costs a check as a known one does; no name, none.
    EXPECT_EQ(2, auth->passwordChecks());

    // The password is right, but the login still fails because an administrator in no group may
    // act for no company. Putting erin's admin id into a group lets the same call succeed.
    auto issued = auth->login(QStringLiteral("erin"), QStringLiteral("correct horse"));
    // erin belongs to no group yet: she may act for no company.
    EXPECT_FALSE(issued);
    group("Everything", {vantor::common::AuthorizationHelper::getAdmin(es, QStringLiteral("erin"))->getId()});
    issued = auth->login(QStringLiteral("erin"), QStringLiteral("correct horse"));
    ASSERT_TRUE(issued);
    // 32 random bytes in base64url.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{43}$")).match(issued->token).hasMatch());

    // A login given no company argument gives a context whose companyId is -1.
    const CallerContext context = auth->getCallerContext(issued->token);
    EXPECT_TRUE(context.isValid());
    EXPECT_EQ(QStringLiteral("erin"), context.userName);
    EXPECT_EQ(-1, context.companyId);
    EXPECT_EQ(issued->token, context.token);

    // Neither the token nor the password is stored in the clear.
    for (QString table : {QStringLiteral("AuthToken"), QStringLiteral("AdminCredential")})
        for (auto const& row : es->selectRows(QStringLiteral("SELECT * FROM ") + table))
            for (auto const& value : row) {
                EXPECT_NE(issued->token, value.toString());
                EXPECT_FALSE(value.toString().contains(QStringLiteral("correct horse")));
            }

    // A new password replaces the old one.
    auth->createAdministrator(QStringLiteral("erin"), QStringLiteral("battery staple"));
    // Creating an administrator under an existing name overwrites the stored password rather than
    // adding a second credential.
    EXPECT_FALSE(auth->login(QStringLiteral("erin"), QStringLiteral("correct horse")));
    EXPECT_TRUE(auth->login(QStringLiteral("erin"), QStringLiteral("battery staple")));
}

TEST_F(AuthenticationServiceTest, BadAdministratorsAreRefused)
{
    // An empty name, a name with the "service:" prefix that service accounts carry in their
    // context, and a password judged too short each throw std::invalid_argument.
    EXPECT_THROW(auth->createAdministrator(QString(), QStringLiteral("long enough")), std::invalid_argument);
    EXPECT_THROW(auth->createAdministrator(QStringLiteral("service:x"), QStringLiteral("long enough")),
                 std::invalid_argument);
    EXPECT_THROW(auth->createAdministrator(QStringLiteral("frank"), QStringLiteral("short")), std::invalid_argument);
}

TEST_F(AuthenticationServiceTest, CompanyOfTheSessionIsChecked)
{
    auth->createAdministrator(QStringLiteral("carol"), QStringLiteral("carol's password"));
    // carol's only group manages Acme: she acts for Acme, neither for Other nor for every company.
    EXPECT_TRUE(auth->login(QStringLiteral("carol"), QStringLiteral("carol's password"), acme->getId()));
    EXPECT_FALSE(auth->login(QStringLiteral("carol"), QStringLiteral("carol's password"), other->getId()));
    EXPECT_FALSE(auth->login(QStringLiteral("carol"), QStringLiteral("carol's password"), -1));
    auto issued = auth->login(QStringLiteral("carol"), QStringLiteral("carol's password"), acme->getId());
    ASSERT_TRUE(issued);
    // The company asked for at login is carried into the caller context of the issued token.
    EXPECT_EQ(acme->getId(), auth->getCallerContext(issued->token).companyId);
}

TEST_F(AuthenticationServiceTest, EmptyUnknownExpiredAndRevokedTokensGiveNoValidContext)
{
    auth->createAdministrator(QStringLiteral("bob"), QStringLiteral("bob's password"));
    // This session is expired later by rewriting its row, not by waiting.
    auto expiring = auth->login(QStringLiteral("bob"), QStringLiteral("bob's password"), -1, 1);
    ASSERT_TRUE(expiring);
    auto session = auth->login(QStringLiteral("bob"), QStringLiteral("bob's password"));
    ASSERT_TRUE(session);
    auto hfe = auth->issueServiceToken(QStringLiteral("HFE-1"));

    EXPECT_FALSE(auth->getCallerContext(QString()).isValid());
    EXPECT_FALSE(auth->getCallerContext(QStringLiteral("no such token")).isValid());
    // A string shaped like SQL injection must act only as one more unknown token.
    EXPECT_FALSE(auth->getCallerContext(QStringLiteral("' OR 1=1 --")).isValid());

    const CallerContext service = auth->getCallerContext(hfe.token);
    EXPECT_TRUE(service.isValid());
    EXPECT_EQ(QStringLiteral("service:HFE-1"), service.userName);
    // A service-account token's expiry lies more than 300 days ahead.
    EXPECT_GT(service.expiry, QDateTime::currentDateTime().addDays(300));

    // Expiry: the stored expiry is moved into the past instead of waiting.
    es->selectRows(QStringLiteral("UPDATE AuthToken SET expiry_ms = ? WHERE id = ?"),
                   {QDateTime::currentDateTime().addSecs(-1).toMSecsSinceEpoch(), expiring->id});
    EXPECT_FALSE(auth->getCallerContext(expiring->token).isValid());

    // revoke() takes a token id and returns false for an unknown one, while revokeToken() takes
    // the token string itself.
    EXPECT_TRUE(auth->revoke(hfe.id));
    EXPECT_FALSE(auth->getCallerContext(hfe.token).isValid());
    EXPECT_FALSE(auth->revoke(QStringLiteral("unknown")));

    EXPECT_TRUE(auth->revokeToken(session->token));
    EXPECT_FALSE(auth->getCallerContext(session->token).isValid());

    bool listed = false;
    // Revoked tokens stay listed by tokens(), with revoked set and their kind kept.
    for (auto const& info : auth->tokens())
        if (info.id == hfe.id) {
            listed = true;
            EXPECT_TRUE(info.revoked);
            EXPECT_EQ(AuthenticationService::Kind::ServiceAccount, info.kind);
        }
    EXPECT_TRUE(listed);
}

TEST_F(AuthenticationServiceTest, SessionsSurviveANewServiceOnTheSameFile)
{
    auto hfe = auth->issueServiceToken(QStringLiteral("HFE-2"));
    // A second service over the same es accepts the token, so validation relies on what is stored,
    // not on the first service's memory.
    auto again = std::make_shared<AuthenticationService>(es, 1000);
    EXPECT_TRUE(again->getCallerContext(hfe.token).isValid());
}

} // namespace
