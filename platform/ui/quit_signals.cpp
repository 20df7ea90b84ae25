#include "platform/ui/quit_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/winmsg/message_loop.h"

namespace tolv::ui {
namespace {

// SIGINT and SIGTERM, turned into a close of the main window by a watcher thread (a signal
// handler may do nothing but write to a pipe).
int g_signalPipe[2] = {-1, -1};

void OnQuitSignal(int sig) {
    const char c = static_cast<char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

}  // namespace

QuitSignals::QuitSignals(std::atomic<Hwnd>& target) : target_(target) {
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction sa {};
    sa.sa_handler = &OnQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, &oldInt_);
    ::sigaction(SIGTERM, &sa, &oldTerm_);
    installed_ = true;
    watcher_ = std::thread([this] { Watch(); });
}

QuitSignals::~QuitSignals() {
    if (!installed_) return;
    ::sigaction(SIGINT, &oldInt_, nullptr);
    ::sigaction(SIGTERM, &oldTerm_, nullptr);
    const char c = 'q';
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
    watcher_.join();
    ::close(g_signalPipe[0]);
    ::close(g_signalPipe[1]);
    g_signalPipe[0] = g_signalPipe[1] = -1;
}

void QuitSignals::Watch() {
    for (;;) {
        pollfd p{g_signalPipe[0], POLLIN, 0};
        if (::poll(&p, 1, -1) < 0 && errno != EINTR) return;
        char c = 0;
        while (::read(g_signalPipe[0], &c, 1) == 1) {
            if (c == 'q') return;
            const Hwnd target = target_.load();
            if (target != kNullHwnd && tolv::PostMessage(target, WM_SYSCOMMAND, SC_CLOSE, 0)) continue;
            // No window to close: the signal does what it does to any program.
            ::signal(c, SIG_DFL);
            ::raise(c);
        }
    }
}

}  // namespace tolv::ui
