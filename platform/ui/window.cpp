/*
 * Ties window handles to C++ objects: a message for a handle enters Proc, which keeps the handle
 * registry and the foreground window in step and passes the message to the virtual HandleMessage.
 * WindowImplBase puts its On... steps, the custom hook and the paint manager before the default
 * handling, so a message falls through until one of them claims it. Notifications go from Notify
 * through NotifyPump to handlers bound by type and control name. A close is posted, and its result
 * is written into ShowModal's frame before the window is destroyed. The object may delete itself
 * in OnFinalMessage, so code after a destroy must not touch members.
 */
#include "platform/ui/window.h"

#include <algorithm>

#include "platform/base/debug_out.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/display.h"
#include "platform/ui/resource_manager.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/window.h"

namespace tolv::ui {
namespace {

// Filled by Proc on WM_CREATE and emptied on WM_DESTROY or by the destructor. The pointers are not
// owned, and no lock guards the map.
std::map<Hwnd, CWindowWnd*>& Windows() {
    static std::map<Hwnd, CWindowWnd*> windows;
    return windows;
}

}  // namespace

// Clearing m_alive tells a ShowModal still on the stack that it must not write to the object any
// more.
CWindowWnd::~CWindowWnd() {
    *m_alive = false;
    DestroyFromDestructor();
}

// m_bDying is set first so that Proc answers 0 to the WM_DESTROY sent from here: the derived
// overrides are already gone or going. OnFinalMessage therefore does not run on this path. A
// second call, from the base destructor, finds no handle and returns.
void CWindowWnd::DestroyFromDestructor() {
    m_bDying = true;
    if (m_hWnd == kNullHwnd) return;
    const Hwnd h = m_hWnd;
    m_hWnd = kNullHwnd;
    Windows().erase(h);
    DestroyWindow(h);
}

CWindowWnd* CWindowWnd::FromHandle(Hwnd hwnd) {
    auto it = Windows().find(hwnd);
    return it == Windows().end() ? nullptr : it->second;
}

std::vector<CWindowWnd*> CWindowWnd::AllWindows() {
    std::vector<CWindowWnd*> out;
    for (const auto& [hwnd, wnd] : Windows()) out.push_back(wnd);
    return out;
}

// An object holds one window at a time and may create another after that one is gone. Geometry and
// visibility are stored before the window object exists, because WM_CREATE handlers already read
// them.
Hwnd CWindowWnd::Create(Hwnd hwndParent, const wchar_t* pstrName, DWORD dwStyle, DWORD, int x, int y, int cx, int cy) {
    if (m_hWnd != kNullHwnd) return kNullHwnd;
    m_hOwner = hwndParent;
    m_rcWindow = {x, y, x + std::max(0, cx), y + std::max(0, cy)};
    m_bVisible = (dwStyle & WS_VISIBLE) != 0;
    WindowInfo info;
    info.className = GetWindowClassName();
    info.title = pstrName ? pstrName : L"";
    // An owned window without WS_CHILD still counts as top-level, so FindWindow and broadcasts
    // reach it.
    info.topLevel = hwndParent == kNullHwnd || (dwStyle & WS_CHILD) == 0;
    const Hwnd h = CreateWindowObject(std::move(info), [this](Hwnd hwnd, uint32_t msg, WParam w, LParam l) {
        return Proc(hwnd, msg, w, l);
    });
    if (h == kNullHwnd) m_hWnd = kNullHwnd;
    else if (m_bVisible && hwndParent == kNullHwnd) SetForegroundWindow(h);
    return h;
}

LResult CWindowWnd::Proc(Hwnd hwnd, UINT uMsg, WParam wParam, LParam lParam) {
    // Virtual calls from here would land in a half-destroyed object.
    if (m_bDying) return 0;
    if (uMsg == WM_CREATE) {
        // Create has not returned yet, so the handle is stored here for the WM_CREATE handlers
        // that call GetHWND.
        m_hWnd = hwnd;
        Windows()[hwnd] = this;
    }
    if (uMsg == WM_ACTIVATE) {
        // Low word 0: deactivated, the user went to another program.
        if ((wParam & 0xFFFF) != 0) SetForegroundWindow(hwnd);
        else if (GetForegroundWindow() == hwnd) SetForegroundWindow(kNullHwnd);
    }
    const LResult r = HandleMessage(uMsg, wParam, lParam);
    // The message is tested before m_hWnd: after a WM_CLOSE the object may already be deleted, and
    // the short circuit then keeps this line from reading a member.
    if (uMsg == WM_DESTROY && m_hWnd == hwnd) {
        Windows().erase(hwnd);
        m_hWnd = kNullHwnd;
        OnFinalMessage(hwnd);  // may delete this: nothing after it
    }
    return r;
}

void CWindowWnd::ShowWindow(bool bShow, bool bTakeFocus) {
    m_bVisible = bShow;
    if (bShow) m_bIconic = false;
    // A top-level window shown with the focus is where the user works, until the display
    // says otherwise.
    if (bShow && bTakeFocus && m_hWnd != kNullHwnd && (m_hOwner == kNullHwnd)) SetForegroundWindow(m_hWnd);
}

// Answers -1 without a window, and 0 when the window ends by a way other than WM_CLOSE. The handle
// is copied because the object may be deleted during the run.
int CWindowWnd::ShowModal() {
    if (m_hWnd == kNullHwnd) return -1;
    const Hwnd h = m_hWnd;
    int result = 0;
    int* const previous = m_pModalResult;
    m_pModalResult = &result;
    // However the run ends (closed, destroyed otherwise, a WM_QUIT, the object deleted by
    // OnFinalMessage), the object keeps no pointer into this frame.
    struct Restore {
        std::shared_ptr<bool> alive;
        CWindowWnd* self;
        int* mine;
        int* previous;
        ~Restore() {
            // After a WM_CLOSE the pointer is already null and no longer equals mine, so it stays
            // null.
            if (*alive && self->m_pModalResult == mine) self->m_pModalResult = previous;
        }
    } restore{m_alive, this, &result, previous};
    ShowWindow(true);
    // On a real display the modal run must go on painting and taking input (its own and the
    // display's), so it runs the display loop; a WM_QUIT then stays pending for the outer loop.
    if (ActiveDisplayBackend() == DisplayBackend::Sdl) {
        // The stop test captures the handle, not this, since it is asked again after the object
        // may be gone.
        RunDisplayLoopUntil([h] { return !IsWindow(h); });
        return result;
    }
    Msg msg;
    while (IsWindow(h)) {
        if (!GetMessage(msg)) {
            // The window stays; it may still be closed by its owner later.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return result;
        }
        DispatchMessage(msg);
    }
    return result;
}

// Posting lets the calling handler finish before the object can disappear. nRet travels as wParam
// and becomes the modal result.
void CWindowWnd::Close(UINT nRet) {
    if (m_hWnd != kNullHwnd) tolv::PostMessage(m_hWnd, WM_CLOSE, nRet, 0);
}

void CWindowWnd::CenterWindow() {
    RECT area = {0, 0, CPaintManagerUI::GetScreenSize().cx, CPaintManagerUI::GetScreenSize().cy};
    if (CWindowWnd* owner = FromHandle(m_hOwner)) area = owner->GetWindowRect();
    const int w = m_rcWindow.Width(), h = m_rcWindow.Height();
    // With an owner at left 100, 800 wide, and a window 400 wide, x is 100 + 200 = 300. A window
    // wider than the area starts left of it.
    const int x = area.left + (area.Width() - w) / 2;
    const int y = area.top + (area.Height() - h) / 2;
    m_rcWindow = {x, y, x + w, y + h};
}

// A pure move sends no WM_SIZE; a new width or height sends one through Resize.
void CWindowWnd::MoveWindow(RECT rc) {
    const bool resized = rc.Width() != m_rcWindow.Width() || rc.Height() != m_rcWindow.Height();
    m_rcWindow = rc;
    if (resized) Resize(rc.Width(), rc.Height());
}

void CWindowWnd::Resize(int cx, int cy) {
    m_rcWindow.right = m_rcWindow.left + std::max(0, cx);
    m_rcWindow.bottom = m_rcWindow.top + std::max(0, cy);
    if (m_hWnd != kNullHwnd) SendMessage(WM_SIZE, 0, MakeLParam(cx, cy));
}

LResult CWindowWnd::SendMessage(UINT uMsg, WParam wParam, LParam lParam) {
    return tolv::SendMessage(m_hWnd, uMsg, wParam, lParam);
}

bool CWindowWnd::PostMessage(UINT uMsg, WParam wParam, LParam lParam) {
    return tolv::PostMessage(m_hWnd, uMsg, wParam, lParam);
}

LResult CWindowWnd::HandleMessage(UINT uMsg, WParam wParam, LParam) {
    switch (uMsg) {
    case WM_CLOSE:
        // The result goes out before the destroy, and the pointer is cleared so that nothing
        // writes through it a second time.
        if (m_pModalResult) *m_pModalResult = static_cast<int>(wParam);
        m_pModalResult = nullptr;
        DestroyWindow(m_hWnd);  // last: the object may be gone afterwards
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are reserved for the system, so they are masked
        // off: 0xF063 compares as 0xF060.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: Close(0); break;
        case SC_MINIMIZE: m_bIconic = true; break;
        case SC_MAXIMIZE: m_bZoomed = true, m_bIconic = false, m_bVisible = true; break;
        case SC_RESTORE:
            // A window minimized while maximized comes back maximized; a second restore then ends
            // the maximized state.
            if (m_bIconic) m_bIconic = false;
            else m_bZoomed = false;
            m_bVisible = true;
            break;
        default: break;
        }
        return 0;
    default:
        return 0;
    }
}

