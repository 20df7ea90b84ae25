/*
 * Shows pop-up menus as windows of their own and turns a click on an item into a command that
 * another window collects later. Init stores the settings and creates the window; InitWindow
 * applies check states and sizes the window from its items. A button release inside an item looks
 * up its window in the list of open menus and calls ItemChosen, which queues the command under a
 * ticket, posts the ticket and closes the menu. A mutex guards the queue, but the list of open
 * menus has no lock, so menus must be created, used and destroyed on one thread.
 */
#include "platform/ui/menu.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/ui/ui_string.h"
#include "platform/winmsg/message_loop.h"

namespace tolv::ui {
namespace {

// Commands waiting for their receiver. Bounded: a receiver that never takes its command
// costs at most the oldest entries.
constexpr size_t kMaxPendingCommands = 256;

struct PendingCommands {
    std::mutex mutex;
    WParam next = 1;
    std::deque<std::pair<WParam, MenuCmd>> entries;
};

PendingCommands& Pending() {
    static PendingCommands pending;
    return pending;
}

// Queues the command under a new ticket. With 256 entries waiting, one more makes 257 and the
// oldest is dropped, so its ticket later finds nothing.
WParam PutCommand(MenuCmd cmd) {
    PendingCommands& p = Pending();
    std::lock_guard lock(p.mutex);
    const WParam ticket = p.next++;
    // Skips 0 when the counter wraps, so 0 is not a valid ticket.
    if (p.next == 0) p.next = 1;
    p.entries.emplace_back(ticket, std::move(cmd));
    if (p.entries.size() > kMaxPendingCommands) p.entries.pop_front();
    return ticket;
}

std::vector<CMenuWnd*>& OpenMenus() {
    static std::vector<CMenuWnd*> menus;
    return menus;
}

}  // namespace

std::optional<MenuCmd> TakeMenuCommand(WParam ticket) {
    PendingCommands& p = Pending();
    std::lock_guard lock(p.mutex);
    auto it = std::find_if(p.entries.begin(), p.entries.end(), [&](const auto& e) { return e.first == ticket; });
    if (it == p.entries.end()) return std::nullopt;
    MenuCmd cmd = std::move(it->second);
    p.entries.erase(it);
    return cmd;
}

CDuiString CMenuUI::GetClass() const { return L"Menu"; }

void* CMenuUI::GetInterface(const wchar_t* pstrName) {
    if (std::wstring_view(pstrName) == L"Menu") return this;
    return CListUI::GetInterface(pstrName);
}

CMenuElementUI::CMenuElementUI() { SetFixedHeight(30); }

CDuiString CMenuElementUI::GetClass() const { return L"MenuElement"; }

// The result is a void pointer to exactly this class, so a caller must cast it to CMenuElementUI,
// as InitWindow does, and not to a base.
void* CMenuElementUI::GetInterface(const wchar_t* pstrName) {
    if (std::wstring_view(pstrName) == L"MenuElement") return this;
    return CListContainerElementUI::GetInterface(pstrName);
}

void CMenuElementUI::SetChecked(bool checked) {
    m_bChecked = checked;
    Invalidate();
}

void CMenuElementUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
    if (EqualsNoCase(pstrName, L"checked")) SetChecked(ParseBool(pstrValue));
    else CListContainerElementUI::SetAttribute(pstrName, pstrValue);
}

void CMenuElementUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_BUTTONUP && IsEnabled() && m_rcItem.Contains(event.ptMouse)) {
        for (CMenuWnd* menu : OpenMenus()) {
            if (&menu->GetPaintManager() == m_pManager) {
                // Return straight after this call: it closes the menu, which may change the list
                // being walked.
                menu->ItemChosen(this);
                return;
            }
        }
        return;
    }
    CListContainerElementUI::DoEvent(event);
}

