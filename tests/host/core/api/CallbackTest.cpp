/*
 * Checks Callback<T> and CallbackHolder. Callbacks are created inside a holder with a token and an
 * optional QObject context, invoked with a list of ids, and ended by their holder, by token, by
 * destruction of their context or by doCleanup. invoke returns false once a callback is removed;
 * with its function cleared but not removed, it still returns true. The tests also fix the
 * threading rules: cleanup from inside the callback's own call is deferred until that call
 * returns, and cleanup from another thread waits for a running call.
 */
#include "host/core/api/Callback.h"

#include <gtest/gtest.h>

#include <QObject>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace vantor::common;
using Ids = QList<int>;

namespace {

TEST(CallbackTest, NullHolderIsRefused)
{
    try {
        // A null holder is rejected with a runtime_error, and the catch below checks its exact
        // text.
        Callback<Ids>::createInCustomContext(nullptr, [](Ids) {}, nullptr);
        FAIL() << "no exception";
    } catch (std::runtime_error const& error) {
        EXPECT_STREQ(error.what(), "Callbacks must belong to a valid holder instance.");
    }
}

TEST(CallbackTest, TokensAndRegistration)
{
    // The flag decides whether destroying the holder removes its callbacks, as the
    // HolderEndsItsCallbacks and ReleasingHolderLeavesCallbacksAlive tests show.
    CallbackHolder holder(true);
    auto first = Callback<Ids>::createInCustomContext(&holder, [](Ids) {}, nullptr);
    auto second = Callback<Ids>::createInCustomContext(&holder, [](Ids) {}, nullptr);
    EXPECT_NE(first->getToken(), second->getToken());
    const QUuid token = QUuid::createUuid();
    // A token passed in by the caller is kept as given, not replaced by a new one.
    auto third = Callback<Ids>::createInCustomContext(&holder, [](Ids) {}, nullptr, token);
    EXPECT_EQ(third->getToken(), token);
    EXPECT_EQ(holder.count(), 3);
    EXPECT_EQ(third->getContext(), nullptr);
    EXPECT_FALSE(third->isRemoved());
}

TEST(CallbackTest, HolderEndsItsCallbacks)
{
    std::weak_ptr<Callback<Ids>> weak;
    Ids received;
    int cleanups = 0;
    CallbackPtr<Ids> kept; // a copy held elsewhere (the host service subscribed at)
    {
        CallbackHolder holder(true);
        kept = Callback<Ids>::createInCustomContext(&holder, [&received](Ids ids) { received << ids; }, nullptr);
        weak = kept;
        // The clean-up function runs when the callback is removed.
        kept->addCleanup([&cleanups] { ++cleanups; });
        EXPECT_TRUE(kept->invoke({1, 2}));
        EXPECT_EQ(received, (Ids{1, 2}));
    }
    // The holder is gone: the callback is removed, its clean-up ran once, its
    // function is dropped and it is no longer called.
    EXPECT_TRUE(kept->isRemoved());
    EXPECT_EQ(cleanups, 1);
    EXPECT_FALSE(bool(kept->function));
    EXPECT_FALSE(kept->invoke({3}));
    EXPECT_EQ(received, (Ids{1, 2}));
    kept->doCleanup();
    // A doCleanup after removal does not run the clean-up a second time.
    EXPECT_EQ(cleanups, 1);
    kept.reset();
    // Once the only outside copy is reset the callback is destroyed, so the ended holder kept no
    // reference.
    EXPECT_TRUE(weak.expired());
}

TEST(CallbackTest, ReleasingHolderLeavesCallbacksAlive)
{
    CallbackPtr<Ids> kept;
    {
        // With false, destroying the holder leaves its callbacks registered and callable.
        CallbackHolder holder(false);
        kept = Callback<Ids>::createInCustomContext(&holder, [](Ids) {}, nullptr);
    }
    EXPECT_FALSE(kept->isRemoved());
    EXPECT_TRUE(kept->invoke({}));
}

TEST(CallbackTest, RemovedByTokenAndPrunedFromHolder)
{
    CallbackHolder holder;
    auto a = Callback<Ids>::createInCustomContext(&holder, [](Ids) {}, nullptr);
    auto b = Callback<Ids>::createInCustomContext(&holder, [](Ids) {}, nullptr);
    EXPECT_TRUE(holder.removeCallback(a->getToken()));
    // Removing by token succeeds once; a second removal with the same token reports false.
    EXPECT_FALSE(holder.removeCallback(a->getToken()));
    EXPECT_TRUE(a->isRemoved());
    b->doCleanup();
    // doCleanup alone leaves b in the holder, and the next create prunes cleaned-up entries. The
    // count is 1: a was removed by token, b was pruned, and the new callback remains.
    Callback<Ids>::createInCustomContext(&holder, [](Ids) {}, nullptr); // prunes b
    EXPECT_EQ(holder.count(), 1);
}

TEST(CallbackTest, ClearFunctionTwiceAndDestroy)
{
    CallbackHolder holder;
    std::weak_ptr<Callback<Ids>> weak;
    {
        auto callback = Callback<Ids>::createInCustomContext(&holder, [](Ids) {}, nullptr);
        weak = callback;
        callback->clearFunction();
        EXPECT_FALSE(bool(callback->function));
        // A second clearFunction on an already empty function is harmless.
        callback->clearFunction();
        EXPECT_TRUE(callback->invoke({1})); // runs, but there is nothing to call
    }
    // The holder keeps its own shared reference after the local pointer dies; clear() releases it.
    EXPECT_FALSE(weak.expired()); // the holder keeps it
    holder.clear();
    EXPECT_TRUE(weak.expired());
}

TEST(CallbackTest, ContextDestructionRemovesCallback)
{
    CallbackHolder holder;
    auto context = new QObject;
    auto callback = Callback<Ids>::createInCustomContext(&holder, [](Ids) {}, context);
    EXPECT_EQ(callback->getContext(), context);
    // Deleting the context removes the callback and resets its context pointer to null.
    delete context;
    EXPECT_TRUE(callback->isContextDestroyed());
    EXPECT_TRUE(callback->isRemoved());
    EXPECT_EQ(callback->getContext(), nullptr);
    EXPECT_FALSE(callback->invoke({1}));
}

TEST(CallbackTest, CleanupFromInsideItsOwnCallIsDeferred)
{
    CallbackHolder holder;
    CallbackPtr<Ids> callback;
    int calls = 0;
    callback = Callback<Ids>::createInCustomContext(
        &holder,
        [&](Ids) {
            ++calls;
            // The cleanup is deferred, so the rest of the running function still executes, and the
            // function is dropped only after invoke returns.
            callback->doCleanup(); // must not destroy the running function
            ++calls;
        },
        nullptr);
    EXPECT_TRUE(callback->invoke({}));
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(bool(callback->function));
    EXPECT_TRUE(callback->isRemoved());
}

TEST(CallbackTest, CleanupWaitsForACallOnAnotherThread)
{
    CallbackHolder holder;
    std::promise<void> entered;
    std::promise<void> release;
    auto releaseFuture = release.get_future().share();
    std::atomic<bool> finished{false};
    auto callback = Callback<Ids>::createInCustomContext(
        &holder,
        [&](Ids) {
            entered.set_value();
            releaseFuture.wait();
            finished = true;
        },
        nullptr);
    std::thread caller([&] { callback->invoke({7}); });
    entered.get_future().wait();
    auto cleaning = std::async(std::launch::async, [&] { callback->doCleanup(); });
    // While the caller thread is blocked inside the function, doCleanup on another thread must
    // still be waiting after 50 ms.
    EXPECT_EQ(cleaning.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    release.set_value();
    // Once the call is released the cleanup completes, so the function had finished before it was
    // cleared.
    cleaning.wait();
    EXPECT_TRUE(finished);
    caller.join();
    EXPECT_FALSE(bool(callback->function));
}

TEST(CallbackTest, CleanupWithOther)
{
    CallbackHolder holder;
    auto a = Callback<Ids>::createInCustomContext(&holder, [](Ids) {}, nullptr);
    auto b = Callback<Ids>::createInCustomContext(&holder, [](Ids) {}, nullptr);
    // Links the two callbacks so that cleaning up a also removes b.
    a->cleanupWithOther(b);
    a->doCleanup();
    EXPECT_TRUE(b->isRemoved());
}

} // namespace
