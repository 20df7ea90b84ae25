#include "upgrade_package/halvane_app.h"

#include <atomic>
#include <cstdlib>
#include <string_view>

#include "platform/base/debug_out.h"
#include "platform/base/text.h"
#include "platform/ui/dialog.h"
#include "platform/ui/quit_signals.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/process_link.h"
#include "platform/winmsg/window.h"
#include "upgrade_package/halvane_dlg.h"

namespace halvane {

bool CHalvaneApp::InitInstance() {
    // The link makes the other programs' windows visible here and this dialog and its
    // broadcasts visible to them.
    tolv::ProcessLink link;
    if (!link.Listening()) tolv::OutputDebugText(L"Halvane: no link to the other programs: " + tolv::Utf8ToWide(link.Error()));
    if (const tolv::Hwnd running = tolv::FindWindow(std::nullopt, kDialogTitle); running != tolv::kNullHwnd) {
        tolv::PostMessage(running, tolv::WM_SYSCOMMAND, tolv::SC_RESTORE, 0);
        tolv::ui::MessageBox(tolv::kNullHwnd, L"The program is running. Please check the navigation bar!", kDialogTitle,
                             tolv::ui::MB_OK);
        return false;
    }
    UpdaterStatusMessage();
    // SIGINT and SIGTERM close the dialog as its system menu does, through the close guard
    // that keeps it open while a run is under way.
    std::atomic<tolv::Hwnd> mainWindow{tolv::kNullHwnd};
    tolv::ui::QuitSignals signals(mainWindow);
    CHalvaneDlg dialog;
    dialog.SetMainWindowSlot(&mainWindow);
    // For runs against the simulated device, which needs no time between commands: the
    // radio chip's waits (about 10 s a run) are skipped. Unset, the program waits as always.
    if (const char* skip = std::getenv("TOLV_HALVANE_SKIP_WAITS"); skip && std::string_view(skip) == "1") {
        dialog.SetPacing([](uint32_t) {});
    }
    dialog.DoModal();
    mainWindow.store(tolv::kNullHwnd);
    return false;
}

}  // namespace halvane