void CWindowWnd::OnFinalMessage(Hwnd) {}

// ---- message maps ----

void CNotifyPump::BindNotify(const CDuiString& type, Handler handler) {
    m_entries.push_back({type, CDuiString(), std::move(handler)});
}

void CNotifyPump::BindNotify(const CDuiString& type, const CDuiString& controlName, Handler handler) {
    m_entries.push_back({type, controlName, std::move(handler)});
}

// A name already taken keeps its first pump and gives false. The pump is not owned, so it must be
// removed before it is destroyed.
bool CNotifyPump::AddVirtualWnd(const CDuiString& name, CNotifyPump* pump) {
    if (name.empty() || !pump) return false;
    return m_virtualWnds.emplace(name, pump).second;
}

bool CNotifyPump::RemoveVirtualWnd(const CDuiString& name) { return m_virtualWnds.erase(name) != 0; }

// An unknown virtual window falls back to this pump's own entries. A known one does not, even when
// its pump has no matching handler.
void CNotifyPump::NotifyPump(TNotifyUI& msg) {
    if (!msg.sVirtualWnd.empty()) {
        auto it = m_virtualWnds.find(msg.sVirtualWnd);
        if (it != m_virtualWnds.end()) {
            it->second->LoopDispatch(msg);
            return;
        }
    }
    LoopDispatch(msg);
}

