#pragma once
// The UI kit's small shared types: geometry, the events that reach controls, the
// notifications that controls send, and the callback interfaces that windows implement.
// Message and key numbers keep their Windows values: handlers compare with them.
#include <climits>
#include <cstdint>
#include <string>

#include "platform/winmsg/messages.h"

namespace tolv::ui {

using DWORD = uint32_t;
using UINT = uint32_t;
using CDuiString = std::wstring;

struct POINT {
    int x = 0;
    int y = 0;
    bool operator==(const POINT&) const = default;
};
struct SIZE {
    int cx = 0;
    int cy = 0;
    bool operator==(const SIZE&) const = default;
};
struct RECT {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const RECT&) const = default;
    // Wide, then cut to int: a rectangle read from a skin may span every int.
    int Width() const { return Span(left, right); }
    int Height() const { return Span(top, bottom); }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(POINT pt) const { return pt.x >= left && pt.x < right && pt.y >= top && pt.y < bottom; }

private:
    static int Span(int from, int to) {
        const long long d = static_cast<long long>(to) - from;
        return d > INT_MAX ? INT_MAX : d < INT_MIN ? INT_MIN : static_cast<int>(d);
    }
};
// The overlap of two rectangles; false (and an empty rectangle) when they do not meet.
bool IntersectRect(RECT& out, const RECT& a, const RECT& b);

inline LParam MakeLParam(int x, int y) {
    return static_cast<LParam>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) | static_cast<uint16_t>(x));
}
inline POINT PointFromLParam(LParam lParam) {
    return {static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
}

// Messages and codes the kit handles that the message layer does not name.
inline constexpr uint32_t WM_CONTEXTMENU = 0x007B;
inline constexpr uint32_t WM_SETCURSOR = 0x0020;
// The tray icon's default callback message.
inline constexpr uint32_t UIMSG_TRAYICON = WM_USER + 1;
// A menu item was chosen: wParam is a menu command ticket (TakeMenuCommand), lParam 0.
inline constexpr uint32_t WM_MENUCLICK = WM_USER + 121;
// A timer request posted from another thread (CPaintManagerUI::PostSetTimer).
inline constexpr uint32_t UIMSG_SETTIMER = WM_USER + 122;

inline constexpr uint32_t VK_BACK = 0x08;
inline constexpr uint32_t VK_TAB = 0x09;
inline constexpr uint32_t VK_RETURN = 0x0D;
inline constexpr uint32_t VK_ESCAPE = 0x1B;
inline constexpr uint32_t VK_PRIOR = 0x21;
inline constexpr uint32_t VK_NEXT = 0x22;
inline constexpr uint32_t VK_END = 0x23;
inline constexpr uint32_t VK_HOME = 0x24;
inline constexpr uint32_t VK_LEFT = 0x25;
inline constexpr uint32_t VK_UP = 0x26;
inline constexpr uint32_t VK_RIGHT = 0x27;
inline constexpr uint32_t VK_DOWN = 0x28;
inline constexpr uint32_t VK_DELETE = 0x2E;
inline constexpr uint32_t VK_CONTROL = 0x11;
inline constexpr uint32_t VK_F4 = 0x73;

// Key-state bits of mouse messages (wParam of WM_LBUTTONDOWN and its siblings).
inline constexpr uint32_t MK_LBUTTON = 0x0001;
inline constexpr uint32_t MK_RBUTTON = 0x0002;
inline constexpr uint32_t MK_SHIFT = 0x0004;
inline constexpr uint32_t MK_CONTROL = 0x0008;

// Modal results.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// Event types. The program sends some of them to controls by number (mouse leave 10,
// mouse enter 11, start of in-place editing 29), so the numbers are fixed.
enum EventType : int {
    UIEVENT__FIRST = 1,
    UIEVENT__KEYBEGIN = 2,
    UIEVENT_KEYDOWN = 3,
    UIEVENT_KEYUP = 4,
    UIEVENT_CHAR = 5,
    UIEVENT_SYSKEY = 6,
    UIEVENT__KEYEND = 7,
    UIEVENT__MOUSEBEGIN = 8,
    UIEVENT_MOUSEMOVE = 9,
    UIEVENT_MOUSELEAVE = 10,
    UIEVENT_MOUSEENTER = 11,
    UIEVENT_MOUSEHOVER = 12,
    UIEVENT_BUTTONDOWN = 13,
    UIEVENT_BUTTONUP = 14,
    UIEVENT_RBUTTONDOWN = 15,
    UIEVENT_RBUTTONUP = 16,
    UIEVENT_DBLCLICK = 17,
    UIEVENT_CONTEXTMENU = 18,
    UIEVENT_SCROLLWHEEL = 19,
    UIEVENT__MOUSEEND = 20,
    UIEVENT_KILLFOCUS = 21,
    UIEVENT_SETFOCUS = 22,
    UIEVENT_WINDOWSIZE = 23,
    UIEVENT_SETCURSOR = 24,
    UIEVENT_TIMER = 25,
    UIEVENT_STARTEDIT = 29,
    UIEVENT__LAST = 30,
};

class CControlUI;

struct TEventUI {
    int Type = 0;
    CControlUI* pSender = nullptr;
    DWORD dwTimestamp = 0;
    POINT ptMouse;
    wchar_t chKey = 0;
    uint32_t wKeyState = 0;
    WParam wParam = 0;
    LParam lParam = 0;
};

struct TNotifyUI {
    CDuiString sType;
    CDuiString sVirtualWnd;
    CControlUI* pSender = nullptr;
    DWORD dwTimestamp = 0;
    POINT ptMouse;
    WParam wParam = 0;
    LParam lParam = 0;
};

// Receives the notifications of a paint manager's controls.
class INotifyUI {
public:
    virtual ~INotifyUI() = default;
    virtual void Notify(TNotifyUI& msg) = 0;
};

// Sees a window's messages before the paint manager turns them into control events.
class IMessageFilterUI {
public:
    virtual ~IMessageFilterUI() = default;
    virtual LResult MessageHandler(UINT uMsg, WParam wParam, LParam lParam, bool& bHandled) = 0;
};

// Asked by the dialog builder for every skin tag before the kit's own classes.
class IDialogBuilderCallback {
public:
    virtual ~IDialogBuilderCallback() = default;
    virtual CControlUI* CreateControl(const wchar_t* pstrClass) = 0;
};

// Asked first for the text of a language key; an empty answer leaves it to the
// language files.
class IQueryControlText {
public:
    virtual ~IQueryControlText() = default;
    virtual CDuiString QueryControlText(const CDuiString& key, const CDuiString& controlClass) = 0;
};

}  // namespace tolv::ui
