/*
 * Plays a user against a window's controls and records the notifications that arrive. A typical
 * action finds its control by name, takes the centre after layout and sends mouse messages there.
 * For the mouse and key actions, true means that the messages were sent, not that the control
 * acted on them. UiTestWindow holds such a driver from InitWindow to OnFinalMessage and hands its
 * own callbacks to functions a test can set.
 */
#include "platform/ui/test_driver.h"

#include "platform/ui/container.h"
#include "platform/ui/list.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/timers.h"

namespace tolv::ui {

// The paint manager is held by reference and is used again to unregister, so it must outlive the
// driver.
UiTestDriver::UiTestDriver(CPaintManagerUI& pm) : m_pm(pm) { m_pm.AddNotifier(this); }

UiTestDriver::~UiTestDriver() { m_pm.RemoveNotifier(this); }

void UiTestDriver::Notify(TNotifyUI& msg) {
    m_records.push_back({msg.sType, msg.pSender ? msg.pSender->GetName() : CDuiString(), msg.wParam, msg.lParam});
}

int UiTestDriver::Count(const CDuiString& type, const CDuiString& sender) const {
    int n = 0;
    // Adds 1 for each match; an empty sender matches records from any control.
    for (const Record& r : m_records) n += r.type == type && (sender.empty() || r.sender == sender);
    return n;
}

namespace {
// A control can be visible itself and still sit on a hidden page, so every ancestor is checked as
// well.
bool IsShownInTree(const CControlUI* control) {
    for (const CControlUI* c = control; c; c = c->GetParent()) {
        if (!c->IsVisible()) return false;
    }
    return true;
}
}  // namespace

// Falls back to the first match when none is shown, so a result that is not null may still be a
// hidden control.
CControlUI* UiTestDriver::Find(const CDuiString& name) const {
    CControlUI* first = m_pm.FindControl(name);
    CControlUI* root = m_pm.GetRoot();
    if (!first || !root || IsShownInTree(first)) return first;
    // Several controls may share a name (a page per device model, one shown at a time): the
    // user reaches the one that is shown.
    CControlUI* shown = root->FindControl([&](CControlUI* c) { return c->GetName() == name && IsShownInTree(c); });
    return shown ? shown : first;
}

// With a window the message goes through SendMessage and so through its window procedure; without
// one it goes straight to the paint manager, and the result stays 0 unless the handler sets it.
LResult UiTestDriver::Send(UINT msg, WParam wParam, LParam lParam) {
    if (m_pm.GetPaintWindow() != kNullHwnd) return SendMessage(m_pm.GetPaintWindow(), msg, wParam, lParam);
    LResult r = 0;
    m_pm.MessageHandler(msg, wParam, lParam, r);
    return r;
}

// fx and fy are fractions of the control's size. The 1 taken off keeps a fraction of 1 on the last
// pixel: with left 10 and width 101, fx 0.5 gives 60 and fx 1 gives 110. An unknown name gives
// (-1, -1).
POINT UiTestDriver::PointIn(const CDuiString& name, double fx, double fy) const {
    m_pm.UpdateLayout();
    CControlUI* c = Find(name);
    if (!c) return {-1, -1};
    const RECT& rc = c->GetPos();
    return {rc.left + static_cast<int>((rc.Width() - 1) * fx), rc.top + static_cast<int>((rc.Height() - 1) * fy)};
}

// Leaves pt untouched on false, so callers must check the result before using it.
bool UiTestDriver::Centre(const CDuiString& name, POINT& pt) {
    m_pm.UpdateLayout();
    CControlUI* c = Find(name);
    if (!c || !c->IsVisible() || c->GetPos().IsEmpty()) return false;
    pt = PointIn(name);
    return true;
}

bool UiTestDriver::Click(const CDuiString& name) {
    POINT pt;
    if (!Centre(name, pt)) return false;
    Send(WM_MOUSEMOVE, 0, MakeLParam(pt.x, pt.y));
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(pt.x, pt.y));
    Send(WM_LBUTTONUP, 0, MakeLParam(pt.x, pt.y));
    return true;
}

bool UiTestDriver::DoubleClick(const CDuiString& name) {
    POINT pt;
    if (!Centre(name, pt)) return false;
    Send(WM_MOUSEMOVE, 0, MakeLParam(pt.x, pt.y));
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(pt.x, pt.y));
    Send(WM_LBUTTONUP, 0, MakeLParam(pt.x, pt.y));
    // Windows reports the second press of a double click as this message in place of another
    // WM_LBUTTONDOWN; the release still follows.
    Send(WM_LBUTTONDBLCLK, MK_LBUTTON, MakeLParam(pt.x, pt.y));
    Send(WM_LBUTTONUP, 0, MakeLParam(pt.x, pt.y));
    return true;
}

bool UiTestDriver::RightClick(const CDuiString& name) {
    POINT pt;
    if (!Centre(name, pt)) return false;
    Send(WM_MOUSEMOVE, 0, MakeLParam(pt.x, pt.y));
    Send(WM_RBUTTONDOWN, MK_RBUTTON, MakeLParam(pt.x, pt.y));
    Send(WM_RBUTTONUP, 0, MakeLParam(pt.x, pt.y));
    // Comes after the release, the order in which Windows produces it.
    Send(WM_CONTEXTMENU, 0, MakeLParam(pt.x, pt.y));
    return true;
}