// Pass 0 tries entries bound to the sender's name, pass 1 those without a name. Within a pass the
// entry bound first wins, and later matches do not run. A null or unnamed sender can match in pass
// 1 only.
bool CNotifyPump::LoopDispatch(TNotifyUI& msg) {
    const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
    for (int pass = 0; pass < 2; ++pass) {
        for (const Entry& e : m_entries) {
            if (e.type != msg.sType) continue;
            if (pass == 0 ? e.name.empty() || e.name != name : !e.name.empty()) continue;
            // A copy: the handler may bind more entries.
            const Handler h = e.handler;
            h(msg);
            return true;
        }
    }
    return false;
}

// ---- window base ----

WindowImplBase::~WindowImplBase() {
    // Destroy the window while the paint manager still exists.
    DestroyFromDestructor();
}

void WindowImplBase::Notify(TNotifyUI& msg) { NotifyPump(msg); }

CControlUI* WindowImplBase::CreateControl(const wchar_t*) { return nullptr; }

CDuiString WindowImplBase::QueryControlText(const CDuiString&, const CDuiString&) { return CDuiString(); }

// An unused key, such as Enter by default, leaves bHandled false so that it can still reach the
// controls.
LResult WindowImplBase::MessageHandler(UINT uMsg, WParam wParam, LParam, bool& bHandled) {
    // While a drop-down is open, Enter and Escape are its keys, not the window's.
    if (uMsg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE) && !m_pm.GetPopupOwner()) {
        bHandled = ResponseDefaultKeyEvent(wParam) != 0;
    }
    return 0;
}

