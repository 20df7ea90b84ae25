#pragma once
// Window objects: a handle, a class name, a title and a procedure, owned by the thread that
// created it. That thread's message queue receives the window's messages; the procedure
// only ever runs on that thread.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/winmsg/messages.h"

namespace tolv {

using WindowProc = std::function<LResult(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam)>;

struct WindowInfo {
    std::wstring className;
    std::wstring title;
    // Top-level windows receive broadcasts and can be found by FindWindow, from this
    // process and from the other programs.
    bool topLevel = true;
};

// Creates a window owned by the calling thread (which gets a message queue if it has none).
// The procedure receives WM_CREATE before this returns. kNullHwnd when proc is empty.
Hwnd CreateWindowObject(WindowInfo info, WindowProc proc);
// Sends WM_DESTROY, then the handle is gone: its timers stop, its queued messages are
// dropped and sends still waiting for it return 0. Only the owner thread may destroy it.
bool DestroyWindow(Hwnd hwnd);
// True for a live window of this process or a window of another program found by FindWindow.
bool IsWindow(Hwnd hwnd);
bool SetWindowText(Hwnd hwnd, std::wstring_view title);
std::wstring GetWindowText(Hwnd hwnd);
std::wstring GetClassName(Hwnd hwnd);

// The first top-level window, of this process first and then of the other programs, whose
// class and title match (without regard to letter case); an absent criterion matches all.
// A window of another program is answered with a handle that stands for it here.
Hwnd FindWindow(std::optional<std::wstring_view> className, std::optional<std::wstring_view> title);

// The window the user works in: set when one of our windows is activated, cleared when it
// is deactivated (another program has the user) or destroyed. kNullHwnd when none is.
Hwnd GetForegroundWindow();
void SetForegroundWindow(Hwnd hwnd);

// Owns a window for its lifetime.
class Window {
public:
    Window() = default;
    Window(WindowInfo info, WindowProc proc) : hwnd_(CreateWindowObject(std::move(info), std::move(proc))) {}
    ~Window() { Destroy(); }
    Window(Window&& other) noexcept : hwnd_(other.hwnd_) { other.hwnd_ = kNullHwnd; }
    Window& operator=(Window&& other) noexcept {
        if (this != &other) {
            Destroy();
            hwnd_ = other.hwnd_;
            other.hwnd_ = kNullHwnd;
        }
        return *this;
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    Hwnd Handle() const { return hwnd_; }
    void Destroy() {
        if (hwnd_ != kNullHwnd) DestroyWindow(hwnd_);
        hwnd_ = kNullHwnd;
    }

private:
    Hwnd hwnd_ = kNullHwnd;
};

}  // namespace tolv
