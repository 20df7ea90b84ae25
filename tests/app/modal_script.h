#pragma once
// Steps run from inside the modal loops of the windows under test: each step is posted before
// the loop starts and runs once the loop takes it, with the window open and laid out.
#include <deque>
#include <functional>
#include <string_view>

#include "platform/ui/test_driver.h"
#include "platform/ui/window.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/window.h"

class ModalScript {
public:
    ModalScript()
        : helper_({L"ModalScript", L"", false}, [this](tolv::Hwnd, uint32_t m, tolv::WParam, tolv::LParam) -> tolv::LResult {
              if (m != kStep || steps_.empty()) return 0;
              auto step = std::move(steps_.front());
              steps_.pop_front();
              step();
              return 0;
          }) {}

    // Queues a step; steps run in order, one per posted message.
    void Then(std::function<void()> step) {
        steps_.push_back(std::move(step));
        tolv::PostMessage(helper_.Handle(), kStep, 0, 0);
    }
    bool Done() const { return steps_.empty(); }

    // The open window of the kit with that class name, as its type (null when none).
    template <class W>
    static W* Find(std::wstring_view className) {
        return dynamic_cast<W*>(tolv::ui::CWindowWnd::FromHandle(tolv::FindWindow(className, std::nullopt)));
    }

private:
    static constexpr uint32_t kStep = tolv::WM_USER + 77;
    std::deque<std::function<void()>> steps_;
    tolv::Window helper_;
};
