#include "host/net/server/BodyBudget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vantor::server::BodyBudget;

namespace {

constexpr std::uint64_t KiB = 1024;
// Three quarters: 768 KiB, half: 512 KiB, an address's share of the last quarter: 128 KiB.
constexpr std::uint64_t total = 1024 * KiB;
constexpr bool large = true;
constexpr bool small = false;

using Clock = BodyBudget::Clock;
using std::chrono::milliseconds;

struct Holding {
    std::uint64_t id;
    std::string address;
    std::uint64_t bytes;
    bool large;
};

struct RoomCase {
    const char* what;
    std::vector<Holding> held;
    std::vector<Holding> waiting; // bytes unused
    Holding asking;               // bytes: what it asks for
    std::uint64_t room;
};

std::vector<Holding> spread(int addresses, std::uint64_t bytes, bool isLarge)
{
    std::vector<Holding> held;
    for (int i = 0; i < addresses; ++i)
        held.push_back({static_cast<std::uint64_t>(100 + i), "spread" + std::to_string(i), bytes, isLarge});
    return held;
}

} // namespace

TEST(BodyBudgetTest, RoomKeepsAQuarterForSmallBodiesAndSharesPerAddress)
{
    const std::vector<RoomCase> cases = {
        {"an empty budget gives what is asked", {}, {}, {1, "a", 16 * KiB, small}, 16 * KiB},
        {"a large body reads within three quarters", {{2, "a", 700 * KiB, large}}, {}, {1, "b", 100 * KiB, large},
         68 * KiB},
        {"and stops there", {{2, "a", 768 * KiB, large}}, {}, {1, "b", 1, large}, 0},
        {"the starts of large bodies fill three quarters: a small body still reads",
         spread(1, 768 * KiB, large), {}, {1, "b", 40 * KiB, small}, 40 * KiB},
        {"even when large bodies passed the budget", {{2, "a", 1100 * KiB, large}}, {}, {1, "b", 40 * KiB, small},
         40 * KiB},
        {"small bodies of one address hold half of the quarter at most", {{2, "b", 100 * KiB, small}}, {},
         {1, "b", 64 * KiB, small}, 28 * KiB},
        {"one address's heads past its share take no other's room",
         {{2, "a", 600 * KiB, small}, {3, "c", 768 * KiB, large}}, {}, {1, "b", 64 * KiB, small}, 64 * KiB},
        {"the small bodies of many addresses take large ones' room", spread(7, 128 * KiB, small), {},
         {1, "z", 200 * KiB, large}, 128 * KiB},
        {"small bodies fill what nobody holds", spread(7, 128 * KiB, small), {}, {1, "z", 200 * KiB, small},
         128 * KiB},
        {"an address at half gets nothing while another waits", {{1, "a", 512 * KiB, large}}, {{3, "b", 0, large}},
         {2, "a", 1 * KiB, large}, 0},
        {"nor for a small body", {{1, "a", 600 * KiB, large}}, {{3, "b", 0, large}}, {2, "a", 1 * KiB, small}, 0},
        {"an address below half gets up to half while another waits", {{1, "a", 500 * KiB, large}},
         {{3, "b", 0, large}}, {2, "a", 64 * KiB, large}, 12 * KiB},
        {"its own connections waiting do not limit it", {{1, "a", 600 * KiB, large}}, {{3, "a", 0, large}},
         {2, "a", 1 * KiB, large}, 1 * KiB},
        {"another address is not limited by the first", {{1, "a", 600 * KiB, large}}, {{3, "a", 0, large}},
         {2, "b", 16 * KiB, large}, 16 * KiB},
        {"an address alone may go past half", {{1, "a", 600 * KiB, large}}, {}, {1, "a", 16 * KiB, large}, 16 * KiB},
    };
    for (auto const& row : cases) {
        BodyBudget budget(total);
        for (auto const& holding : row.held)
            budget.hold(holding.id, holding.address, holding.bytes, holding.large);
        for (auto const& waiter : row.waiting)
            budget.wait(waiter.id, waiter.address);
        EXPECT_EQ(budget.room(row.asking.id, row.asking.address, row.asking.bytes, row.asking.large), row.room)
            << row.what;
    }
}

