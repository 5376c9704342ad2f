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
    // 100 KiB of it had arrived (on the wire) when it was given the way.
    std::uint64_t arrived = 100 * KiB;
    budget.wayStarts(arrived, milliseconds(0));
    EXPECT_EQ(budget.wayDeadline(), start + window);

    // Bytes keep arriving: it keeps the way.
    arrived += 2 * KiB;
    budget.hold(1, "b", 66 * KiB, large);
    EXPECT_EQ(budget.checkWay(start + window / 2, arrived), BodyBudget::Way::Kept);
    EXPECT_EQ(budget.checkWay(start + window, arrived), BodyBudget::Way::Kept);
    EXPECT_EQ(budget.wayDeadline(), start + 2 * window);
    // Nothing more: it gives the way back, keeping the 2 KiB it took past the budget,
    // and the next in line has it; it reads within the budget again (none) and goes to
    // the back.
    const auto second = start + 2 * window;
    EXPECT_EQ(budget.checkWay(second, arrived), BodyBudget::Way::GivenBack);
    EXPECT_EQ(budget.wayHolder(), 0u);
    EXPECT_EQ(budget.room(1, "b", 1, large), 0u);
    budget.wait(1, "b");
    EXPECT_EQ(budget.admit(second), std::vector<std::uint64_t>({2}));
    arrived = 64 * KiB;
    budget.wayStarts(arrived, milliseconds(0));

    // The next takes more past the budget than is left to bodies that gave the way back,
    // then sends a few bytes now and then: they do not keep it the way. It keeps it
    // while it arrives at the rate over a stall's span, and its body then ends.
    budget.hold(2, "c", 264 * KiB, large);
    arrived += 200 * KiB;
    const auto moved = second + window;
    EXPECT_EQ(budget.checkWay(moved, arrived), BodyBudget::Way::Kept);
    // 256 bytes a second: a window at the rate now and then.
    auto ended = moved;
    BodyBudget::Way way = BodyBudget::Way::Kept;
    for (int i = 1; way == BodyBudget::Way::Kept && i < 100; ++i) {
        ended = budget.wayDeadline();
        if (i % 4 == 0)
            arrived += 256;
        way = budget.checkWay(ended, arrived);
    }
    EXPECT_EQ(way, BodyBudget::Way::TooSlow);
    EXPECT_GE(ended, moved + BodyBudget::wayStall);
    EXPECT_LE(ended, moved + BodyBudget::wayStall + 2 * window);
    // Until its answer, it has the way, unchecked.
    EXPECT_EQ(budget.wayDeadline(), Clock::time_point::max());
    EXPECT_EQ(budget.admit(ended), std::vector<std::uint64_t>());
    budget.release(2);
    EXPECT_EQ(budget.admit(ended), std::vector<std::uint64_t>({1}));

    // A body that arrived whole keeps the way until it is answered.
    budget.arrived(1);
    EXPECT_EQ(budget.checkWay(ended + std::chrono::seconds(60), 0), BodyBudget::Way::Kept);
    EXPECT_EQ(budget.wayHolder(), 1u);

    // What had arrived when the way was given shows nothing of the body arriving: a body
    // that takes only that gives the way back at the first look.
    BodyBudget other(total);
    other.hold(9, "a", 768 * KiB, large);
    other.hold(1, "b", 16 * KiB, large);
    other.wait(1, "b");
    ASSERT_EQ(other.admit(start), std::vector<std::uint64_t>({1}));
    other.wayStarts(56 * KiB, milliseconds(0));
    other.hold(1, "b", 56 * KiB, large);
    EXPECT_EQ(other.checkWay(start + window, 56 * KiB), BodyBudget::Way::GivenBack);
}

// A client sends again only once it hears that its bytes are read: the first window is
// longer by its round trip (within a bound), so that a client across a slow link that
// sends keeps the way.
TEST(BodyBudgetTest, TheFirstWindowIsLongerByTheRoundTrip)
{
    const auto window = BodyBudget::wayWindow;
    const auto start = Clock::now();
    const struct {
        milliseconds roundTrip;
        milliseconds firstWindow;
    } rows[] = {{milliseconds(300), window + milliseconds(300)},
                {milliseconds(60000), window + BodyBudget::wayRoundTrip}};
    for (auto const& row : rows) {
        SCOPED_TRACE(row.roundTrip.count());
        BodyBudget budget(total);
        budget.hold(9, "a", 768 * KiB, large);
        budget.hold(1, "b", 16 * KiB, large);
        budget.wait(1, "b");
        ASSERT_EQ(budget.admit(start), std::vector<std::uint64_t>({1}));
        budget.wayStarts(20 * KiB, row.roundTrip);
        EXPECT_EQ(budget.wayDeadline(), start + row.firstWindow);
        // Its first new bytes come after the round trip; then a MiB a second.
        budget.hold(1, "b", 100 * KiB, large);
        EXPECT_EQ(budget.checkWay(start + row.firstWindow, 100 * KiB), BodyBudget::Way::Kept);
        EXPECT_EQ(budget.wayDeadline(), start + row.firstWindow + window);
        EXPECT_EQ(budget.checkWay(start + row.firstWindow + window, 356 * KiB), BodyBudget::Way::Kept);
    }
}

