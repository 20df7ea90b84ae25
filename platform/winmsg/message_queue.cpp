// Windows, the per-thread message queues, sent and posted messages, timers and the loop.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/text.h"
#include "platform/winmsg/internal.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/registered_messages.h"
#include "platform/winmsg/timers.h"
#include "platform/winmsg/window.h"

namespace tolv {
namespace {

using detail::RemoteCopy;
using detail::SendDone;

// A send waiting for the thread that owns the window. Whoever takes it from the queue must call
// done, or the sender waits on; a sender that gives up removes the entry itself, and done is then
// not called.
struct SentMessage {
    Hwnd hwnd = kNullHwnd;
    uint32_t message = 0;
    WParam wParam = 0;
    LParam lParam = 0;
    std::shared_ptr<RemoteCopy> copy;  // lParam points into it when set
    SendDone done;
    uint64_t id = 0;  // for withdrawing it; 0 for messages from other programs
};

struct Timer {
    Hwnd hwnd;
    TimerOwner owner;
    uintptr_t id;
    uint32_t elapse;
    // A GetTickCount value that may wrap, so it is compared through Due and signed differences,
    // not with a plain less-than.
    uint32_t due;
    uint64_t seq;  // orders timers due at the same tick
};

// One per thread, shared with the threads that send to it. The mutex guards the lists, the timers,
// the quit state, closed and the hook; no window procedure, done function or hook runs while it is
// held.
struct Queue {
    std::mutex mutex;
    std::deque<Msg> posted;
    std::deque<SentMessage> sent;
    std::vector<Timer> timers;
    uint64_t timerSeq = 0;
    bool quit = false;
    int quitCode = 0;
    // Set when the thread ends. From then on enqueuing fails, so no sender waits for a thread that
    // will not answer.
    bool closed = false;
    // Auto-reset keeps a signal that arrives before the wait begins, so a message queued between
    // the last look and the wait is not slept through.
    Event wake{EventReset::Auto};
    // Also told of every wake, for a loop that waits on a display's events instead.
    std::function<void()> wakeHook;
    // Correct because CurrentQueue builds the queue on the thread that will own it.
    std::thread::id owner = std::this_thread::get_id();
};

// Held by shared pointer, so a record found in the table stays usable after another thread or its
// own procedure removes it. A proxy has neither proc nor queue, so callers test proxy before they
// use either.
struct WindowRecord {
    Hwnd hwnd = kNullHwnd;
    std::wstring className;
    std::wstring title;
    bool topLevel = true;
    std::shared_ptr<WindowProc> proc;  // set once at creation
    // Weak, so that a window does not keep the queue of an ended thread alive; lock() then gives
    // null and the send or post fails.
    std::weak_ptr<Queue> queue;
    bool destroying = false;
    // A window of another program.
    bool proxy = false;
    detail::ProxyTarget target;
};

constexpr Hwnd kFirstHandle = 0x00010000;

struct WindowTable {
    std::mutex mutex;
    std::map<Hwnd, std::shared_ptr<WindowRecord>> windows;  // in creation order
    Hwnd next = kFirstHandle;