bool CMenuElementUI::DoPaint(IRenderEngine& render, const RECT& rcPaint) {
    CListContainerElementUI::DoPaint(render, rcPaint);
    const TFontInfo font = m_pManager ? m_pManager->GetFontInfo(-1) : TFontInfo{};
    const DWORD color = IsEnabled() ? 0xFF000000 : 0xFF8A93A0;
    if (m_bChecked) {
        // The check mark in a square at the item's left, clear of the centred text.
        const int side = std::min(m_rcItem.Height(), Scale(24));
        // For an item 30 high with its left edge at 0 and no scaling, side is 24 and the mark
        // spans x from 4 to 28.
        const RECT mark{m_rcItem.left + Scale(4), m_rcItem.top, m_rcItem.left + Scale(4) + side, m_rcItem.bottom};
        render.DrawText(mark, kCheckMark, color, font, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
    const CDuiString text = GetText();
    if (!text.empty()) render.DrawText(m_rcItem, text, color, font, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    return true;
}

CMenuWnd::CMenuWnd() { OpenMenus().push_back(this); }

CMenuWnd::~CMenuWnd() {
    // Leaves the list first, so DestroyMenu and item clicks cannot reach a window that is being
    // torn down.
    std::erase(OpenMenus(), this);
    DestroyFromDestructor();
}

void CMenuWnd::Init(CControlUI*, const CDuiString& xml, POINT point, CPaintManagerUI* pMainPaintManager,
                    std::map<CDuiString, bool>* pMenuCheckInfo, DWORD dwAlignment) {
    m_sXml = xml;
    m_ptBase = point;
    m_dwAlignment = dwAlignment;
    m_checkInfo = pMenuCheckInfo ? *pMenuCheckInfo : std::map<CDuiString, bool>();
    m_hMainWnd = pMainPaintManager ? pMainPaintManager->GetPaintWindow() : kNullHwnd;
    // Comes last, because GetSkinFile and InitWindow read the members set above.
    Create(m_hMainWnd, L"", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, point.x, point.y, 0, 0);
}

void CMenuWnd::InitWindow() {
    // Size from the items: the widest fixed width and the sum of the heights.
    int width = 0, height = 0;
    if (CControlUI* root = m_pm.GetRoot()) {
        root->FindControl([&](CControlUI* c) {
            if (auto* item = static_cast<CMenuElementUI*>(c->GetInterface(L"MenuElement"))) {
                auto it = m_checkInfo.find(item->GetName());
                if (it != m_checkInfo.end()) item->SetChecked(it->second);
                // A hidden item adds no height, though its width still counts on the next line.
                if (item->IsVisible()) height += item->GetFixedHeight();
                width = std::max(width, item->GetFixedWidth());
            }
            return false;
        });
        if (root->GetFixedWidth() > 0) width = root->GetFixedWidth();
    }
    if (width == 0) width = 120;
    int x = m_ptBase.x, y = m_ptBase.y;
    // Left and Top need no shift. With the point at (300, 200), width 120 and height 60, Right and
    // Bottom give the rectangle (180, 140) to (300, 200).
    if (m_dwAlignment & eMenuAlignment_Right) x -= width;
    if (m_dwAlignment & eMenuAlignment_Bottom) y -= height;
    MoveWindow({x, y, x + width, y + height});
    m_pm.SetClientSize({width, height});
}

void CMenuWnd::ItemChosen(CMenuElementUI* item) {
    MenuCmd cmd;
    cmd.szName = item->GetName();
    cmd.szUserData = item->GetUserData();
    cmd.szText = item->GetText();
    cmd.bChecked = item->GetChecked();
    // A check item (one given a state) reports its toggled state; the others their own.
    if (auto it = m_checkInfo.find(cmd.szName); it != m_checkInfo.end()) cmd.bChecked = it->second = !it->second;
    // Only the ticket travels in the message. Without a main window nothing is queued, as nobody
    // could collect it.
    if (m_hMainWnd != kNullHwnd) tolv::PostMessage(m_hMainWnd, WM_MENUCLICK, PutCommand(std::move(cmd)), 0);
    Close(0);
}

void CMenuWnd::DestroyMenu() {
    // Walks a copy, since closing a menu may remove it from the list.
    for (CMenuWnd* menu : std::vector<CMenuWnd*>(OpenMenus())) menu->Close(0);
}

LResult CMenuWnd::HandleCustomMessage(UINT uMsg, WParam, LParam, bool& bHandled) {
    // A menu that loses the focus closes, as pop-up menus do.
    bHandled = false;
    if (uMsg == WM_KILLFOCUS) Close(0);
    return 0;
}

}  // namespace tolv::ui
