// The host services the server side relies on: company access, the invocation
// context, the API data sanitiser and the entity cache.
#include "host/api/AuthorizationHelper.h"
#include "host/services/APIDataSanitizer.h"
#include "host/services/CompanyAccessService.h"
#include "host/services/EntityCacheService.h"
#include "host/services/InvocationContext.h"
#include "tests/host/api/AdminFixture.h"

#include <stdexcept>

using vantor::backend::CompanyAccessService;
using vantor::backend::InvocationContext;

namespace {

// Adds nothing to AdminFixture; the tests use its es, context(), expired(), acme and other as the
// fixture provides them.
class ServerSupportServicesTest : public AdminFixture
{
};

TEST_F(ServerSupportServicesTest, CompanyAccessFollowsTheAdministratorGroups)
{
    CompanyAccessService access(es);
    // Each row pairs a caller's user name and a company id with the answer canAccessCompany must
    // give; -1 is the case the row comments call every company.
    struct Case {
        const char* user;
        int company;
        bool allowed;
    } cases[] = {
        {"bob", -1, true},          // unlimited group
        {"bob", 12345, true},       // unlimited group acts for any company
        {"carol", -1, false},       // limited to Acme: never every company
        {"carol", 0, false},
        {"nobody", -1, false},
    };
    // The streamed user and company name the failing row, since the loop alone would not say which
    // one broke.
    for (auto const& c : cases)
        EXPECT_EQ(c.allowed, access.canAccessCompany(context(c.user), c.company)) << c.user << " " << c.company;
    // Carol's group is limited to Acme, so only Acme's real id is allowed to her and the fixture's
    // other company is refused.
    EXPECT_TRUE(access.canAccessCompany(context("carol"), acme->getId()));
    EXPECT_FALSE(access.canAccessCompany(context("carol"), other->getId()));
    // Only valid callers.
    EXPECT_FALSE(access.canAccessCompany(expired("bob"), -1));
}

TEST_F(ServerSupportServicesTest, InvocationContextNestsPerThreadAndClosesOnEveryWayOut)
{
    EXPECT_EQ(0, InvocationContext::depth());
    // Two scopes are open when the exception leaves the block, so both destructors must run during
    // unwinding to bring the depth back to 0.
    try {
        InvocationContext::Scope outer;
        InvocationContext::Scope inner;
        EXPECT_EQ(2, InvocationContext::depth());
        throw std::runtime_error("leave");
    } catch (std::runtime_error const&) {
    }
    EXPECT_EQ(0, InvocationContext::depth());
    // A dispose at depth 0 must leave the depth at 0 rather than taking it below zero.
    InvocationContext::DisposeContext(); // one too many: ignored
    EXPECT_EQ(0, InvocationContext::depth());
}

TEST_F(ServerSupportServicesTest, SanitiserEmptiesRepliesForNonAdministrators)
{
    // Its default member value lets the test tell a reply that was reset to a fresh one apart from
    // one that was left untouched.
    struct Reply {
        QString data = QStringLiteral("secret");
    };
    Reply reply;
    auto admin = vantor::common::AuthorizationHelper::getAdmin(es, QStringLiteral("bob"));
    // An administrator's reply passes through with its data unchanged.
    vantor::backend::APIDataSanitizer::prepareForAPI(reply, admin, nullptr, std::experimental::nullopt);
    EXPECT_EQ(QStringLiteral("secret"), reply.data);
    reply.data = QStringLiteral("other");
    // With no administrator the reply is replaced by a default-constructed one, so its data
    // returns to the default "secret" rather than keeping "other".
    vantor::backend::APIDataSanitizer::prepareForAPI(reply, nullptr, nullptr, std::experimental::nullopt);
    EXPECT_EQ(QStringLiteral("secret"), reply.data); // a fresh reply: nothing of "other" left
}

TEST_F(ServerSupportServicesTest, EntityCacheReadsOnceUntilInvalidated)
{
    vantor::common::EntityCacheService cache(es);
    const auto type = vantor::db::ManagedCompany::staticEntityType;
    // The fixture holds two companies, acme and other, so the first read gives two.
    EXPECT_EQ(2, cache.getAll(type).size());
    auto third = es->create<vantor::db::ManagedCompany>();
    third->setName(QStringLiteral("Third"));
    third->save();
    // The saved third company is not seen, which shows getAll answered from its cache instead of
    // reading again.
    EXPECT_EQ(2, cache.getAll(type).size());
    cache.invalidate(type);
    // After invalidate the next getAll reads again and finds all three.
    EXPECT_EQ(3, cache.getAll(type).size());
}

} // namespace