// A large body whose bytes wait unread goes past the budget first, however many bodies
// that arrive a byte now and then are in line before it. While one waits, the holder is
// looked at often: one that stopped gives the way back at once, and one that cannot give
// it back ends at its first window below the rate.
TEST(BodyBudgetTest, ABodyWhoseBytesWaitTakesTheWayFirst)
{
    const auto window = BodyBudget::wayWindow;
    const auto start = Clock::now();
    {
        BodyBudget budget(total);
        budget.hold(9, "a", 768 * KiB, large);
        for (std::uint64_t id = 1; id <= 3; ++id) {
            budget.hold(id, "t" + std::to_string(id), 16 * KiB, large);
            budget.wait(id, "t" + std::to_string(id), 16 * KiB, 16 * 1024 * KiB);
        }
        budget.hold(4, "p", 16 * KiB, large);
        budget.wait(4, "p", 16 * KiB, 284 * KiB);
        budget.bytesWaiting(4, true);
        EXPECT_EQ(budget.admit(start), std::vector<std::uint64_t>({4}));
        // Of those whose bytes wait (a trickler's first bytes wait too), the one with the
        // least left to read goes first.
        BodyBudget fresh(total);
        fresh.hold(9, "a", 768 * KiB, large);
        for (std::uint64_t id = 1; id <= 4; ++id) {
            fresh.hold(id, "t" + std::to_string(id), 16 * KiB, large);
            fresh.wait(id, "t" + std::to_string(id), 16 * KiB, id == 3 ? 284 * KiB : 16 * 1024 * KiB);
            fresh.bytesWaiting(id, true);
        }
        EXPECT_EQ(fresh.admit(start), std::vector<std::uint64_t>({3}));
    }
    {
        // Within its address's share first: a body of an address over its share goes
        // after the first within its share.
        BodyBudget budget(total);
        budget.hold(9, "a", 668 * KiB, large);
        budget.hold(1, "a", 100 * KiB, large);
        budget.hold(2, "t", 16 * KiB, large);
        budget.wait(1, "a");
        budget.wait(2, "t");
        budget.bytesWaiting(1, true);
        EXPECT_EQ(budget.admit(start), std::vector<std::uint64_t>({2}));
        // Its bytes no longer wait: the line order holds.
        BodyBudget again(total);
        again.hold(9, "a", 768 * KiB, large);
        again.hold(1, "b", 16 * KiB, large);
        again.hold(2, "c", 16 * KiB, large);
        again.wait(1, "b");
        again.wait(2, "c");
        again.bytesWaiting(2, true);
        again.bytesWaiting(2, false);
        EXPECT_EQ(again.admit(start), std::vector<std::uint64_t>({1}));
    }
    {
        BodyBudget budget(total);
        budget.hold(9, "a", 768 * KiB, large);
        budget.hold(1, "t", 16 * KiB, large);
        budget.wait(1, "t");
        ASSERT_EQ(budget.admit(start), std::vector<std::uint64_t>({1}));
        budget.wayStarts(0, milliseconds(0));
        // It takes more than bodies that gave the way back may hold, then stops.
        budget.hold(1, "t", 116 * KiB, large);
        EXPECT_EQ(budget.checkWay(start + window, 100 * KiB), BodyBudget::Way::Kept);
        budget.hold(2, "p", 16 * KiB, large);
        budget.wait(2, "p");
        budget.bytesWaiting(2, true);
        EXPECT_EQ(budget.checkWay(start + 2 * window, 100 * KiB), BodyBudget::Way::TooSlow);
        budget.release(1);
        EXPECT_EQ(budget.admit(start + 2 * window), std::vector<std::uint64_t>({2}));
    }
    {
        // Looks between windows: a holder whose bytes go on arriving keeps the way; one
        // that stopped gives it back at the next look, not at its window's end.
        const auto look = BodyBudget::wayLook;
        BodyBudget budget(total);
        budget.hold(9, "a", 768 * KiB, large);
        budget.hold(1, "t", 16 * KiB, large);
        budget.wait(1, "t");
        ASSERT_EQ(budget.admit(start), std::vector<std::uint64_t>({1}));
        budget.wayStarts(100 * KiB, milliseconds(0));
        EXPECT_EQ(budget.wayDeadline(), start + window);
        budget.hold(2, "p", 16 * KiB, large);
        budget.wait(2, "p");
        budget.bytesWaiting(2, true);
        EXPECT_EQ(budget.wayDeadline(), start + look);
        budget.hold(1, "t", 56 * KiB, large);
        EXPECT_EQ(budget.checkWay(start + look, 101 * KiB), BodyBudget::Way::Kept);
        EXPECT_EQ(budget.wayDeadline(), start + 2 * look);
        EXPECT_EQ(budget.checkWay(start + 2 * look, 101 * KiB), BodyBudget::Way::GivenBack);
        const auto second = start + 2 * look;
        EXPECT_EQ(budget.admit(second), std::vector<std::uint64_t>({2}));
        // The next takes more than may be given back and has nothing more since it was
        // given the way: a look, milliseconds after the grant, does not end it (its client
        // may not have been scheduled yet); while another's bytes wait, it ends at its
        // first window below the rate.
        budget.wayStarts(100 * KiB, milliseconds(0));
        budget.hold(2, "p", 116 * KiB, large);
        budget.hold(3, "q", 16 * KiB, large);
        budget.wait(3, "q");
        budget.bytesWaiting(3, true);
        EXPECT_EQ(budget.checkWay(second + look, 100 * KiB), BodyBudget::Way::Kept);
        EXPECT_EQ(budget.checkWay(second + 2 * look, 100 * KiB), BodyBudget::Way::Kept);
        EXPECT_EQ(budget.checkWay(second + window, 100 * KiB), BodyBudget::Way::TooSlow);
    }
}