TEST(BodyBudgetTest, TheLineIsAdmittedAsRoomIsMadeAndOneAtATimeMayFinishPastTheBudget)
{
    const auto now = Clock::now();
    BodyBudget budget(total);
    // Address a fills three quarters with large bodies; b and c wait with large ones.
    budget.hold(1, "a", 400 * KiB, large);
    budget.hold(2, "a", 368 * KiB, large);
    budget.hold(3, "b", 64 * KiB, large);
    budget.hold(4, "c", 64 * KiB, large);
    ASSERT_EQ(budget.room(3, "b", 1, large), 0u);
    budget.wait(3, "b");
    budget.wait(4, "c");
    EXPECT_EQ(budget.held(), 896 * KiB);
    EXPECT_EQ(budget.heldBy("a"), 768 * KiB);

    // The first in line may finish its body past the budget; one at a time.
    EXPECT_EQ(budget.admit(now), std::vector<std::uint64_t>({3}));
    EXPECT_EQ(budget.wayHolder(), 3u);
    EXPECT_EQ(budget.room(3, "b", 10 * total, large), 10 * total);
    EXPECT_TRUE(budget.isWaiting(4));
    EXPECT_EQ(budget.admit(now), std::vector<std::uint64_t>());

    // a's bodies are answered: the next in line reads within the budget again.
    budget.release(1);
    budget.release(2);
    EXPECT_EQ(budget.admit(now), std::vector<std::uint64_t>({4}));
    EXPECT_FALSE(budget.isWaiting(4));
    EXPECT_EQ(budget.room(4, "c", 16 * KiB, large), 16 * KiB);

    // Once the way past the budget is given back, another may take it.
    budget.release(3);
    EXPECT_EQ(budget.wayHolder(), 0u);
    budget.hold(5, "a", 760 * KiB, large);
    budget.hold(4, "c", 200 * KiB, large);
    budget.wait(4, "c");
    EXPECT_EQ(budget.admit(now), std::vector<std::uint64_t>({4}));
    EXPECT_EQ(budget.room(4, "c", 1 * total, large), 1 * total);
}

TEST(BodyBudgetTest, TheWayPastTheBudgetGoesToTheFirstWithinItsShareElseToTheFront)
{
    const auto now = Clock::now();
    {
        BodyBudget budget(total);
        budget.hold(1, "a", 700 * KiB, large);
        budget.hold(2, "b", 100 * KiB, large);
        budget.wait(1, "a");
        budget.wait(2, "b");
        // a is first in line but holds more than half while b waits.
        EXPECT_EQ(budget.admit(now), std::vector<std::uint64_t>({2}));
        EXPECT_TRUE(budget.isWaiting(1));
        EXPECT_EQ(budget.room(1, "a", 1, large), 0u);
    }
    {
        // Both addresses hold half or more (heads and the way past the budget can take
        // them there), so neither is within its share: the line still moves.
        BodyBudget budget(total);
        budget.hold(1, "a", 600 * KiB, large);
        budget.hold(2, "b", 550 * KiB, large);
        budget.hold(3, "b", 10 * KiB, large);
        budget.wait(2, "b");
        budget.wait(1, "a");
        budget.wait(3, "b");
        EXPECT_EQ(budget.admit(now), std::vector<std::uint64_t>({2}));
        // Once it is answered, b is within its share and reads; a, first in line, has
        // the way.
        budget.release(2);
        EXPECT_EQ(budget.admit(now), std::vector<std::uint64_t>({3, 1}));
    }
    {
        // Small bodies of an address at its share wait for its own; a large body of
        // another address within its share goes first.
        BodyBudget budget(total);
        budget.hold(1, "a", 128 * KiB, small);
        budget.hold(2, "a", 10 * KiB, small);
        budget.hold(3, "b", 768 * KiB, large);
        budget.hold(4, "c", 10 * KiB, large);
        budget.wait(2, "a");
        budget.wait(4, "c");
        EXPECT_EQ(budget.admit(now), std::vector<std::uint64_t>({4}));
    }
}

