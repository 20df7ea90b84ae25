#include "platform/ui/display.h"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <thread>

#include "platform/base/debug_out.h"
#include "platform/base/text.h"
#include "platform/hook/hook_injector.h"
#include "platform/ui/quit_signals.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/window.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/timers.h"
#include "platform/winmsg/window.h"

namespace tolv::ui {
namespace {

constexpr DWORD kWindowBackground = 0xFF000000;

// SDL numbers keys by their USB HID usage, which is how the hook layer finds a key's codes.
static_assert(SDL_SCANCODE_A == 0x04 && SDL_SCANCODE_KP_ENTER == 0x58 && SDL_SCANCODE_RGUI == 0xE7);

// The system's codes of a key event: scan code and extended flag from the key's place on the
// keyboard; a letter's virtual-key code follows the keyboard layout, as the system's does.
std::optional<KeyCodes> KeyOf(const SDL_Keysym& key) {
    std::optional<KeyCodes> codes = KeyCodesOfUsage(static_cast<uint32_t>(key.scancode), (key.mod & KMOD_NUM) != 0);
    if (codes && key.sym >= SDLK_a && key.sym <= SDLK_z) codes->vkCode = 'A' + static_cast<uint32_t>(key.sym - SDLK_a);
    return codes;
}

// lParam of a key message: repeat count 1, scan code, extended flag, previous state, transition.
LParam KeyMessageLParam(const KeyCodes& key, bool up, bool repeat) {
    uint64_t l = 1 | (uint64_t{key.scanCode & 0xFF} << 16) | (key.extended ? uint64_t{1} << 24 : 0);
    if (up || repeat) l |= uint64_t{1} << 30;
    if (up) l |= uint64_t{1} << 31;
    return static_cast<LParam>(l);
}

constexpr uint32_t kHitClient = 1;  // HTCLIENT: the pointer is over the window's client area
constexpr int kWheelDelta = 120;    // WHEEL_DELTA: one notch of the wheel

// One window of the kit as the display shows it.
struct Shown {
    WindowImplBase* window = nullptr;
    std::unique_ptr<CWindowCanvas> canvas;
    SDL_Window* sdl = nullptr;
    bool sdlVisible = false;
    bool sdlIconic = false;
    RECT sdlRect;
    std::wstring title;
};

struct Loop {
    DisplayBackend backend = DisplayBackend::Headless;
    uint32_t wakeEvent = 0;
    std::map<Hwnd, Shown> shown;
    std::set<Hwnd> raise;
    std::atomic<Hwnd> mainWindow{kNullHwnd};
    POINT lastMouse;
    bool textWithheld = false;  // the last key press was withheld by a hook: so is its text
};

Loop* g_loop = nullptr;
DisplayCounters g_counters;
std::function<void(Hwnd, const RECT&)> g_frameHook;

std::string Utf8(const std::wstring& text) { return WideToUtf8(text); }

Shown* ShownOf(Uint32 windowId) {
    SDL_Window* sdl = SDL_GetWindowFromID(windowId);
    if (!sdl || !g_loop) return nullptr;
    for (auto& [hwnd, s] : g_loop->shown) {
        if (s.sdl == sdl) return &s;
    }
    return nullptr;
}

void CreateSdlWindow(Shown& s) {
    const RECT rc = s.window->GetWindowRect();
    Uint32 flags = SDL_WINDOW_HIDDEN;
    // Windows with an owner (menus, pop-ups) are drawn whole by the kit: no frame of the desktop.
    if (s.window->GetOwner() != kNullHwnd) flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR;
    s.title = GetWindowText(s.window->GetHWND());
    s.sdl = SDL_CreateWindow(Utf8(s.title).c_str(), rc.left, rc.top, std::max(1, rc.Width()), std::max(1, rc.Height()),
                             flags);
    if (!s.sdl) {
        OutputDebugText(L"display: window not created: " + Utf8ToWide(SDL_GetError()));
        return;
    }
    s.sdlRect = rc;
}

// Makes the display follow the kit: windows that came or went, shown, hidden, minimised,
// retitled, moved or resized by the program.
void Reconcile(Loop& loop) {
    std::set<Hwnd> live;
    Hwnd main = kNullHwnd;
    for (CWindowWnd* w : CWindowWnd::AllWindows()) {
        auto* window = dynamic_cast<WindowImplBase*>(w);
        if (!window || window->GetHWND() == kNullHwnd) continue;
        const Hwnd hwnd = window->GetHWND();
        live.insert(hwnd);
        if (main == kNullHwnd && window->GetOwner() == kNullHwnd) main = hwnd;
        Shown& s = loop.shown[hwnd];
        if (!s.window) {
            s.window = window;
            s.canvas = std::make_unique<CWindowCanvas>(window->GetPaintManager(), kWindowBackground);
        }
        if (loop.backend != DisplayBackend::Sdl) continue;
        if (!s.sdl) CreateSdlWindow(s);
        if (!s.sdl) continue;
        const std::wstring title = GetWindowText(hwnd);
        if (title != s.title) {
            s.title = title;
            SDL_SetWindowTitle(s.sdl, Utf8(title).c_str());
        }
        const RECT rc = window->GetWindowRect();
        if (rc.Width() != s.sdlRect.Width() || rc.Height() != s.sdlRect.Height()) {
            SDL_SetWindowSize(s.sdl, std::max(1, rc.Width()), std::max(1, rc.Height()));
        }
        if (rc.left != s.sdlRect.left || rc.top != s.sdlRect.top) SDL_SetWindowPosition(s.sdl, rc.left, rc.top);
        s.sdlRect = rc;
        const bool visible = window->IsWindowVisible();
        if (visible != s.sdlVisible) {
            visible ? SDL_ShowWindow(s.sdl) : SDL_HideWindow(s.sdl);
            s.sdlVisible = visible;
            if (visible) window->GetPaintManager().Invalidate();
        }
        const bool iconic = window->IsIconic();
        if (iconic != s.sdlIconic) {
            iconic ? SDL_MinimizeWindow(s.sdl) : SDL_RestoreWindow(s.sdl);
            s.sdlIconic = iconic;
        }
        if (loop.raise.count(hwnd) && visible) SDL_RaiseWindow(s.sdl);
    }
    loop.raise.clear();
    loop.mainWindow.store(main);
    for (auto it = loop.shown.begin(); it != loop.shown.end();) {
        if (live.count(it->first)) {
            ++it;
            continue;
        }
        if (it->second.sdl) SDL_DestroyWindow(it->second.sdl);
        it = loop.shown.erase(it);
    }
}

void Present(Shown& s, const RECT& rc) {
    SDL_Surface* target = SDL_GetWindowSurface(s.sdl);
    if (!target) return;
    CCairoRenderEngine& engine = s.canvas->Engine();
    SDL_Surface* image = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(engine.Pixels()), engine.Width(),
                                                           engine.Height(), 32, engine.Stride(), SDL_PIXELFORMAT_ARGB8888);
    if (!image) return;
    SDL_SetSurfaceBlendMode(image, SDL_BLENDMODE_NONE);
    SDL_Rect r{rc.left, rc.top, rc.Width(), rc.Height()};
    SDL_Rect dst = r;
    SDL_BlitSurface(image, &r, target, &dst);
    SDL_FreeSurface(image);
    SDL_UpdateWindowSurfaceRects(s.sdl, &r, 1);
}

// Paints what each shown window invalidated, and presents only that part.
void Frame(Loop& loop) {
    for (auto& [hwnd, s] : loop.shown) {
        if (!s.window->IsWindowVisible() || s.window->IsIconic()) continue;
        const RECT painted = s.canvas->Update();
        if (painted.IsEmpty()) continue;
        ++g_counters.framesPainted;
        if (s.sdl) Present(s, painted);
        if (g_frameHook) g_frameHook(hwnd, painted);
    }
}

WParam MouseKeys() {
    const Uint32 b = SDL_GetMouseState(nullptr, nullptr);
    const SDL_Keymod mod = SDL_GetModState();
    WParam w = 0;
    if (b & SDL_BUTTON_LMASK) w |= MK_LBUTTON;
    if (b & SDL_BUTTON_RMASK) w |= MK_RBUTTON;
    if (mod & KMOD_SHIFT) w |= MK_SHIFT;
    if (mod & KMOD_CTRL) w |= MK_CONTROL;
    return w;
}

void Post(const Shown& s, uint32_t msg, WParam w, LParam l) { tolv::PostMessage(s.window->GetHWND(), msg, w, l); }

void HandleWindowEvent(Loop& loop, Shown& s, const SDL_WindowEvent& e) {
    switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE: Post(s, WM_SYSCOMMAND, SC_CLOSE, 0); break;
    case SDL_WINDOWEVENT_MINIMIZED:
        s.sdlIconic = true;
        Post(s, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        if (s.sdlIconic) {
            s.sdlIconic = false;
            Post(s, WM_SYSCOMMAND, SC_RESTORE, 0);
        }
        break;
    case SDL_WINDOWEVENT_MOVED: {
        RECT rc = s.window->GetWindowRect();
        rc = {e.data1, e.data2, e.data1 + rc.Width(), e.data2 + rc.Height()};
        s.sdlRect = rc;
        s.window->MoveWindow(rc);
        Post(s, WM_MOVE, 0, MakeLParam(e.data1, e.data2));
        break;
    }
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        RECT rc = s.window->GetWindowRect();
        rc.right = rc.left + e.data1;
        rc.bottom = rc.top + e.data2;
        s.sdlRect = rc;
        s.window->MoveWindow(rc);  // WM_SIZE; the canvas follows and repaints
        break;
    }
    case SDL_WINDOWEVENT_EXPOSED:
        if (s.sdl) SDL_UpdateWindowSurface(s.sdl);
        break;
    case SDL_WINDOWEVENT_LEAVE: Post(s, WM_MOUSELEAVE, 0, 0); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        Post(s, WM_ACTIVATE, 1, 0);
        Post(s, WM_SETFOCUS, 0, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        Post(s, WM_ACTIVATE, 0, 0);
        Post(s, WM_KILLFOCUS, 0, 0);
        break;
    default: break;
    }
    (void)loop;
}

// Hands a mouse button or wheel event to the mouse hook library, with the pointer in screen
// pixels. The hooks see the desktop's events before any window does.
void FeedMouseHook(const Shown& s, uint32_t message, POINT at, uint32_t mouseData) {
    int left = 0, top = 0;
    if (s.sdl) SDL_GetWindowPosition(s.sdl, &left, &top);
    MOUSEHOOKSTRUCTEX record;
    record.x = left + at.x;
    record.y = top + at.y;
    record.hwnd = static_cast<uint32_t>(s.window->GetHWND());
    record.wHitTestCode = kHitClient;
    record.mouseData = mouseData;
    InjectMouseEvent(message, record);
}

void HandleButton(Loop& loop, const Shown& s, const SDL_MouseButtonEvent& e) {
    const bool down = e.type == SDL_MOUSEBUTTONDOWN;
    uint32_t message = 0;
    uint32_t xButton = 0;
    switch (e.button) {
    case SDL_BUTTON_LEFT: message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
    case SDL_BUTTON_RIGHT: message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
    case SDL_BUTTON_MIDDLE: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
    case SDL_BUTTON_X1: xButton = XBUTTON1; break;  // back
    case SDL_BUTTON_X2: xButton = XBUTTON2; break;  // forward
    default: return;
    }
    if (xButton) message = down ? WM_XBUTTONDOWN : WM_XBUTTONUP;
    const POINT at{e.x, e.y};
    loop.lastMouse = at;
    // The hooks get the press itself; only the window learns that it was a double click.
    FeedMouseHook(s, message, at, xButton << 16);
    const LParam l = MakeLParam(at.x, at.y);
    const WParam keys = MouseKeys() | (static_cast<WParam>(xButton) << 16);
    Post(s, message == WM_LBUTTONDOWN && e.clicks >= 2 ? WM_LBUTTONDBLCLK : message, keys, l);
    if (message == WM_RBUTTONUP) Post(s, WM_CONTEXTMENU, 0, l);
}

void HandleWheel(Loop& loop, const Shown& s, const SDL_MouseWheelEvent& e) {
    const int sign = e.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
    const auto data = [](int delta) { return static_cast<uint32_t>(static_cast<uint16_t>(delta)) << 16; };
    if (e.y != 0) {
        const int delta = sign * e.y * kWheelDelta;
        FeedMouseHook(s, WM_MOUSEWHEEL, loop.lastMouse, data(delta));
        const WParam w = (static_cast<WParam>(static_cast<uint16_t>(delta)) << 16) | MouseKeys();
        Post(s, WM_MOUSEWHEEL, w, MakeLParam(loop.lastMouse.x, loop.lastMouse.y));
    }
    // The kit scrolls with the vertical wheel only; the hooks see the tilt too.
    if (e.x != 0) FeedMouseHook(s, WM_MOUSEHWHEEL, loop.lastMouse, data(sign * e.x * kWheelDelta));
}

// A key event passes the desktop's keyboard hooks first; one they withhold reaches no window,
// and neither does the text it would type.
void HandleKey(Loop& loop, const SDL_KeyboardEvent& e) {
    const std::optional<KeyCodes> key = KeyOf(e.keysym);
    if (!key) return;
    const bool up = e.type == SDL_KEYUP;
    const bool through = InjectKeyEvent(*key, up, (e.keysym.mod & KMOD_ALT) != 0);
    if (!up) loop.textWithheld = !through;
    Shown* s = through ? ShownOf(e.windowID) : nullptr;
    if (!s) return;
    const uint32_t vk = MessageVirtualKey(key->vkCode);
    const LParam l = KeyMessageLParam(*key, up, e.repeat != 0);
    Post(*s, up ? WM_KEYUP : WM_KEYDOWN, vk, l);
    // Keys that type a control character (the text event brings the others).
    if (!up && (vk == VK_BACK || vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_TAB)) Post(*s, WM_CHAR, vk, l);
}

void HandleEvent(Loop& loop, const SDL_Event& e) {
    if (e.type == loop.wakeEvent) return;  // a message was queued: the loop handles it
    Shown* s = nullptr;
    switch (e.type) {
    case SDL_QUIT: return;  // each window's close comes as its own event
    case SDL_WINDOWEVENT:
        if ((s = ShownOf(e.window.windowID))) HandleWindowEvent(loop, *s, e.window);
        return;
    case SDL_MOUSEMOTION:
        if ((s = ShownOf(e.motion.windowID))) {
            loop.lastMouse = {e.motion.x, e.motion.y};
            Post(*s, WM_MOUSEMOVE, MouseKeys(), MakeLParam(e.motion.x, e.motion.y));
        }
        return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if ((s = ShownOf(e.button.windowID))) HandleButton(loop, *s, e.button);
        return;
    case SDL_MOUSEWHEEL:
        if ((s = ShownOf(e.wheel.windowID))) HandleWheel(loop, *s, e.wheel);
        return;
    case SDL_KEYDOWN:
    case SDL_KEYUP: HandleKey(loop, e.key); return;
    case SDL_TEXTINPUT:
        if (!loop.textWithheld && (s = ShownOf(e.text.windowID))) {
            for (wchar_t c : Utf8ToWide(e.text.text)) Post(*s, WM_CHAR, static_cast<WParam>(c), 0);
        }
        return;
    default: return;
    }
}

bool StartSdl(Loop& loop) {
    // SDL's video stays up for the rest of the process once started: quitting it would
    // unload the desktop's libraries it opened, with what they still hold.
    static const bool started = [] {
        // Ctrl-C is ours: it closes the main window instead of becoming SDL's quit event.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // The frames are drawn by the kit: the window's own pixels take them, part by part, with
        // no GPU renderer behind them (which would also make SDL recreate the window).
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // A settings program has no business keeping the screen saver off.
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        // The click that brings a window to the front also presses what it lands on, as on
        // the desktop the programs come from (SDL would drop a click right after the focus).
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
        OutputDebugText(L"display: SDL video did not start (" + Utf8ToWide(SDL_GetError()) + L"): running headless");
        return false;
    }();
    if (!started) return false;
    static const uint32_t wakeEvent = SDL_RegisterEvents(1);
    loop.wakeEvent = wakeEvent;
    const uint32_t wake = loop.wakeEvent;
    SetMessageWakeHook([wake] {
        SDL_Event e{};
        e.type = wake;
        SDL_PushEvent(&e);
    });
    SDL_StartTextInput();
    return true;
}

void StopSdl(Loop& loop) {
    SetMessageWakeHook({});
    for (auto& [hwnd, s] : loop.shown) {
        if (s.sdl) SDL_DestroyWindow(s.sdl);
        s.sdl = nullptr;
    }
    SDL_StopTextInput();
}

bool AnyInvalid(const Loop& loop) {
    for (const auto& [hwnd, s] : loop.shown) {
        if (s.window->IsWindowVisible() && !s.window->IsIconic() && !s.window->GetPaintManager().GetInvalidRect().IsEmpty()) return true;
    }
    return false;
}

void Wait(Loop& loop) {
    // Something painted invalidated more (a frame's own hook, say): paint it before sleeping.
    std::optional<uint32_t> next = NextTimerDue();
    if (AnyInvalid(loop)) next = 0;
    if (loop.backend == DisplayBackend::Sdl) {
        SDL_Event e;
        const int timeout = next ? static_cast<int>(std::min<uint32_t>(*next, 0x7FFFFFFF)) : -1;
        if (SDL_WaitEventTimeout(&e, timeout)) {
            HandleEvent(loop, e);
            while (SDL_PollEvent(&e)) HandleEvent(loop, e);
        }
    } else {
        WaitMessage(next.value_or(kInfinite));
    }
    ++g_counters.wakeups;
}

}  // namespace