// What a body took past the budget with the way, which it gave back, counts against the
// overdraft until the connection holds nothing: an answered one gives it back.
TEST(BodyBudgetTest, WhatWasTakenPastTheBudgetIsGivenBackWithTheConnection)
{
    const auto window = BodyBudget::wayWindow;
    const auto start = Clock::now();
    // Each in turn is given the way, takes 60 KiB past the budget (of the 64 KiB bodies
    // that gave it back may hold) and stops; the one before it is let go in between.
    const struct {
        const char* what;
        bool release; // or holds nothing
    } rows[] = {{"answered", true}, {"holding nothing", false}};
    for (auto const& row : rows) {
        SCOPED_TRACE(row.what);
        BodyBudget budget(total);
        budget.hold(9, "a", 768 * KiB, large);
        auto now = start;
        for (std::uint64_t id = 1; id <= 3; ++id) {
            budget.hold(id, "b", 16 * KiB, large);
            budget.wait(id, "b");
            ASSERT_EQ(budget.admit(now), std::vector<std::uint64_t>({id}));
            budget.wayStarts(60 * KiB, milliseconds(0));
            budget.hold(id, "b", 76 * KiB, large);
            now += window;
            ASSERT_EQ(budget.checkWay(now, 60 * KiB), BodyBudget::Way::GivenBack) << "holder " << id;
            if (row.release)
                budget.release(id);
            else
                budget.hold(id, "b", 0, large);
        }
    }
}

// One pass admits only what the room takes, each counted as taking what it wants; a
// body that turns large leaves the small bodies' room, and the line is looked at again.
TEST(BodyBudgetTest, TheLineIsAdmittedAsFarAsTheRoomGoes)
{
    const auto now = Clock::now();
    {
        BodyBudget budget(total);
        budget.hold(9, "a", 736 * KiB, large);
        for (std::uint64_t id = 1; id <= 3; ++id) {
            budget.hold(id, "b" + std::to_string(id), 1, large);
            budget.wait(id, "b" + std::to_string(id), 16 * KiB);
        }
        // 32 KiB left to large bodies: two are admitted, the third, left, has the way.
        EXPECT_EQ(budget.admit(now), std::vector<std::uint64_t>({1, 2, 3}));
        BodyBudget fewer(total);
        fewer.hold(9, "a", 736 * KiB, large);
        fewer.hold(8, "w", 16 * KiB, large);
        fewer.wait(8, "w");
        ASSERT_EQ(fewer.admit(now), std::vector<std::uint64_t>({8})); // has the way
        for (std::uint64_t id = 1; id <= 3; ++id) {
            fewer.hold(id, "b" + std::to_string(id), 1, large);
            fewer.wait(id, "b" + std::to_string(id), 16 * KiB);
        }
        EXPECT_EQ(fewer.admit(now), std::vector<std::uint64_t>({1, 2}));
        EXPECT_TRUE(fewer.isWaiting(3));
    }
    {
        BodyBudget budget(total);
        budget.hold(9, "a", 768 * KiB, large);
        budget.hold(3, "c", 128 * KiB, small);
        budget.hold(4, "d", 128 * KiB, small);
        budget.hold(6, "f", 1, large);
        budget.wait(6, "f");
        ASSERT_EQ(budget.admit(now), std::vector<std::uint64_t>({6})); // has the way
        budget.hold(5, "e", 1, small);
        budget.wait(5, "e");
        EXPECT_EQ(budget.admit(now), std::vector<std::uint64_t>());
        // c's body turns large: the small bodies' quarter has room again.
        budget.hold(3, "c", 128 * KiB, large);
        EXPECT_EQ(budget.admit(now), std::vector<std::uint64_t>({5}));
    }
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
