#include "tests/host/core/api/AdminFixture.h"

#include "common/SelvaranAPIServiceAuthorizator.h"

using namespace vantor;
using common::CallerContext;

namespace {

class AuthorizatorTest : public AdminFixture
{
};

// The answer of each check for callers who read the page (alice), write it (bob),
// hold nothing (dave), and for bob with an expired or unauthenticated context.
TEST_F(AuthorizatorTest, AnswersPerOperationAndLevel)
{
    common::SelvaranAPIServiceAuthorizator authorizator(es);
    auto unauthenticated = context("bob");
    unauthenticated.authState = 0;
    struct Caller {
        const char* name;
        CallerContext context;
    };
    const Caller callers[] = {{"alice", context("alice")},
                              {"bob", context("bob")},
                              {"dave", context("dave")},
                              {"bob expired", expired("bob")},
                              {"bob unauthenticated", unauthenticated}};
    struct Operation {
        const char* name;
        std::function<bool(CallerContext)> check;
        bool expected[5];
    };
    const Operation operations[] = {
        {"getConfig", [&](CallerContext c) { return authorizator.getConfig(c); }, {true, true, false, false, false}},
        {"synchronizeDataWithHfes", [&](CallerContext c) { return authorizator.synchronizeDataWithHfes(c); },
         {true, true, false, false, false}},
        {"saveConfig", [&](CallerContext c) { return authorizator.saveConfig(c, common::UserDataResponse()); },
         {false, true, false, false, false}},
        {"doHfeHealthCheck", [&](CallerContext c) { return authorizator.doHfeHealthCheck(c, 3); },
         {false, true, false, false, false}},
        // Worker data: any caller with a valid context, none without.
        {"WorkerDataProxy", [&](CallerContext c) { return authorizator.WorkerDataProxy(c, {}); },
         {true, true, true, false, false}},
    };
    for (auto const& operation : operations)
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(operation.check(callers[i].context), operation.expected[i])
                << operation.name << " for " << callers[i].name;

    // The worker import's tag context (null expiry) and an anonymous context are refused.
    EXPECT_FALSE(authorizator.WorkerDataProxy({QStringLiteral("QMW"), QStringLiteral("admin"), -1, 1, QDateTime()}, {}));
    EXPECT_FALSE(authorizator.WorkerDataProxy(CallerContext(), {}));
}

} // namespace
