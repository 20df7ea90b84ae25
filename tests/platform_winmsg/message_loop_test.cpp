/*
 * Exercises window messages, timers, registered names and the message filter inside one process. A
 * test typically creates a window whose procedure records what arrives, drives the queue by hand
 * with calls such as RunMessageLoop, PumpMessages or PeekMessage, and then checks the record.
 * Tests that depend on elapsed time install a manual clock, so long periods pass without waiting.
 * Where a second thread takes part, the test waits for an event or joins the thread before it
 * reads what that thread wrote. The tests can share one main thread, so each has to clear up the
 * quits, timers, hooks and filter entries it creates.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/event.h"
#include "platform/base/worker_thread.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/registered_messages.h"
#include "platform/winmsg/timers.h"
#include "platform/winmsg/window.h"

namespace tolv {
namespace {

// Registered before main, as the modules of the programs do.
const uint32_t g_staticMessage = RegisterWindowMessage(L"TolvStaticInitMessage");

struct Recorded {
    uint32_t message;
    WParam wParam;
    LParam lParam;
};

// A window that records what it gets and answers wParam * 2.
struct RecordingWindow {
    // Declared before the window so that the vector exists before the procedure can first run and
    // is still there while the window is being destroyed. The procedure holds this object's
    // address, so a RecordingWindow must stay where it was built.
    std::vector<Recorded> got;
    Window window{{L"TolvTestClass", L"Recorder", true}, [this](Hwnd, uint32_t m, WParam w, LParam l) -> LResult {
                      // Creation and destruction messages are left out, so a test can compare the
                      // record with exactly what it posted or sent.
                      if (m != WM_CREATE && m != WM_DESTROY) got.push_back({m, w, l});
                      return static_cast<LResult>(w * 2);
                  }};
};

TEST(RegisteredMessages, NamesMapToStableIdsInTheRegisteredRange) {
    const uint32_t a = RegisterWindowMessage(L"TolvTestMessageA");
    const uint32_t b = RegisterWindowMessage(L"TolvTestMessageB");
    EXPECT_GE(a, kFirstRegisteredMessage);
    // Checking a against the lower bound and b against the upper one is enough only because ids
    // are expected to grow from the bottom of the range or at least stay inside it; the checks do
    // not fix which ids are handed out.
    EXPECT_LE(b, kLastRegisteredMessage);
    EXPECT_NE(a, b);
    EXPECT_EQ(RegisterWindowMessage(L"TolvTestMessageA"), a);
    EXPECT_EQ(RegisterWindowMessage(L"tolvtestmessagea"), a) << "names ignore letter case";
    EXPECT_EQ(FindRegisteredMessage(L"TOLVTESTMESSAGEB"), b);
    EXPECT_EQ(RegisteredMessageName(a), L"TolvTestMessageA");
    EXPECT_NE(g_staticMessage, 0u);
    // Registering again after main has begun must give the id obtained during static
    // initialisation, so the name table has to work before main and must not be reset afterwards.
    EXPECT_EQ(RegisterWindowMessage(L"TolvStaticInitMessage"), g_staticMessage);
    const uint32_t status = RegisterWindowMessage(L"{4695579F-999A-41d4-9FAF-EFFCE93EBF15}");
    EXPECT_EQ(FindRegisteredMessage(L"{4695579f-999a-41D4-9faf-effce93ebf15}"), status);
}

TEST(RegisteredMessages, InvalidNamesGetNoId) {
    EXPECT_EQ(RegisterWindowMessage(L""), 0u);
    EXPECT_EQ(RegisterWindowMessage(std::wstring(256, L'x')), 0u);
    // 255 characters is the longest name accepted; the line above shows that one more is refused
    // with id 0.
    EXPECT_NE(RegisterWindowMessage(std::wstring(255, L'x')), 0u);
    EXPECT_EQ(FindRegisteredMessage(L"TolvNeverRegistered"), 0u);
    // WM_USER lies below the registered range, so it has no name and the answer is an empty
    // string, not an error.
    EXPECT_EQ(RegisteredMessageName(WM_USER), L"");
}

TEST(MessageQueue, PostedMessagesRunInOrderAndQuitEndsTheLoop) {
    RecordingWindow w;
    EXPECT_TRUE(PostMessage(w.window.Handle(), WM_USER + 1, 1, 10));
    EXPECT_TRUE(PostMessage(w.window.Handle(), WM_USER + 2, 2, 20));
    // The quit does not overtake posted messages: all three, including the one posted after it,
    // are handled before RunMessageLoop returns 7.
    PostQuitMessage(7);
    EXPECT_TRUE(PostMessage(w.window.Handle(), WM_USER + 3, 3, 30)) << "posted before the loop looks";
    EXPECT_EQ(RunMessageLoop(), 7);
    ASSERT_EQ(w.got.size(), 3u);
    EXPECT_EQ(w.got[0].message, WM_USER + 1u);
    EXPECT_EQ(w.got[2].lParam, 30);
    EXPECT_TRUE(PumpMessages()) << "the quit was taken by the loop";
}

TEST(MessageQueue, SameThreadSendCallsTheProcedureDirectly) {
    RecordingWindow w;
    // No loop runs in this test, so the answer 21 * 2 = 42 can only come from a direct call of the
    // procedure.
    EXPECT_EQ(SendMessage(w.window.Handle(), WM_USER, 21, 0), 42);
    LResult r = 0;
    // Even a time-out of 0 succeeds here, because a send on the window's own thread has nothing to
    // wait for. The answer, 4 * 2 = 8, comes back through r and the return value only tells
    // success.
    EXPECT_TRUE(SendMessageTimeout(w.window.Handle(), WM_USER, 4, 0, SMTO_NORMAL, 0, &r));
    EXPECT_EQ(r, 8);
    EXPECT_EQ(SendMessage(0x7FFFFFF0, WM_USER, 1, 0), 0) << "no such window";
    EXPECT_FALSE(PostMessage(0x7FFFFFF0, WM_USER, 1, 0));
}

TEST(MessageQueue, DestroyedWindowLosesItsMessagesAndTimers) {
    RecordingWindow w;
    // The handle is copied because the checks after Destroy need the old value.
    const Hwnd h = w.window.Handle();
    EXPECT_EQ(GetClassName(h), L"TolvTestClass");
    EXPECT_EQ(FindWindow(L"tolvtestclass", std::nullopt), h);
    ASSERT_TRUE(PostMessage(h, WM_USER, 1, 0));
    ASSERT_NE(SetTimer(h, 5, 100), 0u);
    w.window.Destroy();
    EXPECT_FALSE(IsWindow(h));
    // An empty result means that this thread has no timer at all, so the check also depends on
    // earlier tests having removed theirs.
    EXPECT_FALSE(NextTimerDue().has_value());
    // Pumping gives the message posted before Destroy its chance to run; the empty record below
    // then shows that it was discarded with the window.
    EXPECT_TRUE(PumpMessages());
    EXPECT_TRUE(w.got.empty());
    EXPECT_EQ(FindWindow(L"TolvTestClass", L"Recorder"), kNullHwnd);
}

TEST(MessageQueue, CreateRefusedByTheProcedureGivesNoWindow) {
    // A procedure that answers -1 to WM_CREATE vetoes the window. The caller gets the null handle,
    // and the half-made window must not be found by its class either.
    const Hwnd h = CreateWindowObject({L"Refused", L"", true},
                                      [](Hwnd, uint32_t m, WParam, LParam) -> LResult { return m == WM_CREATE ? -1 : 0; });
    EXPECT_EQ(h, kNullHwnd);
    EXPECT_EQ(FindWindow(L"Refused", std::nullopt), kNullHwnd);
}

// One WM_TIMER as the procedure saw it: milliseconds since the test began, the timer id from
// wParam and the owner from lParam, where 0 stands for the window itself. The defaulted comparison
// lets whole vectors be compared.
struct TimerFire {
    uint32_t tick;
    uintptr_t id;
    LParam owner;
    bool operator==(const TimerFire&) const = default;
};

TEST(Timers, FireInOrderAndAsOftenAsTheManualClockAllows) {
    // The tick count starts at 1000, not 0, and the procedure subtracts that start so the recorded
    // ticks can be read as elapsed time. The clock is declared before ScopedClock and so outlives
    // its installation.
    ManualClock clock({2024, 3, 7, 9, 0, 0, 0}, 1000);
    ScopedClock installed(clock);
    const TimerOwner control = NewTimerOwner();
    std::vector<TimerFire> fired;
    Window w({L"TimerWindow", L"", true}, [&](Hwnd h, uint32_t m, WParam id, LParam owner) -> LResult {
        if (m != WM_TIMER) return 0;
        fired.push_back({GetTickCount() - 1000, id, owner});
        // The owner is tested along with the id, because an id is unique only within one owner.
        if (id == 4 && owner == 0) {
            // One-shot style, as the programs use them: kill, then arm again with a new period.
            KillTimer(h, 4);
            // The new period counts from the tick being handled: first due at 1100, timer 4 comes
            // next at 1100 + 1350 = 2450, then at 3800.
            SetTimer(h, 4, 1350);
        }
        return 0;
    });
    const Hwnd h = w.Handle();
    ASSERT_EQ(SetTimer(h, 1, 3000), 1u);
    ASSERT_EQ(SetTimer(h, 2, 700), 2u);
    ASSERT_TRUE(SetOwnerTimer(h, control, 1, 2500)) << "same id as a window timer, other owner";
    ASSERT_EQ(SetTimer(h, 4, 1100), 4u);

    // Moves the clock through ten seconds and delivers the timers on the way. Each handler must
    // see the clock at its own due time, or the recorded ticks would not match the table below.
    AdvanceTimers(clock, 10000);

    // id, owner, first due, period
    struct Row {
        uintptr_t id;
        LParam owner;
        uint32_t first, period;
    };
    // Timer 4 has a first due time that differs from its period because its handler arms it again.
    // The others simply repeat: 700 gives 14 fires up to 9800, 3000 gives 3, and 2500 gives 4,
    // with the last exactly at 10000, which the inclusive bound keeps.
    const Row rows[] = {{1, 0, 3000, 3000}, {2, 0, 700, 700}, {1, static_cast<LParam>(control), 2500, 2500}, {4, 0, 1100, 1350}};
    std::vector<TimerFire> expected;
    for (const Row& r : rows) {
        for (uint32_t t = r.first; t <= 10000; t += r.period) expected.push_back({t, r.id, r.owner});
    }
    // Sorting by tick alone is enough because no two of these timers fall due at the same tick;
    // with equal ticks the order from std::sort would be unspecified. Keep that in mind when
    // changing a period.
    std::sort(expected.begin(), expected.end(), [](const TimerFire& a, const TimerFire& b) { return a.tick < b.tick; });
    EXPECT_EQ(fired, expected);
    EXPECT_EQ(GetTickCount(), 11000u);
}

TEST(Timers, KilledTimersStopAndALateLoopSeesOneTick) {
    ManualClock clock;
    ScopedClock installed(clock);
    const TimerOwner a = NewTimerOwner(), b = NewTimerOwner();
    std::vector<std::pair<uintptr_t, LParam>> fired;
    Window w({L"TimerWindow2", L"", true}, [&](Hwnd, uint32_t m, WParam id, LParam owner) -> LResult {
        if (m == WM_TIMER) fired.emplace_back(id, owner);
        return 0;
    });
    const Hwnd h = w.Handle();
    ASSERT_TRUE(SetOwnerTimer(h, a, 1, 100));
    ASSERT_TRUE(SetOwnerTimer(h, a, 2, 100));
    ASSERT_TRUE(SetOwnerTimer(h, b, 1, 100));
    ASSERT_EQ(SetTimer(h, 9, 3000), 9u);
    // Removes both timers of owner a and must leave b's timer alone, although it has the same id 1
    // on the same window.
    KillOwnerTimers(h, a);
    EXPECT_FALSE(KillOwnerTimer(h, a, 1)) << "already gone";
    EXPECT_TRUE(KillTimer(h, 9));
    EXPECT_FALSE(SetOwnerTimer(h, 0, 1, 100)) << "owner 0 is the window's own";
    // Timer id 0 is refused; SetTimer returns the id on success, so 0 can serve as its failure
    // value.
    EXPECT_EQ(SetTimer(h, 0, 100), 0u);

    clock.Advance(5000);  // the loop was busy for five seconds
    EXPECT_TRUE(PumpMessages());
    // Fifty periods of 100 ms have passed, yet one tick is delivered: missed ticks are merged, not
    // made up for.
    EXPECT_EQ(fired, (std::vector<std::pair<uintptr_t, LParam>>{{1, static_cast<LParam>(b)}}));
    // The value is the time left, not a tick count. The next period starts from the late tick, so
    // a full 100 ms remain.
    EXPECT_EQ(NextTimerDue(), std::optional<uint32_t>(100));
}

// A period of 2^31 ms or more would put the due time "behind" now in the wrap-around
// compare, so the timer fired on every pass of the loop.
TEST(Timers, PeriodsAboveTheMaximumAreClampedToIt) {
    ManualClock clock;
    ScopedClock installed(clock);
    std::vector<uintptr_t> fired;
    Window w({L"TimerWindow3", L"", true}, [&](Hwnd, uint32_t m, WParam id, LParam) -> LResult {
        if (m == WM_TIMER) fired.push_back(id);
        return 0;
    });
    // The first value is 2^31 - 1, the largest below the wrap-around limit; the second is exactly
    // 2^31 and the third the largest 32-bit value.
    const uint32_t periods[] = {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
    for (uintptr_t id = 1; id <= std::size(periods); ++id) ASSERT_EQ(SetTimer(w.Handle(), id, periods[id - 1]), id);
    // A bounded number of passes: a timer due on every pass would keep PumpMessages going.
    auto pass = [] {
        Msg msg;
        for (int i = 0; i < 10 && PeekMessage(msg); ++i) DispatchMessage(msg);
    };
    pass();
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(NextTimerDue(), std::optional<uint32_t>(USER_TIMER_MAXIMUM));
    // One step to the maximum makes all three timers due together, which shows that the two larger
    // periods were shortened to it. They fire in the order they were set.
    clock.Advance(USER_TIMER_MAXIMUM);
    pass();
    EXPECT_EQ(fired, (std::vector<uintptr_t>{1, 2, 3}));
}

TEST(TimersThreads, OnlyTheOwnerThreadSetsTimers) {
    RecordingWindow w;
    // Starts at 1, so a final 0 proves that the call ran and was refused.
    uintptr_t fromOther = 1;
    std::thread other([&] { fromOther = SetTimer(w.window.Handle(), 1, 100); });
    other.join();
    EXPECT_EQ(fromOther, 0u);
}

TEST(MessageQueueThreads, WorkerSendBlocksUntilTheWaitingUiThreadHandledIt) {
    // Atomic because the worker sets it while the window's procedure may be reading it. The plain
    // variables are either used on the UI thread alone or read after the join.
    std::atomic<bool> sendReturned{false};
    std::thread::id handledOn;
    // Starts as true, so the final check fails if the handler never ran.
    bool returnedBeforeHandled = true;
    Window w({L"UiWindow", L"", true}, [&](Hwnd, uint32_t m, WParam wp, LParam) -> LResult {
        if (m != WM_USER + 5) return 0;
        handledOn = std::this_thread::get_id();
        returnedBeforeHandled = sendReturned.load();
        return static_cast<LResult>(wp + 100);
    });
    Event workerDone(EventReset::Manual);
    Event neverSet(EventReset::Manual);
    LResult result = 0;
    std::thread worker([&] {
        result = SendMessage(w.Handle(), WM_USER + 5, 23, 0);
        sendReturned = true;
        workerDone.Set();
    });
    // The UI thread is busy waiting for something else; sent messages still get through.
    Event* events[] = {&neverSet, &workerDone};
    // The wait must both serve the worker's send and then notice workerDone, which has index 1. A
    // wait that did not serve messages would leave the worker blocked in SendMessage until the ten
    // seconds were over.
    const WaitAnyResult r = WaitServicingMessages(events, 10000);
    worker.join();
    EXPECT_EQ(r.result, WaitResult::Signalled);
    EXPECT_EQ(r.index, 1u);
    EXPECT_EQ(result, 123);
    EXPECT_EQ(handledOn, std::this_thread::get_id());
    EXPECT_FALSE(returnedBeforeHandled);
}

TEST(MessageQueueThreads, TwoUiThreadsSendingToEachOtherDoNotDeadlock) {
    Event otherReady(EventReset::Manual), otherStop(EventReset::Manual);
    Hwnd otherHwnd = kNullHwnd;
    Window mine({L"Mine", L"", true}, [](Hwnd, uint32_t m, WParam wp, LParam) -> LResult {
        return m == WM_USER ? static_cast<LResult>(wp + 1) : 0;
    });
    const Hwnd mineHwnd = mine.Handle();
    std::thread other([&] {
        // Its handler sends back to the first thread while that one waits for it.
        Window w({L"Other", L"", true}, [&](Hwnd, uint32_t m, WParam wp, LParam) -> LResult {
            return m == WM_USER ? SendMessage(mineHwnd, WM_USER, wp * 10, 0) : 0;
        });
        // Written before otherReady is set and read only after the wait for it, so the event
        // orders the two accesses.
        otherHwnd = w.Handle();
        otherReady.Set();
        WaitServicingMessages(otherStop, kInfinite);
    });
    ASSERT_EQ(otherReady.Wait(10000), WaitResult::Signalled);
    // The value goes round both threads: 4 arrives at the other window, which sends 4 * 10 = 40
    // back here; this window answers 41, and the other handler returns that as its own answer.
    // This thread must therefore serve incoming sends while it is blocked in its own.
    EXPECT_EQ(SendMessage(otherHwnd, WM_USER, 4, 0), 41);
    otherStop.Set();
    other.join();
    EXPECT_FALSE(IsWindow(otherHwnd));
    EXPECT_EQ(SendMessage(otherHwnd, WM_USER, 4, 0), 0) << "its thread has ended";
}

// A sender that gave up may have pointed lParam into its own stack, gone by now: a message
// whose time ran out before its window took it is withdrawn and never runs.
TEST(MessageQueueThreads, SendTimeoutGivesUpAndWithdrawsTheUnhandledMessage) {
    RecordingWindow w;
    const Hwnd h = w.window.Handle();
    Event gaveUp(EventReset::Manual);
    bool ok = true;
    LResult result = -1;
    std::thread worker([&] {
        // On a time-out the function returns false and leaves result untouched, which the starting
        // value of -1 makes visible.
        ok = SendMessageTimeout(h, WM_USER, 3, 0, SMTO_NORMAL, 20, &result);
        gaveUp.Set();
    });
    // Waiting without servicing: the worker's time runs out.
    ASSERT_EQ(gaveUp.Wait(10000), WaitResult::Signalled);
    worker.join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(result, -1);
    // Had the message stayed queued, this pump would run it and it would show up in the record.
    EXPECT_TRUE(PumpMessages());
    EXPECT_TRUE(w.got.empty()) << "the withdrawn message ran after its sender had returned";
}

TEST(MessageQueueThreads, UiThreadJoinsAWorkerWhileHandlingWhatItSends) {
    RecordingWindow w;
    const Hwnd h = w.window.Handle();
    WorkerThread worker;
    LResult answer = 0;
    ASSERT_TRUE(worker.Start([&](Event&) { answer = SendMessage(h, WM_USER, 21, 0); }));
    // A plain join would deadlock: the worker waits for this thread to handle its message.
    ASSERT_EQ(WaitServicingMessages(worker.FinishedEvent(), 10000), WaitResult::Signalled);
    // A time-out of 0 is enough, as the finished event was already signalled.
    EXPECT_TRUE(worker.Stop(0));
    EXPECT_EQ(answer, 42);
    ASSERT_EQ(w.got.size(), 1u);
}

TEST(MessageQueueThreads, PostFromWorkerReachesTheLoop) {
    RecordingWindow w;
    const Hwnd h = w.window.Handle();
    std::thread worker([h] {
        PostMessage(h, WM_USER + 9, 1, 2);
        PostMessage(h, WM_CLOSE, 0, 0);
    });
    Msg msg;
    std::vector<uint32_t> seen;
    // The size is tested first, so GetMessage is not called again, and cannot block, once both
    // messages are in. They come from one thread and must keep their posting order.
    while (seen.size() < 2 && GetMessage(msg)) {
        seen.push_back(msg.message);
        DispatchMessage(msg);
    }
    worker.join();
    EXPECT_EQ(seen, (std::vector<uint32_t>{WM_USER + 9, WM_CLOSE}));
}


TEST(RegisteredMessages, FilterKeepsWhatWasAdmittedInOrderOnce) {
    // The filter list outlives a single test, so it is emptied both before and after use.
    ResetMessageFilter();
    EXPECT_TRUE(ChangeWindowMessageFilter(0xC101, MSGFLT_ADD));
    EXPECT_TRUE(ChangeWindowMessageFilter(0xC100, MSGFLT_ADD));
    // A second add succeeds but neither duplicates the entry nor moves it, and the single remove
    // further down takes it out completely.
    EXPECT_TRUE(ChangeWindowMessageFilter(0xC101, MSGFLT_ADD));
    EXPECT_FALSE(ChangeWindowMessageFilter(0, MSGFLT_ADD));
    // An action that is neither add nor remove is refused and leaves the list unchanged.
    EXPECT_FALSE(ChangeWindowMessageFilter(0xC102, 7));
    EXPECT_EQ(AdmittedMessages(), (std::vector<uint32_t>{0xC101, 0xC100}));
    EXPECT_TRUE(ChangeWindowMessageFilter(0xC101, MSGFLT_REMOVE));
    EXPECT_EQ(AdmittedMessages(), (std::vector<uint32_t>{0xC100}));
    ResetMessageFilter();
}

TEST(MessageQueueThreads, WakeHookHearsPostsFromOtherThreadsAndWaitMessageReturns) {
    Window w({L"Wake", L"", false}, [](Hwnd, uint32_t, WParam, LParam) { return LResult{0}; });
    // Atomic because the hook may run on the posting thread. The check asks for at least one call,
    // as the exact number of wake-ups is not part of the contract.
    std::atomic<int> woken{0};
    SetMessageWakeHook([&] { ++woken; });
    std::thread poster([&] { PostMessage(w.Handle(), WM_USER + 3, 0, 0); });
    WaitMessage(kInfinite);  // returns once the post is queued
    poster.join();
    EXPECT_GE(woken.load(), 1);
    Msg msg;
    ASSERT_TRUE(PeekMessage(msg));
    EXPECT_EQ(msg.message, WM_USER + 3);
    // The hook refers to the local counter, so it has to be removed before this test returns.
    SetMessageWakeHook({});
    WaitMessage(0);  // nothing queued: returns after the time-out
}

}  // namespace
}  // namespace tolv
