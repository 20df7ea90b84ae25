// Game events: an outside program's event shows a light mode on the current device for five
// seconds, then the device's own mode comes back.
#include "app/main_window.h"
#include "core/quandrel_usb_device.h"
#include "panels/light_control.h"
#include "platform/winmsg/timers.h"

namespace {

constexpr tolv::WParam kGameEventKinds = 3;
// The modes a game may name for the return: OldLedmode 0 or above this is taken as 1.
constexpr uint8_t kHighestOwnMode = 20;

void StoreAndWrite(CQuandrelUSBDevice& page, const LightInfo& record, tolv::ui::SIZE screen) {
    const auto words = record.ToWords();
    page.SetLightParameters(words[0], words[1], words[2], words[3]);
    page.SaveProfile();
    page.LoadProfileState();
    page.WriteSettings(0, 0, 1, screen.cx, screen.cy, 0);
}

}  // namespace

void CMainWnd::OnGameEvent(tolv::WParam kind, tolv::LParam mode) {
    CQuandrelUSBDevice* page = GetCurrentDevice();
    CLightControlUI* panel = page ? page->GetLightControlItem() : nullptr;
    // The mode comes from another program: only one the page's mode list offers is shown, so
    // neither the panel nor the device settings ever get a mode the device does not have.
    const bool knownMode = mode >= 0 && panel && mode < panel->GetLightModeCount();
    if (page && kind < kGameEventKinds && knownMode) {
        page->SetLightSyncEnabled(0);
        panel->SelectLightMode(static_cast<int>(mode));
        LightInfo record = page->GetLightParameters();
        if (kind == 0 && (record.oldMode == 0 || record.oldMode > kHighestOwnMode)) record.oldMode = 1;
        record.mode = static_cast<uint8_t>(mode);
        StoreAndWrite(*page, record, GetScreenSize());
    }
    tolv::KillTimer(GetHWND(), TIMER_ID_GAME_LIGHT_RESTORE);
    tolv::SetTimer(GetHWND(), TIMER_ID_GAME_LIGHT_RESTORE, GAME_LIGHT_RESTORE_MS);
}

void CMainWnd::RestoreLightAfterGameEvent() {
    CQuandrelUSBDevice* page = GetCurrentDevice();
    if (!page) return;
    page->SetLightSyncEnabled(0);
    LightInfo record = page->GetLightParameters();
    if (CLightControlUI* panel = page->GetLightControlItem()) panel->SelectLightMode(record.oldMode);
    record.mode = record.oldMode;
    StoreAndWrite(*page, record, GetScreenSize());
}
