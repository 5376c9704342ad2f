/*
 * Records two failures and a success under two hosts, then asks RequestOutcomes about several base
 * URLs. Each answer must hold only the outcomes of recorded URLs whose path lies under that base:
 * the cause of the latest failure, whether a failure and a success were seen, and whether a
 * success followed the last failure.
 */
#include "host/net/web/RequestOutcomes.h"

#include <gtest/gtest.h>

using vexo::common::RequestOutcomes;

TEST(RequestOutcomesTest, AnHfeSeesTheOutcomesOfItsOwnUrlsOnly)
{
    RequestOutcomes outcomes;
    outcomes.recordFailure("https://127.0.0.1:1/api/CardRead", "connection refused");
    outcomes.recordSuccess("https://127.0.0.1:10/api/SelfCheck");
    outcomes.recordFailure("https://127.0.0.1:10/base/api/CardRead", "HTTP status 500");

    struct Case {
        const char* baseUrl;
        QString cause;
        bool succeeded;
    };
    const QList<Case> cases{
        {"https://127.0.0.1:1", "connection refused", false},
        {"https://127.0.0.1:1/", "connection refused", false},
        {"https://127.0.0.1:10", "HTTP status 500", true},
        {"https://127.0.0.1:10/base", "HTTP status 500", false},
        {"https://127.0.0.1:10/bas", QString(), false}, // not a path of it
        {"https://127.0.0.1:100", QString(), false},
    };
    for (auto const& c : cases) {
        const auto outcome = outcomes.under(c.baseUrl);
        EXPECT_EQ(outcome.cause, c.cause) << c.baseUrl;
        EXPECT_EQ(outcome.lastFailure.isValid(), !c.cause.isEmpty()) << c.baseUrl;
        EXPECT_EQ(outcome.lastSuccess.isValid(), c.succeeded) << c.baseUrl;
    }

    // The latest failure's cause wins.
    outcomes.recordFailure("https://127.0.0.1:1/api/Visitor", "timed out after 10000 ms");
    EXPECT_EQ(outcomes.under("https://127.0.0.1:1").cause, "timed out after 10000 ms");
    EXPECT_FALSE(outcomes.under("https://127.0.0.1:1").succeededSinceFailure);
    outcomes.recordSuccess("https://127.0.0.1:1/api/CardRead");
    EXPECT_TRUE(outcomes.under("https://127.0.0.1:1").succeededSinceFailure);
}
