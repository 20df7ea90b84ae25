#pragma once
// SIGINT and SIGTERM, turned into a close of a program's main window: while an object lives,
// a signal posts WM_SYSCOMMAND SC_CLOSE to the window the target names, so the program ends
// the way the user closing it does. With no window to close the signal does what it does to
// any program. One object at a time.
#include <signal.h>

#include <atomic>
#include <thread>

#include "platform/winmsg/messages.h"

namespace tolv::ui {

class QuitSignals {
public:
    explicit QuitSignals(std::atomic<Hwnd>& target);
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    void Watch();

    std::atomic<Hwnd>& target_;
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
    bool installed_ = false;
    std::thread watcher_;
};

}  // namespace tolv::ui
