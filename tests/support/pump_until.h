#pragma once
// Waiting on a test's UI thread for what other threads bring (the capture thread's passes, a
// child program, a listening channel): the thread's messages are served until the condition
// holds, returning as soon as it does, for up to a generous time of real time, since a
// sanitizer build on a loaded machine runs many times slower than on an idle one. A count of
// waits would end early whenever messages keep coming.
#include <chrono>
#include <functional>

#include "platform/winmsg/message_loop.h"

inline constexpr std::chrono::seconds kGenerousWait{60};

// Serves messages (and then runs step, when given) until done holds; false when the time ran
// out first.
inline bool PumpUntil(const std::function<bool()>& done, const std::function<void()>& step = {},
                      std::chrono::milliseconds limit = kGenerousWait) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        tolv::WaitMessage(25);
        tolv::PumpMessages();
        if (step) step();
    }
    return true;
}