TEST(BodyBudgetTest, TheWayIsKeptWhileTheBodyArrivesAndPassedOnWhenItStops)
{
    const auto window = BodyBudget::wayWindow;
    const auto start = Clock::now();
    BodyBudget budget(total); // bodies that gave the way back may hold 64 KiB past it
    ASSERT_EQ(budget.overdraft(), 64 * KiB);
    budget.hold(9, "a", 768 * KiB, large);
    budget.hold(1, "b", 64 * KiB, large);
    budget.hold(2, "c", 64 * KiB, large);
    budget.wait(1, "b");
    budget.wait(2, "c");
    ASSERT_EQ(budget.admit(start), std::vector<std::uint64_t>({1}));
    EXPECT_EQ(budget.wayDeadline(), start + window);

    // Bytes keep arriving: it keeps the way.
    budget.hold(1, "b", 66 * KiB, large);
    EXPECT_EQ(budget.checkWay(start + window / 2), BodyBudget::Way::Kept);
    EXPECT_EQ(budget.checkWay(start + window), BodyBudget::Way::Kept);
    EXPECT_EQ(budget.wayDeadline(), start + 2 * window);
    // Nothing more: it gives the way back, keeping the 2 KiB it took past the budget,
    // and the next in line has it; it reads within the budget again (none) and goes to
    // the back.
    const auto second = start + 2 * window;
    EXPECT_EQ(budget.checkWay(second), BodyBudget::Way::GivenBack);
    EXPECT_EQ(budget.wayHolder(), 0u);
    EXPECT_EQ(budget.room(1, "b", 1, large), 0u);
    budget.wait(1, "b");
    EXPECT_EQ(budget.admit(second), std::vector<std::uint64_t>({2}));

    // The next takes more past the budget than is left to bodies that gave the way back,
    // then stops: it keeps the way until it has taken nothing for a while, and its body
    // then ends.
    budget.hold(2, "c", 264 * KiB, large);
    const auto moved = second + window;
    EXPECT_EQ(budget.checkWay(moved), BodyBudget::Way::Kept);
    auto ended = budget.wayDeadline();
    for (; ended < moved + BodyBudget::wayStall; ended = budget.wayDeadline())
        ASSERT_EQ(budget.checkWay(ended), BodyBudget::Way::Kept);
    EXPECT_EQ(budget.wayHolder(), 2u);
    EXPECT_LT(ended, moved + BodyBudget::wayStall + window);
    EXPECT_EQ(budget.checkWay(ended), BodyBudget::Way::TooSlow);
    // Until its answer, it has the way, unchecked.
    EXPECT_EQ(budget.wayDeadline(), Clock::time_point::max());
    EXPECT_EQ(budget.admit(ended), std::vector<std::uint64_t>());
    budget.release(2);
    EXPECT_EQ(budget.admit(ended), std::vector<std::uint64_t>({1}));

    // A body that arrived whole keeps the way until it is answered.
    budget.arrived(1);
    EXPECT_EQ(budget.checkWay(ended + std::chrono::seconds(60)), BodyBudget::Way::Kept);
    EXPECT_EQ(budget.wayHolder(), 1u);

    // What had arrived unread when the way was given shows nothing of the body arriving:
    // a body that takes only that gives the way back at the first look.
    BodyBudget other(total);
    other.hold(9, "a", 768 * KiB, large);
    other.hold(1, "b", 16 * KiB, large);
    other.wait(1, "b");
    ASSERT_EQ(other.admit(start), std::vector<std::uint64_t>({1}));
    other.wayBacklog(40 * KiB);
    other.hold(1, "b", 56 * KiB, large);
    EXPECT_EQ(other.checkWay(start + window), BodyBudget::Way::GivenBack);
}

TEST(BodyBudgetTest, AConnectionThatLeavesHoldsNothingAndIsNotAdmitted)
{
    const auto now = Clock::now();
    BodyBudget budget(total);
    budget.hold(1, "a", 800 * KiB, large);
    budget.hold(2, "b", 100 * KiB, large);
    budget.hold(3, "b", 100 * KiB, large);
    budget.wait(2, "b");
    budget.wait(3, "b");
    // The client of 2 closed while it waited.
    budget.release(2);
    EXPECT_FALSE(budget.isWaiting(2));
    EXPECT_EQ(budget.held(), 900 * KiB);
    EXPECT_EQ(budget.heldBy("b"), 100 * KiB);
    EXPECT_EQ(budget.admit(now), std::vector<std::uint64_t>({3}));
    budget.release(1);
    budget.release(3);
    EXPECT_EQ(budget.held(), 0u);
    EXPECT_EQ(budget.heldBy("a"), 0u);
    EXPECT_EQ(budget.waitingCount(), 0u);
}
