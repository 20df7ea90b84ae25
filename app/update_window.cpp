/*
 * Decides which models have a firmware upgrade and drives the window that runs it. A fixed table
 * gives each model group its two programs and version thresholds, and the free functions and
 * StartUpdate both look models up there. A click turns device I/O off, shows the progress page and
 * starts the program; from then on the program's registered status message moves the bar or leads
 * to ShowResult, which turns I/O on again. The owner window must be set first, because the I/O
 * switch is a message to it.
 */
#include "app/update_window.h"

#include <algorithm>
#include <initializer_list>

#include "app/window_messages.h"
#include "platform/base/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/list.h"
#include "core/diagnostics.h"
#include "platform/base/debug_out.h"
#include "platform/base/process_start.h"
#include "platform/base/win_error.h"
#include "platform/ui/container.h"
#include "platform/winmsg/message_loop.h"

using namespace tolv::ui;

namespace {

struct UpgradeRow {
    // The numbers sit in a backing array that lasts as long as kUpgradeRows; a copied row shares
    // that array and does not own it.
    std::initializer_list<int> models;
    const wchar_t* deviceProgram;
    const wchar_t* receiverProgram;
    uint32_t deviceBelow;    // offered when 0 < W < this
    uint32_t receiverBelow;  // offered when 0 < R < this
};

// No model number stands in two rows, which matters because RowOf stops at the first match.
const UpgradeRow kUpgradeRows[] = {
    {{7, 8}, L"Finch-Kite-3395.exe", L"Finch-Kite-3395-DONGLE.exe", 0x109, 0x104},
    {{9, 10, 15, 16, 17, 19, 20, 21, 28}, L"Halvane_D.exe", L"Halvane_F.exe", 0x102, 0x102},
    {{13, 14, 22, 27}, L"Finch-Kite-3950.exe", L"Finch-Kite-3950-DONGLE.exe", 0x102, 0x100},
};

// Answers null for an unlisted model, which includes the -1 a window holds before SetModelIndex.
const UpgradeRow* RowOf(int modelIndex) {
    for (const UpgradeRow& row : kUpgradeRows) {
        if (std::find(row.models.begin(), row.models.end(), modelIndex) != row.models.end()) return &row;
    }
    return nullptr;
}

}  // namespace

const wchar_t* UpgradeProgramFor(int modelIndex, int side) {
    const UpgradeRow* row = RowOf(modelIndex);
    if (!row) return nullptr;
    // Any side other than UPDATE_SIDE_DEVICE counts as the receiver.
    return side == UPDATE_SIDE_DEVICE ? row->deviceProgram : row->receiverProgram;
}

// The threshold itself is not offered: for model 7's device side, 0x108 is below 0x109 and gives
// true, while 0x109 gives false. The receiver side of the same model compares with 0x104.
bool IsUpdateOffered(int modelIndex, int side, uint32_t version) {
    const UpgradeRow* row = RowOf(modelIndex);
    if (!row || version == 0) return false;
    return version < (side == UPDATE_SIDE_DEVICE ? row->deviceBelow : row->receiverBelow);
}

// This is the spelling kMaps uses for the window, not the "UpdateWnd" that GetWindowClassName
// answers.
CUpdateWnd::CUpdateWnd() : CSecondaryWnd(L"CUpdateWnd") {}

void CUpdateWnd::InitWindow() {
    m_pCloseBtn = m_pm.FindControl(L"update_closebtn");
    m_pMaxBtn = m_pm.FindControl(L"maxbtn");
    m_pRestoreBtn = m_pm.FindControl(L"restorebtn");
    m_pMinBtn = m_pm.FindControl(L"minbtn");
    m_pMenuBtn = m_pm.FindControl(L"menubtn");
    m_pFinishBtn = m_pm.FindControl(L"update_finish_btn");
    // The cast gives null when the control is missing or of another class, so the later uses of
    // the switch and the progress bar test for it.
    m_pSwitch = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(L"update_switch"));
    m_pProgress = dynamic_cast<CProgressUI*>(m_pm.FindControl(L"upgrade_progress"));
    m_pTip = m_pm.FindControl(L"update_tip");
}

