#include "host/net/server/BodyBudget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vantor::server::BodyBudget;

namespace {

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t total = 1024 * KiB; // three quarters: 768 KiB, half: 512 KiB

struct Holding {
    std::uint64_t id;
    std::string address;
    std::uint64_t bytes;
};

struct RoomCase {
    const char* what;
    std::vector<Holding> held;
    std::vector<Holding> waiting; // bytes unused
    Holding asking;               // bytes: what it asks for
    std::uint64_t room;
};

} // namespace

TEST(BodyBudgetTest, RoomFollowsTheBodysStartTheQuarterForSmallBodiesAndTheAddressShare)
{
    const std::vector<RoomCase> cases = {
        {"an empty budget gives what is asked", {}, {}, {1, "a", 16 * KiB}, 16 * KiB},
        {"a body's start may use the whole budget", {{2, "a", 960 * KiB}}, {}, {1, "b", 64 * KiB}, 64 * KiB},
        {"the whole budget is the end also for a body's start", {{2, "a", 1000 * KiB}}, {}, {1, "b", 64 * KiB},
         24 * KiB},
        {"a body's start counts what it holds", {{1, "b", 60 * KiB}, {2, "a", 900 * KiB}}, {}, {1, "b", 16 * KiB},
         4 * KiB},
        {"past its start a body stops at three quarters", {{1, "b", 64 * KiB}, {2, "a", 700 * KiB}}, {},
         {1, "b", 16 * KiB}, 4 * KiB},
        {"a start and the rest in one read", {{1, "b", 60 * KiB}}, {}, {1, "b", 16 * KiB}, 16 * KiB},
        {"the quarter is left to small bodies", {{1, "b", 64 * KiB}, {2, "a", 704 * KiB}}, {}, {1, "b", 1 * KiB}, 0},
        {"an address alone may go past half", {{1, "a", 600 * KiB}}, {}, {1, "a", 16 * KiB}, 16 * KiB},
        {"an address at half gets nothing while another waits", {{1, "a", 512 * KiB}}, {{3, "b", 0}},
         {2, "a", 1 * KiB}, 0},
        {"nor its body's start", {{1, "a", 600 * KiB}}, {{3, "b", 0}}, {2, "a", 1 * KiB}, 0},
        {"an address below half gets up to half while another waits", {{1, "a", 500 * KiB}}, {{3, "b", 0}},
         {2, "a", 64 * KiB}, 12 * KiB},
        {"its own connections waiting do not limit it", {{1, "a", 600 * KiB}}, {{3, "a", 0}}, {2, "a", 1 * KiB},
         1 * KiB},
        {"another address is not limited by the first", {{1, "a", 600 * KiB}}, {{3, "a", 0}}, {2, "b", 16 * KiB},
         16 * KiB},
    };
    for (auto const& row : cases) {
        BodyBudget budget(total);
        for (auto const& holding : row.held)
            budget.hold(holding.id, holding.address, holding.bytes);
        for (auto const& waiter : row.waiting)
            budget.wait(waiter.id, waiter.address);
        EXPECT_EQ(budget.room(row.asking.id, row.asking.address, row.asking.bytes), row.room) << row.what;
    }
}

TEST(BodyBudgetTest, TheLineIsAdmittedAsRoomIsMadeAndItsFirstWithinShareMayFinishPastTheBudget)
{
    BodyBudget budget(total);
    // Address a fills three quarters with large bodies; b and c wait with large ones.
    budget.hold(1, "a", 400 * KiB);
    budget.hold(2, "a", 368 * KiB);
    budget.hold(3, "b", 64 * KiB);
    budget.hold(4, "c", 64 * KiB);
    ASSERT_EQ(budget.room(3, "b", 1), 0u);
    budget.wait(3, "b");
    budget.wait(4, "c");
    EXPECT_EQ(budget.held(), 896 * KiB);
    EXPECT_EQ(budget.heldBy("a"), 768 * KiB);

    // The first in line may finish its body past the budget; one at a time.
    EXPECT_EQ(budget.admit(), std::vector<std::uint64_t>({3}));
    EXPECT_EQ(budget.room(3, "b", 10 * total), 10 * total);
    EXPECT_TRUE(budget.isWaiting(4));
    EXPECT_EQ(budget.admit(), std::vector<std::uint64_t>());

    // a's bodies are answered: the next in line reads within the budget again.
    budget.release(1);
    budget.release(2);
    EXPECT_EQ(budget.admit(), std::vector<std::uint64_t>({4}));
    EXPECT_FALSE(budget.isWaiting(4));
    EXPECT_EQ(budget.room(4, "c", 16 * KiB), 16 * KiB);

    // Once the way past the budget is given back, another may take it.
    budget.release(3);
    budget.hold(5, "a", 760 * KiB);
    budget.hold(4, "c", 200 * KiB);
    budget.wait(4, "c");
    EXPECT_EQ(budget.admit(), std::vector<std::uint64_t>({4}));
    EXPECT_EQ(budget.room(4, "c", 1 * total), 1 * total);
}

TEST(BodyBudgetTest, TheWayPastTheBudgetSkipsAnAddressOverItsShare)
{
    BodyBudget budget(total);
    budget.hold(1, "a", 700 * KiB);
    budget.hold(2, "b", 100 * KiB);
    budget.wait(1, "a");
    budget.wait(2, "b");
    // a is first in line but holds more than half while b waits.
    EXPECT_EQ(budget.admit(), std::vector<std::uint64_t>({2}));
    EXPECT_TRUE(budget.isWaiting(1));
    EXPECT_EQ(budget.room(1, "a", 1), 0u);
}

TEST(BodyBudgetTest, AConnectionThatLeavesHoldsNothingAndIsNotAdmitted)
{
    BodyBudget budget(total);
    budget.hold(1, "a", 800 * KiB);
    budget.hold(2, "b", 100 * KiB);
    budget.hold(3, "b", 100 * KiB);
    budget.wait(2, "b");
    budget.wait(3, "b");
    // The client of 2 closed while it waited.
    budget.release(2);
    EXPECT_FALSE(budget.isWaiting(2));
    EXPECT_EQ(budget.held(), 900 * KiB);
    EXPECT_EQ(budget.heldBy("b"), 100 * KiB);
    EXPECT_EQ(budget.admit(), std::vector<std::uint64_t>({3}));
    budget.release(1);
    budget.release(3);
    EXPECT_EQ(budget.held(), 0u);
    EXPECT_EQ(budget.heldBy("a"), 0u);
    EXPECT_EQ(budget.waitingCount(), 0u);
}
