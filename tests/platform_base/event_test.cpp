/*
 * Checks events and the worker thread that is stopped through one. A wait either takes an
 * auto-reset event, which clears it, or passes a manual one, which stays set until Reset; a wait
 * on a list also reports which event ended it. A worker hands its body a stop event and Stop waits
 * a limited time for the body to end. A body that ignores the event makes Stop time out, and the
 * worker's destructor then joins the thread.
 */
#include "platform/base/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/base/worker_thread.h"

namespace tolv {
namespace {

TEST(Event, AutoResetIsTakenByOneWait) {
    Event e(EventReset::Auto);
    e.Set();
    EXPECT_EQ(e.Wait(0), WaitResult::Signalled);
    EXPECT_EQ(e.Wait(0), WaitResult::TimedOut);
}

TEST(Event, ManualResetStaysSetUntilReset) {
    Event e(EventReset::Manual, true);
    EXPECT_EQ(e.Wait(0), WaitResult::Signalled);
    EXPECT_EQ(e.Wait(5), WaitResult::Signalled);
    e.Reset();
    EXPECT_EQ(e.Wait(5), WaitResult::TimedOut);
}

TEST(Event, WaitForAnyReportsLowestSetIndexAndFailsOnBadLists) {
    Event a, b(EventReset::Manual), c;
    b.Set();
    c.Set();
    Event* list[] = {&a, &b, &c};
    // b and c are both set; the lower index, 1, wins.
    auto r = WaitForAny(list, 0);
    EXPECT_EQ(r.result, WaitResult::Signalled);
    EXPECT_EQ(r.index, 1u);
    EXPECT_EQ(WaitForAny(std::span<Event* const>(), 0).result, WaitResult::Failed);
    Event* withNull[] = {&a, nullptr};
    EXPECT_EQ(WaitForAny(withNull, 0).result, WaitResult::Failed);
}

TEST(EventThreads, SetFromAnotherThreadEndsAnInfiniteWait) {
    Event a, b;
    Event* list[] = {&a, &b};
    std::thread setter([&] {
        // The pause lets the wait begin first, but the result does not depend on it: an event set
        // early stays set until a wait takes it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        b.Set();
    });
    auto r = WaitForAny(list, kInfinite);
    setter.join();
    EXPECT_EQ(r.result, WaitResult::Signalled);
    EXPECT_EQ(r.index, 1u);
    EXPECT_FALSE(b.IsSet()) << "auto-reset event is cleared by the wait that took it";
}

TEST(EventThreads, ManyWaitersOnManualEventAllWake) {
    Event e(EventReset::Manual);
    std::atomic<int> woke{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            if (e.Wait(kInfinite) == WaitResult::Signalled) ++woke;
        });
    }
    // Some threads may not be waiting yet. A manual event stays set, so late ones pass as well; an
    // auto-reset event would let one through and hang the joins.
    e.Set();
    for (auto& t : threads) t.join();
    EXPECT_EQ(woke.load(), 8);
}

TEST(WorkerThreadThreads, StopsOnItsStopEvent) {
    WorkerThread worker;
    std::atomic<int> loops{0};
    ASSERT_TRUE(worker.Start([&](Event& stop) {
        while (stop.Wait(1) == WaitResult::TimedOut) ++loops;
    }));
    EXPECT_FALSE(worker.Start([](Event&) {})) << "one thread at a time";
    EXPECT_TRUE(worker.Stop(30000));
    EXPECT_FALSE(worker.Running());
    // A stopped worker can be started again.
    EXPECT_TRUE(worker.Start([](Event& stop) { stop.Wait(kInfinite); }));
    EXPECT_TRUE(worker.Stop(30000));
}

TEST(WorkerThreadThreads, TimedOutStopKeepsThreadOwnedUntilItEnds) {
    // Declared outside the inner scope so that release and bodyDone outlive the worker, whose body
    // holds references to them.
    Event release(EventReset::Manual);
    std::atomic<bool> bodyDone{false};
    {
        WorkerThread worker;
        // The body ignores its stop event for a while, as a thread stuck in I/O would.
        ASSERT_TRUE(worker.Start([&](Event&) {
            release.Wait(kInfinite);
            bodyDone = true;
        }));
        EXPECT_FALSE(worker.Stop(10));
        EXPECT_TRUE(worker.Running());
        release.Set();
        // The destructor joins; the body's captures stay valid until then.
    }
    EXPECT_TRUE(bodyDone.load());
}

}  // namespace
}  // namespace tolv
