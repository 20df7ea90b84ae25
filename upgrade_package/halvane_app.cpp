#include "upgrade_package/halvane_app.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <thread>

#include "platform/base/debug_out.h"
#include "platform/base/text.h"
#include "platform/ui/dialog.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/process_link.h"
#include "platform/winmsg/window.h"
#include "upgrade_package/halvane_dlg.h"

namespace halvane {

namespace {

// SIGINT and SIGTERM ask the dialog to close, as the user closing it does (the close guard
// keeps it open while a run is under way). The signals are blocked before any thread starts
// and read from a descriptor, so no thread is ever interrupted by them.
class CloseOnSignals {
public:
    CloseOnSignals() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set_, nullptr);
    }
    ~CloseOnSignals() {
        if (stop_ >= 0) {
            const uint64_t one = 1;
            (void)!::write(stop_, &one, sizeof one);
        }
        if (thread_.joinable()) thread_.join();
        if (signals_ >= 0) ::close(signals_);
        if (stop_ >= 0) ::close(stop_);
    }
    CloseOnSignals(const CloseOnSignals&) = delete;
    CloseOnSignals& operator=(const CloseOnSignals&) = delete;

    void Watch(CHalvaneDlg& dialog) {
        signals_ = ::signalfd(-1, &set_, SFD_CLOEXEC);
        stop_ = ::eventfd(0, EFD_CLOEXEC);
        if (signals_ < 0 || stop_ < 0) return;
        thread_ = std::thread([this, &dialog] {
            for (;;) {
                pollfd fds[2] = {{signals_, POLLIN, 0}, {stop_, POLLIN, 0}};
                if (::poll(fds, 2, -1) < 0) continue;
                if (fds[1].revents) return;
                signalfd_siginfo info;
                if (::read(signals_, &info, sizeof info) != sizeof info) continue;
                if (const tolv::Hwnd h = dialog.GetHWND(); h != tolv::kNullHwnd) tolv::PostMessage(h, tolv::WM_CLOSE, 0, 0);
            }
        });
    }

private:
    sigset_t set_;
    int signals_ = -1;
    int stop_ = -1;
    std::thread thread_;
};

}  // namespace

bool CHalvaneApp::InitInstance() {
    CloseOnSignals signals;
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
    CHalvaneDlg dialog;
    signals.Watch(dialog);
    dialog.DoModal();
    return false;
}

}  // namespace halvane
