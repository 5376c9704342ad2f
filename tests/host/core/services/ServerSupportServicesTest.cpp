// The host services the server side relies on: company access, the invocation
// context, the API data sanitiser and the entity cache.
#include "host/core/api/AuthorizationHelper.h"
#include "host/core/services/APIDataSanitizer.h"
#include "host/core/services/CompanyAccessService.h"
#include "host/core/services/EntityCacheService.h"
#include "host/core/services/InvocationContext.h"
#include "tests/host/core/api/AdminFixture.h"

#include <stdexcept>

using vantor::backend::CompanyAccessService;
using vantor::backend::InvocationContext;

namespace {

class ServerSupportServicesTest : public AdminFixture
{
};

// A company is open to a caller exactly when one of its groups acts for it, by the
// rule of the privilege checks: a group that manages no company acts for every
// company only with the company-admin query.
TEST_F(ServerSupportServicesTest, CompanyAccessFollowsTheAdministratorGroups)
{
    CompanyAccessService access(es);
    const int acmeId = acme->getId(), otherId = other->getId();
    struct Case {
        const char* user;
        int company;
        bool plain;
        bool companyAdmin; // with the company-admin query
    } cases[] = {
        {"bob", -1, true, true},            // unlimited group
        {"bob", 12345, false, true},        // no group of the company; unlimited only with the query
        {"carol", -1, false, false},        // limited to Acme: never every company
        {"carol", 0, false, false},
        {"carol", acmeId, true, true},
        {"carol", otherId, false, false},
        {"nobody", -1, false, false},
        {"nobody", acmeId, false, false},
    };
    for (bool companyAdmin : {false, true}) {
        es->setUsesCompanyAdminQuery(companyAdmin);
        for (auto const& c : cases)
            EXPECT_EQ(companyAdmin ? c.companyAdmin : c.plain, access.canAccessCompany(context(c.user), c.company))
                << c.user << " " << c.company << " company-admin query " << companyAdmin;
        // Only valid callers.
        EXPECT_FALSE(access.canAccessCompany(expired("bob"), -1));
    }
}

TEST_F(ServerSupportServicesTest, InvocationContextNestsPerThreadAndClosesOnEveryWayOut)
{
    EXPECT_EQ(0, InvocationContext::depth());
    try {
        InvocationContext::Scope outer;
        InvocationContext::Scope inner;
        EXPECT_EQ(2, InvocationContext::depth());
        throw std::runtime_error("leave");
    } catch (std::runtime_error const&) {
    }
    EXPECT_EQ(0, InvocationContext::depth());
    InvocationContext::DisposeContext(); // one too many: ignored
    EXPECT_EQ(0, InvocationContext::depth());
}

TEST_F(ServerSupportServicesTest, SanitiserEmptiesRepliesForNonAdministrators)
{
    struct Reply {
        QString data = QStringLiteral("secret");
    };
    Reply reply;
    auto admin = vantor::common::AuthorizationHelper::getAdmin(es, QStringLiteral("bob"));
    vantor::backend::APIDataSanitizer::prepareForAPI(reply, admin, nullptr, std::experimental::nullopt);
    EXPECT_EQ(QStringLiteral("secret"), reply.data);
    reply.data = QStringLiteral("other");
    vantor::backend::APIDataSanitizer::prepareForAPI(reply, nullptr, nullptr, std::experimental::nullopt);
    EXPECT_EQ(QStringLiteral("secret"), reply.data); // a fresh reply: nothing of "other" left
}

TEST_F(ServerSupportServicesTest, EntityCacheReadsOnceUntilInvalidated)
{
    vantor::common::EntityCacheService cache(es);
    const auto type = vantor::db::ManagedCompany::staticEntityType;
    EXPECT_EQ(2, cache.getAll(type).size());
    auto third = es->create<vantor::db::ManagedCompany>();
    third->setName(QStringLiteral("Third"));
    third->save();
    EXPECT_EQ(2, cache.getAll(type).size());
    cache.invalidate(type);
    EXPECT_EQ(3, cache.getAll(type).size());
}

} // namespace