DisplayBackend ChooseDisplayBackend() {
    if (const char* v = std::getenv("TOLV_DISPLAY"); v && *v) {
        return std::string_view(v) == "sdl" ? DisplayBackend::Sdl : DisplayBackend::Headless;
    }
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wl && *wl) ? DisplayBackend::Sdl : DisplayBackend::Headless;
}

DisplayBackend ActiveDisplayBackend() { return g_loop ? g_loop->backend : DisplayBackend::Headless; }

namespace {

void StartLoop(Loop& loop) {
    loop.backend = ChooseDisplayBackend();
    if (loop.backend == DisplayBackend::Sdl && !StartSdl(loop)) loop.backend = DisplayBackend::Headless;
}

void SayBackend(const Loop& loop) {
    OutputDebugText(loop.backend == DisplayBackend::Sdl
                        ? L"display: SDL, video driver " + Utf8ToWide(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "?")
                        : std::wstring(L"display: headless"));
}

// Messages, then the display's windows and frames, then the wait; false once a quit is
// pending, true as soon as done says so.
bool Turn(Loop& loop, const std::function<bool()>& done) {
    for (;;) {
        if (done && done()) return true;
        if (!PumpMessages()) return false;
        if (done && done()) return true;
        Reconcile(loop);
        Frame(loop);
        Wait(loop);
    }
}

}  // namespace

