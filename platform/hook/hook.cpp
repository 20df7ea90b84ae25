/*
 * Runs injected key events through a chain of keyboard hook procedures inside the process.
 * SetWindowsHookEx puts an entry at the head of the chain with a window of the installing thread;
 * InjectKeyboardEvent copies the chain into a Dispatch and starts at entry 0. RunFrom calls a
 * procedure directly on its own thread or sends a message to its window, and CallNextHookEx
 * continues from the Dispatch in tCurrent. One mutex guards the shared state and is not held while
 * procedures run, so they may call the hook functions themselves.
 */
#include "platform/hook/hook.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/clock.h"
#include "platform/hook/hook_injector.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/window.h"

namespace tolv {
namespace {

// The message by which an event reaches a procedure installed by another thread.
constexpr uint32_t kRunHookMessage = WM_USER + 1;

struct HookEntry {
    HHOOK handle = 0;
    HookProc proc = nullptr;
    std::thread::id thread;
    Hwnd window = kNullHwnd;  // on the installing thread, for events from other threads
};

struct HookState {
    std::mutex mutex;
    std::vector<HookEntry> chain;  // newest first
    // Starts above 0, which stands for a failed install, and only counts up, so a removed hook's
    // handle is not given to the next one.
    HHOOK nextHandle = 0x1000;
    bool failInstall = false;
    std::vector<HookCall> journal;
};

HookState& State() {
    static HookState state;
    return state;
}

// Takes the state's mutex itself; calling it with that mutex held would deadlock, as std::mutex is
// not recursive.
void Journal(HookCall call) {
    HookState& s = State();
    std::lock_guard lock(s.mutex);
    s.journal.push_back(std::move(call));
}

// One event on its way down the chain. The chain is the one at the start of the event, so a
// hook removed meanwhile is still offered this event, as the system does.
struct Dispatch {
    std::vector<HookEntry> chain;
    // Index of the entry that CallNextHookEx runs next.
    size_t next = 0;
    WParam wParam = 0;
    LParam lParam = 0;
};

// The event the calling thread's procedure is handling, for CallNextHookEx.
thread_local Dispatch* tCurrent = nullptr;

// The outer event is put back afterwards, so a procedure that injects another event can still pass
// on its own.
LResult RunProc(Dispatch& d, const HookEntry& entry) {
    Dispatch* const outer = tCurrent;
    tCurrent = &d;
    const LResult r = entry.proc(HC_ACTION, d.wParam, d.lParam);
    tCurrent = outer;
    return r;
}

// Travels by address in lParam. It lives on the sender's stack, which holds because SendMessage
// returns only after the message was handled.
struct RunRequest {
    Dispatch* dispatch;
    size_t index;
};

LResult RunFrom(Dispatch& d, size_t index) {
    if (index >= d.chain.size()) return 0;  // through: the programs get the event
    const HookEntry& entry = d.chain[index];
    // Set before the procedure runs, since CallNextHookEx reads it from inside that procedure.
    d.next = index + 1;
    if (entry.thread == std::this_thread::get_id()) return RunProc(d, entry);
    RunRequest request{&d, index};
    if (!IsWindow(entry.window)) return RunFrom(d, index + 1);  // its thread has gone
    return SendMessage(entry.window, kRunHookMessage, 0, reinterpret_cast<LParam>(&request));
}

// Runs on the thread that installed the hook, because a window's messages are handled by the
// thread that created it.
LResult HookWindowProc(Hwnd, uint32_t message, WParam, LParam lParam) {
    if (message != kRunHookMessage || lParam == 0) return 0;
    auto* request = reinterpret_cast<RunRequest*>(lParam);
    return RunProc(*request->dispatch, request->dispatch->chain[request->index]);
}

}  // namespace

HMODULE GetModuleHandle() { return 0x400000; }

HHOOK SetWindowsHookEx(int idHook, HookProc proc, HMODULE module, uint32_t threadId) {
    HookState& s = State();
    HHOOK handle = 0;
    bool fail;
    {
        std::lock_guard lock(s.mutex);
        fail = s.failInstall;
    }
    // The window is created without the lock held and on the calling thread, which makes that
    // thread the one to run proc.
    if (!fail && idHook == WH_KEYBOARD_LL && proc && threadId == 0) {
        const Hwnd window = CreateWindowObject({L"TolvHookDispatch", L"", false}, &HookWindowProc);
        if (window != kNullHwnd) {
            std::lock_guard lock(s.mutex);
            handle = s.nextHandle++;
            s.chain.insert(s.chain.begin(), HookEntry{handle, proc, std::this_thread::get_id(), window});
        }
    }
    (void)module;
    // Failed installs are recorded too, with handle 0.
    Journal({"SetWindowsHookEx", handle, idHook, static_cast<intptr_t>(handle)});
    return handle;
}

bool UnhookWindowsHookEx(HHOOK hook) {
    HookState& s = State();
    Hwnd window = kNullHwnd;
    {
        std::lock_guard lock(s.mutex);
        auto it = std::find_if(s.chain.begin(), s.chain.end(), [&](const HookEntry& e) { return e.handle == hook; });
        if (it != s.chain.end() && it->thread == std::this_thread::get_id()) {
            window = it->window;
            s.chain.erase(it);
        }
    }
    // The window doubles as the found flag: SetWindowsHookEx stores only entries with a real
    // window.
    const bool removed = window != kNullHwnd;
    // Done after the lock is released, and on the window's own thread thanks to the thread test
    // above.
    if (removed) DestroyWindow(window);
    Journal({"UnhookWindowsHookEx", hook, 0, removed ? 1 : 0});
    return removed;
}

LResult CallNextHookEx(HHOOK, int code, WParam wParam, LParam lParam) {
    Dispatch* d = tCurrent;
    if (!d || code != HC_ACTION) return 0;
    // The values passed in replace the event's own, so later procedures see what this one changed.
    d->wParam = wParam;
    d->lParam = lParam;
    return RunFrom(*d, d->next);
}

bool InjectKeyboardEvent(WParam message, const KBDLLHOOKSTRUCT& record) {
    Dispatch d;
    {
        HookState& s = State();
        std::lock_guard lock(s.mutex);
        d.chain = s.chain;
    }
    KBDLLHOOKSTRUCT copy = record;  // the procedures get a record of their own
    d.wParam = message;
    d.lParam = reinterpret_cast<LParam>(&copy);
    // A result of 0 means nobody withheld the event; an empty chain gives that as well. d and copy
    // stay alive throughout, as the whole chain runs within this call.
    return RunFrom(d, 0) == 0;
}

bool InjectKeyEvent(const KeyCodes& key, bool up, bool altDown) {
    KBDLLHOOKSTRUCT record;
    record.vkCode = key.vkCode;
    record.scanCode = key.scanCode;
    // Releasing an extended key while Alt is held gives 0x01 | 0x20 | 0x80 = 0xA1.
    record.flags = (key.extended ? LLKHF_EXTENDED : 0) | (altDown ? LLKHF_ALTDOWN : 0) | (up ? LLKHF_UP : 0);
    record.time = GetTickCount();
    const WParam message = altDown ? (up ? WM_SYSKEYUP : WM_SYSKEYDOWN) : (up ? WM_KEYUP : WM_KEYDOWN);
    return InjectKeyboardEvent(message, record);
}

bool InjectKeyStroke(uint32_t vkCode, uint32_t scanCode, bool extended) {
    const KeyCodes key{vkCode, scanCode, extended};
    // Both events are sent before the answers are combined, so a withheld press is still followed
    // by its release.
    const bool down = InjectKeyEvent(key, false, false);
    const bool up = InjectKeyEvent(key, true, false);
    return down && up;
}

void SetHookInstallFailure(bool fail) {
    HookState& s = State();
    std::lock_guard lock(s.mutex);
    s.failInstall = fail;
}

std::vector<HookCall> HookJournal() {
    HookState& s = State();
    std::lock_guard lock(s.mutex);
    return s.journal;
}

void ClearHookJournal() {
    HookState& s = State();
    std::lock_guard lock(s.mutex);
    s.journal.clear();
}

namespace detail {
// Lets the mouse hook functions write to the same journal, which keeps the order of calls across
// both kinds of hook.
void JournalHookCall(HookCall call) { Journal(std::move(call)); }
}  // namespace detail

}  // namespace tolv