bool UiTestDriver::Hover(const CDuiString& name) {
    POINT pt;
    if (!Centre(name, pt)) return false;
    Send(WM_MOUSEMOVE, 0, MakeLParam(pt.x, pt.y));
    return true;
}

void UiTestDriver::Leave() { Send(WM_MOUSELEAVE, 0, 0); }

bool UiTestDriver::Type(const CDuiString& name, const CDuiString& text) {
    // The click comes first to give the control the focus, since character messages carry no
    // target of their own.
    if (!Click(name)) return false;
    for (wchar_t ch : text) Send(WM_CHAR, static_cast<WParam>(ch), 0);
    return true;
}

bool UiTestDriver::KeyDown(const CDuiString& name, UINT vk) {
    CControlUI* c = Find(name);
    if (!c) return false;
    // A control that already has the focus is not clicked again, which spares it the side effects
    // of a click.
    if (m_pm.GetFocus() != c && !Click(name)) return false;
    Send(WM_KEYDOWN, vk, 0);
    Send(WM_KEYUP, vk, 0);
    return true;
}

bool UiTestDriver::Select(const CDuiString& name, int index) {
    CControlUI* c = Find(name);
    if (!c) return false;
    m_pm.UpdateLayout();
    // A combo that is hidden or has no area cannot be clicked, so it falls through to the direct
    // selection below.
    if (auto* combo = static_cast<CComboUI*>(c->GetInterface(L"Combo")); combo && combo->IsVisible() &&
                                                                          !combo->GetPos().IsEmpty()) {
        // As a user: open the list (a press on the combo), then press and release on the item.
        CControlUI* item = combo->GetItemAt(index);
        if (!item || !item->IsVisible()) return false;
        if (!combo->IsDropped() && !Click(name)) return false;
        // The click may not have opened the list; without it there is no item to press.
        if (!combo->IsDropped()) return false;
        // Scrolls before the position is read, because the press must land where the item is after
        // scrolling.
        combo->EnsureDropVisible(index);
        const RECT& rc = item->GetPos();
        const LParam at = MakeLParam((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        Send(WM_MOUSEMOVE, 0, at);
        Send(WM_LBUTTONDOWN, MK_LBUTTON, at);
        Send(WM_LBUTTONUP, 0, at);
        // Judged by the resulting selection, not by the messages having been sent.
        return combo->GetCurSel() == index;
    }
    if (auto* owner = static_cast<IListOwnerUI*>(c->GetInterface(L"IListOwner"))) {
        return owner->SelectItem(index, false, true);
    }
    if (auto* tab = static_cast<CTabLayoutUI*>(c->GetInterface(L"TabLayout"))) return tab->SelectItem(index);
    // For other controls the index has no meaning and selecting is a plain click.
    return Click(name);
}

bool UiTestDriver::Drag(const CDuiString& name, POINT to, int steps) {
    POINT from;
    if (!Centre(name, from)) return false;
    Send(WM_MOUSEMOVE, 0, MakeLParam(from.x, from.y));
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(from.x, from.y));
    // At least one step, which avoids a division by zero and ensures a move to the target before
    // the release.
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing makes the last step land exactly on the target: from 10 to
        // 50 in 4 steps gives 20, 30, 40, 50.
        const int x = from.x + (to.x - from.x) * i / steps;
        const int y = from.y + (to.y - from.y) * i / steps;
        Send(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(x, y));
    }
    Send(WM_LBUTTONUP, 0, MakeLParam(to.x, to.y));
    return true;
}

void UiTestDriver::Wheel(const CDuiString& name, int delta) {
    POINT pt;
    if (!Centre(name, pt)) return;
    // The delta travels as a signed 16-bit value in the high word. Going through uint16_t keeps
    // the sign bits of a negative delta out of the bits above: -120 becomes 0xFF88, so wParam is
    // 0xFF880000.
    Send(WM_MOUSEWHEEL, static_cast<WParam>(static_cast<uint16_t>(delta)) << 16, MakeLParam(pt.x, pt.y));
}

void UiTestDriver::StepTimers(ManualClock& clock, UINT ms) { AdvanceTimers(clock, ms); }

bool UiTestWindow::Open(int cx, int cy, Hwnd owner) {
    return Create(owner, L"test", WS_POPUP | WS_VISIBLE, 0, 0, 0, cx, cy) != kNullHwnd;
}

void UiTestWindow::InitWindow() { m_driver = std::make_unique<UiTestDriver>(m_pm); }

CControlUI* UiTestWindow::CreateControl(const wchar_t* pstrClass) {
    return onCreateControl ? onCreateControl(pstrClass) : nullptr;
}

LResult UiTestWindow::HandleCustomMessage(UINT uMsg, WParam wParam, LParam lParam, bool& bHandled) {
    // Cleared before the callback, so a message counts as handled only when the callback says so.
    bHandled = false;
    return onCustomMessage ? onCustomMessage(uMsg, wParam, lParam, bHandled) : 0;
}

void UiTestWindow::OnFinalMessage(Hwnd) {
    // The driver goes first, while m_pm still exists for it to unregister from; the callback
    // therefore runs without a driver.
    m_driver.reset();
    if (onFinalMessage) onFinalMessage();
}

}  // namespace tolv::ui