int RunDisplayLoop() {
    Loop loop;
    Loop* const outer = g_loop;
    g_loop = &loop;
    StartLoop(loop);
    int code = 0;
    {
        QuitSignals signals(loop.mainWindow);
        Reconcile(loop);  // knows the main window a signal closes before it says it runs
        SayBackend(loop);
        Turn(loop, {});
        Msg msg;
        while (GetMessage(msg)) DispatchMessage(msg);  // takes the quit
        code = static_cast<int>(msg.wParam);
    }
    if (loop.backend == DisplayBackend::Sdl) StopSdl(loop);
    g_loop = outer;
    return code;
}

bool RunDisplayLoopUntil(const std::function<bool()>& done) {
    if (g_loop) return Turn(*g_loop, done);
    Loop loop;
    g_loop = &loop;
    StartLoop(loop);
    Reconcile(loop);
    SayBackend(loop);
    const bool ended = Turn(loop, done);
    if (loop.backend == DisplayBackend::Sdl) StopSdl(loop);
    g_loop = nullptr;
    return ended;
}

void BringWindowToFront(Hwnd hwnd) {
    if (g_loop) g_loop->raise.insert(hwnd);
}

DisplayCounters GetDisplayCounters() { return g_counters; }

void SetFramePaintedHook(std::function<void(Hwnd, const RECT&)> hook) { g_frameHook = std::move(hook); }

}  // namespace tolv::ui