void CUpdateWnd::SetSideAndOwner(int side, tolv::Hwnd mainWindow) {
    m_nSide = side;
    m_hMainWnd = mainWindow;
    // m_pTip is null until InitWindow has run; a call before that stores side and owner but sets
    // no text.
    if (m_pTip) m_pTip->SetText(side == UPDATE_SIDE_DEVICE ? L"message_text_25" : L"message_text_34");
}

void CUpdateWnd::SelectPage(int page) {
    if (m_pSwitch) m_pSwitch->SelectItem(page);
}

// Sent, not posted, so the main window gets the message before the caller goes on. StartUpdate
// relies on this to have I/O switched off before the upgrade program starts.
void CUpdateWnd::SetIoEnabled(bool on) {
    if (m_hMainWnd != tolv::kNullHwnd) tolv::SendMessage(m_hMainWnd, WM_DEVICE_IO_ENABLE, on ? 1 : 0, 0);
}

void CUpdateWnd::StartUpdate() {
    SetIoEnabled(false);
    SelectPage(UPDATE_PAGE_PROGRESS);
    const wchar_t* program = UpgradeProgramFor(m_nModelIndex, m_nSide);
    if (!program) return;
    // The path is the program folder's own "DefaultData" joined to a name of the fixed table:
    // nothing from outside goes into what is started.
    const std::wstring path = GetDefaultDataFolder() + program;
    const uint32_t status = tolv::StartProgram(path);
    // Success only means the program was started; how the upgrade goes arrives later through
    // HandleCustomMessage.
    if (status == tolv::kErrorSuccess) return;
    // The user would otherwise wait on the progress page for a program that never came.
    tolv::OutputDebugText(L"upgrade program not started: " + path + L" (" + std::to_wstring(status) + L")");
    WriteLog("update program start failed");
    ShowResult(L"message_text_37");
}

// A reported success, a reported failure and a program that did not start all end here, so I/O is
// turned on again in one place. The finish button itself carries the result text.
void CUpdateWnd::ShowResult(const wchar_t* textKey) {
    SelectPage(UPDATE_PAGE_RESULT);
    if (m_pFinishBtn) {
        m_pFinishBtn->SetText(textKey);
        m_pFinishBtn->SetToolTip(textKey);
    }
    SetIoEnabled(true);
}

void CUpdateWnd::OnWindowClick(TNotifyUI& msg) {
    // The sender's name is lowered first, so the names compared below must be written in lower
    // case.
    const CDuiString name = LowerSenderName(msg);
    if (name == L"update_btn") {
        StartUpdate();
    } else if (name == L"update_finish_btn") {
        SetIoEnabled(true);
        Close(0);
    }
}

tolv::LResult CUpdateWnd::HandleCustomMessage(UINT uMsg, tolv::WParam wParam, tolv::LParam lParam, bool& bHandled) {
    // Stays false even for the messages acted on below, so they are not claimed as handled.
    bHandled = false;
    const uint32_t statusMsg = RegisteredIds().WM_UPDATER_STATUS_MSG;
    // An id of 0 means the name was not registered; without the first test, message number 0 would
    // pass for a status.
    if (statusMsg != 0 && uMsg == statusMsg) {
        switch (static_cast<uint32_t>(wParam)) {
        case UPDATER_STATUS_SUCCESS: ShowResult(L"message_text_36"); break;
        case UPDATER_STATUS_FAILED: ShowResult(L"message_text_37"); break;
        case UPDATER_STATUS_PROGRESS: {
            // Another program's number: only 0-100 is a percentage.
            const auto value = static_cast<int32_t>(lParam);
            // A value outside the range leaves the bar where it was: 100 fills it, 101 or -1
            // changes nothing.
            if (value >= 0 && value <= 100 && m_pProgress) m_pProgress->SetValue(value);
            break;
        }
        default: break;  // no device, finished: nothing
        }
    } else if (uMsg == WM_LANGUAGE_CHANGED) {
        // When the owner's handle yields no WindowImplBase, the cast is null and the form without
        // a main window is used.
        if (auto* main = dynamic_cast<WindowImplBase*>(CWindowWnd::FromHandle(m_hMainWnd))) OnLanguageRedraw(main);
        else OnLanguageRedraw();
    }
    return 0;
}
