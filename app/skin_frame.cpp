/*
 * Builds the picker's controls from "skin.xml" while its native window is being created, places it
 * by its anchor, and then turns clicks into skin changes. The name of the clicked control decides
 * what happens; the image or colour itself is carried by the button. Each choice goes to the
 * observers first, and the gallery images and the reset are then also stored. The object's life
 * follows the window: losing the focus closes it, and the final message deletes it.
 */
#include "app/skin_frame.h"

#include "core/diagnostics.h"
#include "platform/base/debug_out.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/ui/container.h"
#include "platform/ui/dialog.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/ui_string.h"
#include "platform/winmsg/messages.h"

using namespace tolv::ui;

namespace {

constexpr UINT IDI_SKIN_FRAME_ICON = 128;
constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr uint32_t WM_NCCALCSIZE = 0x0083;
constexpr uint32_t WM_NCPAINT = 0x0085;

}  // namespace

// Creating the window delivers WM_CREATE before Create returns, so OnCreate runs inside this
// constructor and needs both members set by then.
CSkinFrame::CSkinFrame(tolv::Hwnd parent, CControlUI* anchor) : m_hParent(parent), m_pAnchor(anchor) {
    Create(tolv::kNullHwnd, L"skinframe", WS_POPUP | WS_VISIBLE, WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
}

CSkinFrame::~CSkinFrame() { DestroyFromDestructor(); }

void CSkinFrame::OnCreate() {
    SetIcon(IDI_SKIN_FRAME_ICON);
    m_pm.Init(GetHWND(), GetWindowClassName());
    CDialogBuilder builder;
    CControlUI* root = builder.Create(L"skin.xml", nullptr, nullptr, &m_pm);
    if (!root) {
        tolv::OutputDebugText(L"skin picker not loaded: " + builder.GetError());
        return;
    }
    m_pm.AttachDialog(root);
    m_pm.AddNotifier(this);
    const SIZE init = m_pm.GetInitSize();
    // Under the anchor, right edges aligned, in the screen coordinates of the parent's client.
    int x = 0, y = 0;
    if (CWindowWnd* parent = CWindowWnd::FromHandle(m_hParent); parent && m_pAnchor) {
        const RECT pr = parent->GetWindowRect();
        const RECT ar = m_pAnchor->GetPos();
        // With the parent's left edge at 100, the anchor's right at 400 and a width of 300, x is
        // 200 and the picker ends at 500, just where the anchor ends.
        x = pr.left + ar.right - init.cx;
        y = pr.top + ar.bottom;
    }
    MoveWindow({x, y, x + init.cx, y + init.cy});
    m_pm.SetClientSize(init);
    m_pm.UpdateLayout();
}

void CSkinFrame::WriteSkinIni(const wchar_t* flags, const std::wstring& image) {
    const std::wstring folder = GetUserDataFolder();
    if (folder.empty()) return;
    const std::wstring path = folder + SKIN_INI_FILE;
    // Each value is a rewrite of its own. When FLAGS fails, IMAGE is not tried; when only IMAGE
    // fails, the new FLAGS value is already in place.
    if (!WriteIniValue(path, L"SKINIMAGE", L"FLAGS", flags) || !WriteIniValue(path, L"SKINIMAGE", L"IMAGE", image)) {
        tolv::OutputDebugText(L"main.ini not written: " + path);
    }
}

void CSkinFrame::Notify(TNotifyUI& msg) {
    if (msg.sType != L"click" || !msg.pSender) return;
    const CDuiString name = ToLower(msg.pSender->GetName());
    auto& observer = GetSkinObserver();
    if (name == L"skin_image_btn") {
        const CDuiString image = msg.pSender->GetUserData();
        observer.SendToAll({false, 0, image});
        WriteSkinIni(L"1", image);
    } else if (name == L"skin_color_btn") {
        observer.SendToAll({true, msg.pSender->GetBkColor(), CDuiString()});
    } else if (name == L"skin_color" || name == L"skin_image") {
        if (auto* tab = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(L"skin_tab"))) tab->SelectItem(name == L"skin_color" ? 1 : 0);
    } else if (name == L"skin_reset") {
        observer.SendToAll({false, 0, SKIN_RESET_IMAGE});
        WriteSkinIni(L"0", SKIN_RESET_IMAGE);
    } else if (name == L"skin_custom") {
        OpenFileRequest request;
        request.owner = GetHWND();
        request.defaultExtension = L"png";
        request.initialName = L"*.png";
        request.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
        request.filter = L"(*.png) | *.png |(*.*)|*.*||";
        // A cancelled dialog gives no value, and the skin stays as it was.
        if (const auto chosen = GetOpenFileName(request)) observer.SendToAll({false, 0, *chosen});
    }
}

tolv::LResult CSkinFrame::HandleMessage(UINT uMsg, tolv::WParam wParam, tolv::LParam lParam) {
    switch (uMsg) {
    case tolv::WM_CREATE: OnCreate(); return 0;
    case tolv::WM_KILLFOCUS: Close(0); return 0;
    case WM_NCCALCSIZE:
    // Answering 0 to both leaves the client area covering the whole window and no system frame
    // drawn.
    case WM_NCPAINT: return 0;
    case tolv::WM_NCACTIVATE:
        if (IsIconic()) break;
        // On deactivation Windows expects a nonzero answer to let the change go on; on activation
        // it ignores the result.
        return wParam == 0 ? 1 : 0;
    default: break;
    }
    tolv::LResult lRes = 0;
    if (m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

// The object must therefore come from new, and nothing may use it after this call.
void CSkinFrame::OnFinalMessage(tolv::Hwnd) { delete this; }