LResult WindowImplBase::ResponseDefaultKeyEvent(WParam wParam) {
    if (wParam == VK_ESCAPE) {
        Close(IDCANCEL);
        return 1;
    }
    return 0;
}

// Each On... step starts with bHandled true, so an override that handles the message fully leaves
// it, and one that wants the later stages clears it. An OnClose that leaves it true keeps the
// window open.
LResult WindowImplBase::HandleMessage(UINT uMsg, WParam wParam, LParam lParam) {
    LResult lRes = 0;
    bool bHandled = true;
    switch (uMsg) {
    case WM_CREATE: lRes = OnCreate(uMsg, wParam, lParam, bHandled); break;
    case WM_CLOSE: lRes = OnClose(uMsg, wParam, lParam, bHandled); break;
    case WM_DESTROY: lRes = OnDestroy(uMsg, wParam, lParam, bHandled); break;
    case WM_SIZE: lRes = OnSize(uMsg, wParam, lParam, bHandled); break;
    case WM_SYSCOMMAND: lRes = OnSysCommand(uMsg, wParam, lParam, bHandled); break;
    default: bHandled = false; break;
    }
    if (bHandled) return lRes;
    lRes = HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    if (bHandled) return lRes;
    // WM_SIZE goes on to the base even when the paint manager used it.
    if (m_pm.MessageHandler(uMsg, wParam, lParam, lRes) && uMsg != WM_SIZE) return lRes;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

LResult WindowImplBase::HandleCustomMessage(UINT, WParam, LParam, bool& bHandled) {
    bHandled = false;
    return 0;
}

// The manager gets its handle and size before the skin is built. A skin that fails to load is
// reported as debug text, and the window is still created, without a root.
LResult WindowImplBase::OnCreate(UINT, WParam, LParam, bool& bHandled) {
    bHandled = true;
    m_pm.Init(GetHWND(), GetWindowClassName());
    m_pm.SetClientSize({GetWindowRect().Width(), GetWindowRect().Height()});
    CDialogBuilder builder;
    CControlUI* root = builder.Create(GetSkinFolder() + GetSkinFile(), nullptr, this, &m_pm);
    if (!root) OutputDebugText(L"skin not loaded: " + builder.GetError());
    if (root) m_pm.AttachDialog(root);
    m_pm.AddNotifier(this);
    m_pm.AddMessageFilter(this);
    const SIZE init = m_pm.GetInitSize();
    // A skin without an initial size keeps the size given to Create. Otherwise the corner stays:
    // left 100 and width 640 give right 740.
    if (init.cx > 0 && init.cy > 0) {
        const RECT rc = GetWindowRect();
        MoveWindow({rc.left, rc.top, rc.left + init.cx, rc.top + init.cy});
        m_pm.SetClientSize(init);
    }
    // Layout follows InitWindow to take in what it changed, and the notification comes last, when
    // this object is already a notifier.
    InitWindow();
    m_pm.UpdateLayout();
    if (m_pm.GetRoot()) m_pm.SendNotify(m_pm.GetRoot(), L"windowinit");
    return 0;
}

LResult WindowImplBase::OnClose(UINT, WParam, LParam, bool& bHandled) {
    // Left unhandled so that the default handling destroys the window.
    bHandled = false;
    return 0;
}

LResult WindowImplBase::OnDestroy(UINT, WParam, LParam, bool& bHandled) {
    bHandled = false;
    return 0;
}

LResult WindowImplBase::OnSize(UINT, WParam, LParam lParam, bool& bHandled) {
    const POINT sz = PointFromLParam(lParam);
    m_pm.SetClientSize({sz.x, sz.y});
    bHandled = false;
    return 0;
}

LResult WindowImplBase::OnSysCommand(UINT, WParam, LParam, bool& bHandled) {
    bHandled = false;
    return 0;
}

}  // namespace tolv::ui
