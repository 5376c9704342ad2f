// Connections per peer address: the cap, and how often a refused address is reported.
#include "host/net/server/PeerConnectionCounter.h"

#include <gtest/gtest.h>

using vantor::server::PeerConnectionCounter;

TEST(PeerConnectionCounterTest, CapsEachAddressOnItsOwnAndNoCapTakesAll)
{
    PeerConnectionCounter capped(2);
    EXPECT_TRUE(capped.acquire("10.0.0.1"));
    EXPECT_TRUE(capped.acquire("10.0.0.1"));
    EXPECT_FALSE(capped.acquire("10.0.0.1"));
    EXPECT_TRUE(capped.acquire("10.0.0.2"));
    capped.release("10.0.0.1");
    EXPECT_TRUE(capped.acquire("10.0.0.1"));
    EXPECT_EQ(2, capped.count("10.0.0.1"));

    PeerConnectionCounter open(0);
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(open.acquire("10.0.0.1"));
    EXPECT_EQ(1000, open.count("10.0.0.1"));
}

TEST(PeerConnectionCounterTest, ReportsARefusedAddressAtMostOnceAMinute)
{
    PeerConnectionCounter counter(1);
    const auto start = PeerConnectionCounter::Clock::now();
    const auto at = [start](int seconds) { return start + std::chrono::seconds(seconds); };
    EXPECT_TRUE(counter.reportRefusal("10.0.0.1", at(0)));
    EXPECT_FALSE(counter.reportRefusal("10.0.0.1", at(1)));
    EXPECT_TRUE(counter.reportRefusal("10.0.0.2", at(30))); // each address on its own
    EXPECT_FALSE(counter.reportRefusal("10.0.0.1", at(59)));
    EXPECT_TRUE(counter.reportRefusal("10.0.0.1", at(60)));
    EXPECT_FALSE(counter.reportRefusal("10.0.0.2", at(61)));
    EXPECT_FALSE(counter.reportRefusal("10.0.0.1", at(119)));
    EXPECT_TRUE(counter.reportRefusal("10.0.0.2", at(120)));
}

TEST(PeerConnectionCounterTest, ReportsAnAddressAgainAfterItsIntervalBetweenPrunings)
{
    // Forgotten addresses are pruned at most once an interval; an address whose interval
    // has passed since the last pruning is still reported again.
    PeerConnectionCounter counter(1);
    const auto start = PeerConnectionCounter::Clock::now();
    const auto at = [start](int seconds) { return start + std::chrono::seconds(seconds); };
    EXPECT_TRUE(counter.reportRefusal("10.0.0.1", at(0)));
    EXPECT_TRUE(counter.reportRefusal("10.0.0.2", at(30)));
    EXPECT_TRUE(counter.reportRefusal("10.0.0.1", at(60))); // prunes 10.0.0.1, keeps 10.0.0.2
    EXPECT_TRUE(counter.reportRefusal("10.0.0.2", at(95))); // 65 s on, 35 s after the pruning
    EXPECT_FALSE(counter.reportRefusal("10.0.0.2", at(100)));
    EXPECT_TRUE(counter.reportRefusal("10.0.0.2", at(155)));
}