    // The caller holds the table's mutex. Numbers count up and start again at kFirstHandle after
    // 0xFFFFFFFF, passing over handles still in the table, so a freed handle is not soon given out
    // again.
    Hwnd Allocate() {
        for (;;) {
            const Hwnd h = next;
            next = next == 0xFFFFFFFFu ? kFirstHandle : next + 1;
            if (!windows.count(h)) return h;
        }
    }
};

// Never destroyed: windows may be looked up from thread exits after static destruction began.
WindowTable& Table() {
    static WindowTable* table = new WindowTable;
    return *table;
}

// The lock covers the lookup only. The window may leave the table right after, while the returned
// pointer keeps the record itself alive.
std::shared_ptr<WindowRecord> FindRecord(Hwnd hwnd) {
    WindowTable& t = Table();
    std::lock_guard lock(t.mutex);
    auto it = t.windows.find(hwnd);
    return it == t.windows.end() ? nullptr : it->second;
}

void CloseQueue(const std::shared_ptr<Queue>& q);

// As a thread-local object it is destroyed when its thread ends, and this closes the queue.
struct QueueHolder {
    std::shared_ptr<Queue> queue;
    ~QueueHolder() {
        if (queue) CloseQueue(queue);
    }
};

thread_local QueueHolder t_holder;
// A depth, not a flag: a procedure that waits or sends may service further sent messages inside
// the first.
thread_local int t_inSend = 0;

// Without create, a thread that has no queue yet gets null, which also means that it owns no
// window.
std::shared_ptr<Queue> CurrentQueue(bool create) {
    if (!t_holder.queue && create) t_holder.queue = std::make_shared<Queue>();
    return t_holder.queue;
}

// The thread ended: its windows go, and whoever still waits for them gets 0.
void CloseQueue(const std::shared_ptr<Queue>& q) {
    std::deque<SentMessage> orphans;
    {
        std::lock_guard lock(q->mutex);
        // Closed under the same lock that takes the waiting sends, so a send either lands among
        // the orphans or is refused by Enqueue.
        q->closed = true;
        orphans.swap(q->sent);
        q->posted.clear();
        q->timers.clear();
    }
    {
        WindowTable& t = Table();
        std::lock_guard lock(t.mutex);
        for (auto it = t.windows.begin(); it != t.windows.end();) {
            // These windows leave the table without a WM_DESTROY.
            if (!it->second->proxy && it->second->queue.lock() == q) {
                it = t.windows.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Called with no lock held, since done is the sender's code.
    for (auto& m : orphans) m.done(0, false);
}

// Called with the queue unlocked. The hook is copied under the lock and run outside it, so it may
// itself use the queue and may be replaced meanwhile.
void Wake(Queue& q) {
    q.wake.Set();
    std::function<void()> hook;
    {
        std::lock_guard lock(q.mutex);
        hook = q.wakeHook;
    }
    if (hook) hook();
}

// On false the message was not taken and its done has not run, so the caller must report the
// failure.
bool Enqueue(const std::shared_ptr<Queue>& q, SentMessage&& m) {
    {
        std::lock_guard lock(q->mutex);
        if (q->closed) return false;
        q->sent.push_back(std::move(m));
    }
    Wake(*q);
    return true;
}

bool EnqueuePosted(const std::shared_ptr<Queue>& q, const Msg& msg) {
    {
        std::lock_guard lock(q->mutex);
        if (q->closed) return false;
        q->posted.push_back(msg);
    }
    Wake(*q);
    return true;
}

// Called without locks, since a procedure may send, post, set timers or destroy its own window.
// The caller's pointer to the record keeps the procedure alive through that.
LResult CallProc(const WindowRecord& rec, uint32_t message, WParam wParam, LParam lParam) {
    return (*rec.proc)(rec.hwnd, message, wParam, lParam);
}

// The record of a local window owned by queue q, else null.
std::shared_ptr<WindowRecord> OwnedBy(Hwnd hwnd, const std::shared_ptr<Queue>& q) {
    auto rec = FindRecord(hwnd);
    if (!rec || rec->proxy || rec->queue.lock() != q) return nullptr;
    return rec;
}

// Takes one message at a time and unlocks before running it. A procedure that waits in turn may
// thus service the later ones, and messages that arrive meanwhile are run before this returns.
void ServiceSent(const std::shared_ptr<Queue>& q) {
    for (;;) {
        SentMessage m;
        {
            std::lock_guard lock(q->mutex);
            if (q->sent.empty()) return;
            m = std::move(q->sent.front());
            q->sent.pop_front();
        }
        LResult result = 0;
        bool delivered = false;
        // Looked up when the message runs, not when it was queued: if the window has gone since,
        // the sender is told that nothing was delivered.
        if (auto rec = OwnedBy(m.hwnd, q)) {
            // The payload lives in m.copy, so the pointer is good until this message has been
            // answered, and the procedure must not keep it.
            const LParam lParam = m.copy ? reinterpret_cast<LParam>(&m.copy->cds) : m.lParam;
            ++t_inSend;
            result = CallProc(*rec, m.message, m.wParam, lParam);
            --t_inSend;
            delivered = true;
        }
        m.done(result, delivered);
    }
}

// The signed difference survives the wrap of the tick count. With due = 5 and now = 0xFFFFFFF0 it
// is 21, not yet due; with the two swapped it is -21, due. It holds for distances below 2^31 ms.
bool Due(uint32_t due, uint32_t now) { return static_cast<int32_t>(due - now) <= 0; }

// Under q->mutex: the earliest due timer becomes a WM_TIMER and is re-armed one period on.
bool TakeDueTimer(Queue& q, Msg& msg) {
    const uint32_t now = GetTickCount();
    Timer* best = nullptr;
    for (Timer& t : q.timers) {
        if (!Due(t.due, now)) continue;
        // The earliest due time wins, and at equal times the lowest seq.
        if (!best || static_cast<int32_t>(t.due - best->due) < 0 ||
            (t.due == best->due && t.seq < best->seq)) {
            best = &t;
        }
    }
    if (!best) return false;
    msg = Msg{best->hwnd, WM_TIMER, best->id, static_cast<LParam>(best->owner), now};
    // Counted from now, so missed periods are not made up: a 50 ms timer due at 100 but taken at
    // 230 gives one WM_TIMER and is next due at 280.
    best->due = now + best->elapse;
    // A fresh number puts this timer behind others due at the same tick, so one short timer cannot
    // keep them from their turn.
    best->seq = q.timerSeq++;
    return true;
}

// Under q->mutex.
std::optional<uint32_t> TimeToNextTimer(const Queue& q) {
    // None means no timer at all, which callers turn into an unlimited wait; an overdue timer
    // gives 0.
    if (q.timers.empty()) return std::nullopt;
    const uint32_t now = GetTickCount();
    uint32_t best = 0xFFFFFFFFu;
    for (const Timer& t : q.timers) {
        const int32_t left = static_cast<int32_t>(t.due - now);
        best = std::min(best, left <= 0 ? 0u : static_cast<uint32_t>(left));
    }
    return best;
}

enum class Taken { Nothing, Message, Quit };

// Sets the order of service: sent messages, posted ones, a pending quit, then timers. Timers thus
// wait while posted messages keep coming. ServiceSent must run before the lock is taken, because
// it locks the queue itself.
Taken TakeNext(const std::shared_ptr<Queue>& q, Msg& msg, bool takeQuit) {
    ServiceSent(q);
    std::lock_guard lock(q->mutex);
    if (!q->posted.empty()) {
        msg = q->posted.front();
        q->posted.pop_front();
        return msg.message == WM_QUIT ? Taken::Quit : Taken::Message;
    }
    if (q->quit) {
        if (!takeQuit) {
            // The quit stays pending. The cleared msg lets PumpMessages tell this case from a
            // WM_QUIT it has just removed from the posted messages.
            msg = Msg{};
            return Taken::Quit;
        }
        q->quit = false;
        msg = Msg{kNullHwnd, WM_QUIT, static_cast<WParam>(q->quitCode), 0, GetTickCount()};
        return Taken::Quit;
    }
    return TakeDueTimer(*q, msg) ? Taken::Message : Taken::Nothing;
}

// Gives no value when the thread has ended, the window is gone or the time runs out, which keeps
// those cases apart from a procedure that answers 0.
std::optional<LResult> SendLocal(const std::shared_ptr<WindowRecord>& rec, uint32_t message,
                                 WParam wParam, LParam lParam, uint32_t timeoutMs, bool service) {
    auto q = rec->queue.lock();
    if (!q) return std::nullopt;
    // On the same thread the procedure is called directly, ahead of anything queued; waiting here
    // for one's own queue would not end.
    if (q->owner == std::this_thread::get_id()) return CallProc(*rec, message, wParam, lParam);

    struct State {
        Event done{EventReset::Manual};
        LResult result = 0;
        bool delivered = false;
    };
    // Shared with the callback, because a message already taken may finish after this sender has
    // given up and returned.
    auto state = std::make_shared<State>();
    SentMessage m{rec->hwnd, message, wParam, lParam, nullptr,
                  [state](LResult result, bool delivered) {
                      // Both values are stored before the event is set, since the sender reads
                      // them as soon as it wakes.
                      state->result = result;
                      state->delivered = delivered;
                      state->done.Set();
                  }};
    static std::atomic<uint64_t> nextId{1};
    const uint64_t id = m.id = nextId.fetch_add(1);
    if (!Enqueue(q, std::move(m))) return std::nullopt;
    // With service, this thread goes on answering messages sent to it, so two threads that send to
    // each other do not block for good.
    const WaitResult waited =
        service ? WaitServicingMessages(state->done, timeoutMs) : state->done.Wait(timeoutMs);
    if (waited != WaitResult::Signalled) {
        // Given up: a message not yet taken never runs, since its lParam may point into the
        // sender's stack, gone once this returns.
        std::lock_guard lock(q->mutex);
        // Matches only while the message still waits. One already running is not stopped, and its
        // late result goes into State, where nobody reads it.
        std::erase_if(q->sent, [id](const SentMessage& s) { return s.id == id; });
        return std::nullopt;
    }
    if (!state->delivered) return std::nullopt;
    return state->result;
}

// Sends to a window of this process or, for a proxy, through the link. No value covers an unknown
// handle, a message that may not cross and a failed delivery alike.
std::optional<LResult> SendAny(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam,
                               uint32_t timeoutMs, bool service) {
    auto rec = FindRecord(hwnd);
    if (!rec) return std::nullopt;
    if (rec->proxy) {
        if (!detail::MayCrossProcesses(message)) return std::nullopt;
        // WM_COPYDATA's wParam names the sending window; it travels as a handle, not a number.
        const Hwnd sender = message == WM_COPYDATA ? static_cast<Hwnd>(wParam) : kNullHwnd;
        return detail::LinkSend(rec->target, sender, message, wParam, lParam, timeoutMs, service);
    }
    return SendLocal(rec, message, wParam, lParam, timeoutMs, service);
}

// Starts at 1 because owner 0 marks the timers of plain SetTimer.
std::atomic<TimerOwner> g_nextOwner{1};

// The window's queue when it is the calling thread's, else null.
std::shared_ptr<Queue> OwnQueueOf(Hwnd hwnd) {
    // Timers can be set and killed only on the window's own thread; from another thread these
    // calls fail.
    auto q = CurrentQueue(false);
    if (!q || !OwnedBy(hwnd, q)) return nullptr;
    return q;
}

bool ArmTimer(Hwnd hwnd, TimerOwner owner, uintptr_t id, uint32_t elapseMs) {
    auto q = OwnQueueOf(hwnd);
    if (!q) return false;
    // Above the maximum, now + period would look past due to the wrap-around compare of Due.
    const uint32_t elapse = std::clamp(elapseMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    std::lock_guard lock(q->mutex);
    const uint32_t due = GetTickCount() + elapse;
    // Window, owner and id together name a timer. Arming it again restarts its period from now
    // instead of adding a second one.
    for (Timer& t : q->timers) {
        if (t.hwnd == hwnd && t.owner == owner && t.id == id) {
            t.elapse = elapse;
            t.due = due;
            t.seq = q->timerSeq++;
            return true;
        }
    }
    q->timers.push_back(Timer{hwnd, owner, id, elapse, due, q->timerSeq++});
    return true;
}

// True when at least one timer went. A due timer becomes a message only at the moment it is taken,
// so erasing it leaves no stale WM_TIMER in the queue.
template <class Pred>
bool EraseTimers(Hwnd hwnd, Pred pred) {
    auto q = OwnQueueOf(hwnd);
    if (!q) return false;
    std::lock_guard lock(q->mutex);
    const size_t before = q->timers.size();
    std::erase_if(q->timers, pred);
    return q->timers.size() != before;
}

}  // namespace

namespace detail {

bool MayCrossProcesses(uint32_t message) {
    return message == WM_COPYDATA ||
           (message >= kFirstRegisteredMessage && message <= kLastRegisteredMessage);
}

bool EqualFoldAscii(std::wstring_view a, std::wstring_view b) { return FoldAscii(a) == FoldAscii(b); }

void DeliverRemotePost(Hwnd target, uint32_t message, WParam wParam, LParam lParam) {
    if (target == HWND_BROADCAST) {
        // The handles are collected first and the table is unlocked again, because PostMessage
        // locks it for each window.
        for (const auto& w : FindLocalWindows(std::nullopt, std::nullopt)) {
            PostMessage(w.hwnd, message, wParam, lParam);
        }
        return;
    }
    auto rec = FindRecord(target);
    // Proxies are left out so that a message from one program is not passed on to another.
    if (rec && !rec->proxy && rec->topLevel) PostMessage(target, message, wParam, lParam);
}

void DeliverRemoteSend(Hwnd target, uint32_t message, WParam wParam,
                       std::shared_ptr<RemoteCopy> copy, LParam lParam, SendDone done) {
    // Other programs reach top-level windows only, the ones FindWindow shows them.
    auto rec = FindRecord(target);
    auto q = rec && !rec->proxy && rec->topLevel ? rec->queue.lock() : nullptr;
    if (!q) {
        done(0, false);
        return;
    }
    // done is copied into the message, so this copy is still there to report a queue that closed
    // in between.
    SentMessage m{target, message, wParam, lParam, std::move(copy), done};
    if (!Enqueue(q, std::move(m))) done(0, false);
}

// A missing criterion matches every window. Class and title are compared after folding, and a
// window being destroyed is no longer found.
std::vector<WindowSummary> FindLocalWindows(std::optional<std::wstring_view> className,
                                            std::optional<std::wstring_view> title) {
    const std::optional<std::wstring> cls = className ? std::optional(FoldAscii(*className)) : std::nullopt;
    const std::optional<std::wstring> ttl = title ? std::optional(FoldAscii(*title)) : std::nullopt;
    std::vector<WindowSummary> out;
    WindowTable& t = Table();
    std::lock_guard lock(t.mutex);
    for (const auto& [hwnd, rec] : t.windows) {
        if (rec->proxy || !rec->topLevel || rec->destroying) continue;
        if (cls && FoldAscii(rec->className) != *cls) continue;
        if (ttl && FoldAscii(rec->title) != *ttl) continue;
        out.push_back({hwnd, rec->className, rec->title});
    }
    return out;
}

Hwnd ProxyFor(const std::string& peer, Hwnd remote) {
    WindowTable& t = Table();
    std::lock_guard lock(t.mutex);
    // Search and insertion share one lock, so two threads asking for the same remote window get
    // the same handle.
    for (const auto& [hwnd, rec] : t.windows) {
        if (rec->proxy && rec->target.peer == peer && rec->target.remote == remote) return hwnd;
    }
    auto rec = std::make_shared<WindowRecord>();
    rec->hwnd = t.Allocate();
    rec->proxy = true;
    rec->target = {peer, remote};
    t.windows.emplace(rec->hwnd, rec);
    return rec->hwnd;
}

void ForgetPeer(const std::string& peer) {
    WindowTable& t = Table();
    std::lock_guard lock(t.mutex);
    // Later posts and sends to these handles find no record and fail.
    std::erase_if(t.windows, [&](const auto& entry) { return entry.second->proxy && entry.second->target.peer == peer; });
}

}  // namespace detail

namespace {
// One value for the whole process, atomic because any thread may read or set it.
std::atomic<Hwnd> gForeground{kNullHwnd};
}

// The calling thread becomes the owner and must be the one that dispatches messages and destroys
// the window. An empty procedure is refused.
Hwnd CreateWindowObject(WindowInfo info, WindowProc proc) {
    if (!proc) return kNullHwnd;
    auto rec = std::make_shared<WindowRecord>();
    rec->className = std::move(info.className);
    rec->title = std::move(info.title);
    rec->topLevel = info.topLevel;
    rec->proc = std::make_shared<WindowProc>(std::move(proc));
    rec->queue = CurrentQueue(true);
    {
        WindowTable& t = Table();
        std::lock_guard lock(t.mutex);
        rec->hwnd = t.Allocate();
        // Entered before WM_CREATE runs, so the procedure can already set timers and post messages
        // with its handle.
        t.windows.emplace(rec->hwnd, rec);
    }
    // As on Windows, a procedure that answers -1 to WM_CREATE refuses the window.
    if (CallProc(*rec, WM_CREATE, 0, 0) == -1) {
        // A refused window has been told of its creation, so it also gets its WM_DESTROY.
        DestroyWindow(rec->hwnd);
        return kNullHwnd;
    }
    return rec->hwnd;
}

// Works on the owner thread only; elsewhere, and for a proxy, it answers false.
bool DestroyWindow(Hwnd hwnd) {
    auto q = CurrentQueue(false);
    auto rec = q ? OwnedBy(hwnd, q) : nullptr;
    if (!rec) return false;
    {
        WindowTable& t = Table();
        std::lock_guard lock(t.mutex);
        // Stops a second destroy from inside the WM_DESTROY handler, which would otherwise run the
        // handler again.
        if (rec->destroying) return false;
        rec->destroying = true;
    }
    // The handle is still in the table here, so the handler can use its window; IsWindow turns
    // false only after the erase below.
    CallProc(*rec, WM_DESTROY, 0, 0);
    Hwnd foreground = hwnd;
    // Clears the foreground only when it is this window. The exchange writes the current value
    // into its first argument on failure, hence the local copy.
    gForeground.compare_exchange_strong(foreground, kNullHwnd);
    {
        WindowTable& t = Table();
        std::lock_guard lock(t.mutex);
        t.windows.erase(hwnd);
    }
    std::lock_guard lock(q->mutex);
    // Timers and posted messages for the handle go with it. Sent ones stay, because their senders
    // wait: ServiceSent answers them as not delivered.
    std::erase_if(q->timers, [hwnd](const Timer& t) { return t.hwnd == hwnd; });
    std::erase_if(q->posted, [hwnd](const Msg& m) { return m.hwnd == hwnd; });
    return true;
}

// Also true for a proxy and for a window still in its WM_DESTROY.
bool IsWindow(Hwnd hwnd) { return FindRecord(hwnd) != nullptr; }

Hwnd GetForegroundWindow() { return gForeground.load(); }

void SetForegroundWindow(Hwnd hwnd) { gForeground.store(hwnd); }

bool SetWindowText(Hwnd hwnd, std::wstring_view title) {
    WindowTable& t = Table();
    std::lock_guard lock(t.mutex);
    auto it = t.windows.find(hwnd);
    if (it == t.windows.end() || it->second->proxy) return false;
    it->second->title = title;
    return true;
}

std::wstring GetWindowText(Hwnd hwnd) {
    WindowTable& t = Table();
    std::lock_guard lock(t.mutex);
    auto it = t.windows.find(hwnd);
    return it == t.windows.end() ? std::wstring() : it->second->title;
}

std::wstring GetClassName(Hwnd hwnd) {
    WindowTable& t = Table();
    std::lock_guard lock(t.mutex);
    auto it = t.windows.find(hwnd);
    return it == t.windows.end() ? std::wstring() : it->second->className;
}

// A local match wins over windows of other programs; among several, the lowest handle is taken.
Hwnd FindWindow(std::optional<std::wstring_view> className, std::optional<std::wstring_view> title) {
    auto local = detail::FindLocalWindows(className, title);
    if (!local.empty()) return local.front().hwnd;
    return detail::LinkFind(className, title);
}

bool PostMessage(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
    if (hwnd == HWND_BROADCAST) return BroadcastMessage(message, wParam, lParam);
    auto rec = FindRecord(hwnd);
    if (!rec) return false;
    if (rec->proxy) {
        // Posting WM_COPYDATA would leave its payload behind; it is only ever sent.
        if (!detail::MayCrossProcesses(message) || message == WM_COPYDATA) return false;
        return detail::LinkPost(rec->target, message, wParam, lParam);
    }
    auto q = rec->queue.lock();
    // False also when the owner thread has ended or its queue has closed.
    return q && EnqueuePosted(q, Msg{hwnd, message, wParam, lParam, GetTickCount()});
}

LResult SendMessage(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
    if (hwnd == HWND_BROADCAST) {
        // Windows are served one after another, each without a time limit. One destroyed in the
        // meantime is skipped, because SendAny no longer finds it.
        for (const auto& w : detail::FindLocalWindows(std::nullopt, std::nullopt)) {
            SendAny(w.hwnd, message, wParam, lParam, kInfinite, true);
        }
        return 0;
    }
    return SendAny(hwnd, message, wParam, lParam, kInfinite, true).value_or(0);
}

bool SendMessageTimeout(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam, uint32_t flags,
                        uint32_t timeoutMs, LResult* result) {
    if (hwnd == HWND_BROADCAST) return false;
    auto r = SendAny(hwnd, message, wParam, lParam, timeoutMs, (flags & SMTO_BLOCK) == 0);
    if (!r) return false;
    if (result) *result = *r;
    return true;
}

// Local windows get any message number. The answer is true whatever became of the single posts.
bool BroadcastMessage(uint32_t message, WParam wParam, LParam lParam) {
    for (const auto& w : detail::FindLocalWindows(std::nullopt, std::nullopt)) {
        PostMessage(w.hwnd, message, wParam, lParam);
    }
    if (message >= kFirstRegisteredMessage && message <= kLastRegisteredMessage) {
        detail::LinkBroadcast(message, wParam, lParam);
    }
    return true;
}

void PostQuitMessage(int exitCode) {
    auto q = CurrentQueue(true);
    {
        std::lock_guard lock(q->mutex);
        // A flag rather than a queued message, so the quit comes after the posted messages, even
        // those posted later. A second call replaces the exit code.
        q->quit = true;
        q->quitCode = exitCode;
    }
    Wake(*q);
}

bool GetMessage(Msg& msg) {
    auto q = CurrentQueue(true);
    for (;;) {
        switch (TakeNext(q, msg, true)) {
            case Taken::Message: return true;
            case Taken::Quit: return false;
            case Taken::Nothing: break;
        }
        std::optional<uint32_t> next;
        {
            std::lock_guard lock(q->mutex);
            next = TimeToNextTimer(*q);
        }
        // Waking is only a hint: the loop looks at the queue again, so a wake left from something
        // already handled costs one extra round.
        q->wake.Wait(next.value_or(kInfinite));
    }
}

void SetMessageWakeHook(std::function<void()> hook) {
    auto q = CurrentQueue(true);
    std::lock_guard lock(q->mutex);
    q->wakeHook = std::move(hook);
}

void WaitMessage(uint32_t timeoutMs) {
    auto q = CurrentQueue(true);
    std::optional<uint32_t> next;
    {
        std::lock_guard lock(q->mutex);
        // The queue is looked at before the wait because its wake may already have been used up by
        // an earlier wait.
        if (!q->posted.empty() || !q->sent.empty() || q->quit) return;
        next = TimeToNextTimer(*q);
    }
    // With a limit of 500 ms and a timer due in 120 ms, the wait is 120 ms.
    q->wake.Wait(std::min(timeoutMs, next.value_or(kInfinite)));
}

// Also true for a quit, which it removes, so the caller must check for WM_QUIT itself.
bool PeekMessage(Msg& msg) {
    auto q = CurrentQueue(true);
    return TakeNext(q, msg, true) != Taken::Nothing;
}

LResult DispatchMessage(const Msg& msg) {
    auto q = CurrentQueue(false);
    // The window may have gone between taking and dispatching the message; the result is then 0.
    auto rec = q ? OwnedBy(msg.hwnd, q) : nullptr;
    if (!rec) return 0;
    return CallProc(*rec, msg.message, msg.wParam, msg.lParam);
}

int RunMessageLoop() {
    Msg msg;
    while (GetMessage(msg)) DispatchMessage(msg);
    return static_cast<int>(msg.wParam);
}

bool PumpMessages() {
    auto q = CurrentQueue(true);
    Msg msg;
    for (;;) {
        switch (TakeNext(q, msg, false)) {
            case Taken::Message: DispatchMessage(msg); break;
            case Taken::Quit:
                // A WM_QUIT posted as an ordinary message has just been removed, so it is put back
                // as the pending flag; otherwise the outer loop would never see it.
                if (msg.message == WM_QUIT) PostQuitMessage(static_cast<int>(msg.wParam));
                return false;
            case Taken::Nothing: return true;
        }
    }
}

WaitAnyResult WaitServicingMessages(std::span<Event* const> events, uint32_t timeoutMs) {
    auto q = CurrentQueue(false);
    // Without a queue this thread owns no window, so nothing can be sent to it and a plain wait is
    // enough.
    if (!q) return WaitForAny(events, timeoutMs);
    std::vector<Event*> all(events.begin(), events.end());
    // Added last, so index events.size() means the queue's own wake and the caller's indexes stay
    // unchanged.
    all.push_back(&q->wake);
    using Steady = std::chrono::steady_clock;
    const auto deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        ServiceSent(q);
        // The rest is worked out anew each round, or every wake would start the full time again:
        // with a limit of 1000 ms and a wake at 300, 700 ms are left.
        uint32_t left = timeoutMs;
        if (timeoutMs != kInfinite) {
            const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now());
            left = rest.count() > 0 ? static_cast<uint32_t>(rest.count()) : 0;
        }
        const WaitAnyResult r = WaitForAny(all, left);
        if (r.result == WaitResult::Signalled && r.index == events.size()) {
            // With the time used up, a wake counts as a time-out, so a steady flow of messages
            // cannot prolong the wait. Posted messages stay queued, and the loop finds them
            // without this signal.
            if (left == 0) return {WaitResult::TimedOut, 0};
            continue;  // something was sent or posted: service and wait on
        }
        return r;
    }
}

WaitResult WaitServicingMessages(Event& event, uint32_t timeoutMs) {
    Event* one = &event;
    return WaitServicingMessages(std::span<Event* const>(&one, 1), timeoutMs).result;
}

bool InSendMessage() { return t_inSend > 0; }

TimerOwner NewTimerOwner() { return g_nextOwner.fetch_add(1); }

uintptr_t SetTimer(Hwnd hwnd, uintptr_t id, uint32_t elapseMs) {
    // 0 is the failure answer, so it cannot be a timer id.
    if (id == 0) return 0;
    return ArmTimer(hwnd, 0, id, elapseMs) ? id : 0;
}

bool KillTimer(Hwnd hwnd, uintptr_t id) {
    return EraseTimers(hwnd, [&](const Timer& t) { return t.hwnd == hwnd && t.owner == 0 && t.id == id; });
}

bool SetOwnerTimer(Hwnd hwnd, TimerOwner owner, uintptr_t id, uint32_t elapseMs) {
    // Owner 0 is refused because such a timer would share its ids with those of SetTimer.
    return owner != 0 && ArmTimer(hwnd, owner, id, elapseMs);
}

bool KillOwnerTimer(Hwnd hwnd, TimerOwner owner, uintptr_t id) {
    return EraseTimers(hwnd, [&](const Timer& t) {
        return t.hwnd == hwnd && t.owner == owner && t.id == id;
    });
}

void KillOwnerTimers(Hwnd hwnd, TimerOwner owner) {
    EraseTimers(hwnd, [&](const Timer& t) { return t.hwnd == hwnd && t.owner == owner; });
}

std::optional<uint32_t> NextTimerDue() {
    auto q = CurrentQueue(false);
    if (!q) return std::nullopt;
    std::lock_guard lock(q->mutex);
    return TimeToNextTimer(*q);
}

// Steps from one due time to the next instead of jumping, so each period fires at its own time.
// With a 100 ms timer just set and ms = 250, the steps are 100, 100 and 50, and it fires at 100
// and 200.
void AdvanceTimers(ManualClock& clock, uint32_t ms) {
    uint32_t left = ms;
    for (;;) {
        const bool running = PumpMessages();
        const auto next = NextTimerDue();
        // A pending quit holds the timers back, as in the loop.
        if (!running || !next || *next > left) {
            clock.Advance(left);
            PumpMessages();
            return;
        }
        clock.Advance(*next);
        left -= *next;
    }
}

}  // namespace tolv
