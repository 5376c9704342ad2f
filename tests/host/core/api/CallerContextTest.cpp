/*
 * Pins when a CallerContext counts as valid: isValidAt tests against a given instant and isValid
 * against the current clock. Both need a non-zero authentication state and a non-null expiry lying
 * strictly after the instant tested.
 */
#include "host/core/api/CallerContext.h"

#include <gtest/gtest.h>

using vantor::common::CallerContext;

namespace {

// A fixed instant keeps the boundary cases independent of the clock.
const QDateTime kNow(QDate(2024, 5, 6), QTime(10, 0, 0, 0));

struct ValidityCase {
    const char* name;
    int authState;
    QDateTime expiry;
    bool valid;
};

TEST(CallerContextTest, ValidOnlyWhileAuthenticatedAndStrictlyBeforeExpiry)
{
    // The boundary is strict: an expiry one millisecond after kNow passes, while an expiry equal
    // to kNow fails.
    const ValidityCase cases[] = {
        {"authenticated, expires in a day", 1, kNow.addDays(1), true},
        {"expires one millisecond later", 1, kNow.addMSecs(1), true},
        {"expires exactly now", 1, kNow, false},
        {"expired one millisecond ago", 1, kNow.addMSecs(-1), false},
        {"null expiry", 1, QDateTime(), false},
        {"not authenticated", 0, kNow.addDays(1), false},
        {"any non-zero state counts", -3, kNow.addDays(1), true},
    };
    for (auto const& c : cases) {
        // Fields in order are token, user name, company id, authentication state and expiry.
        CallerContext context{QStringLiteral("token"), QStringLiteral("alice"), -1, c.authState, c.expiry};
        EXPECT_EQ(context.isValidAt(kNow), c.valid) << c.name;
    }
}

TEST(CallerContextTest, IsValidUsesTheCurrentTime)
{
    CallerContext context{QString(), QStringLiteral("alice"), -1, 1, QDateTime::currentDateTime().addDays(1)};
    EXPECT_TRUE(context.isValid());
    context.expiry = QDateTime::currentDateTime().addSecs(-1);
    EXPECT_FALSE(context.isValid());
    // The worker import's own tag context is never valid.
    const CallerContext importTag{QStringLiteral("QMW"), QStringLiteral("admin"), -1, 1, QDateTime()};
    EXPECT_FALSE(importTag.isValid());
}

} // namespace
