#pragma once
// A main window opened as start-up opens it, with the program's skin and default data, and
// temp folders for the user data, the runtime link and the registry.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "app/main_window.h"
#include "app/startup.h"
#include "app/window_messages.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/registered_messages.h"
#include "tests/support/scoped_env.h"

template <class Wnd>
class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        programDir_.emplace("TOLV_PROGRAM_DIR", TOLV_SOURCE_DIR);
        SetupSkinResources();
        RegisterBrandMessage();
        RegisterGuidMessages();
        tolv::ResetMessageFilter();
        // The log goes to the user data folder once it exists.
        std::filesystem::create_directories(data_.Path() / "Tolv");
    }
    void TearDown() override { programDir_.reset(); }
    // Creates the window as start-up does.
    void Open() {
        ASSERT_NE(main_->Create(tolv::kNullHwnd, MAIN_WINDOW_TITLE, MAIN_WINDOW_STYLE, 0, 0, 0, MAIN_WINDOW_WIDTH,
                                MAIN_WINDOW_HEIGHT),
                  tolv::kNullHwnd);
    }
    // Closes it the way the user does and takes the quit message its end posts.
    void CloseAndQuit() {
        // A set-up that failed before the window was made leaves nothing to close (and no quit
        // message would ever come).
        if (main_->GetHWND() == tolv::kNullHwnd) return;
        main_->SendMessage(tolv::WM_CLOSE, 0, 0);
        tolv::Msg msg;
        while (tolv::GetMessage(msg)) tolv::DispatchMessage(msg);
        EXPECT_EQ(msg.message, tolv::WM_QUIT);
    }

    std::optional<ScopedEnv> programDir_;
    ScopedEnvFolder data_{"TOLV_DATA_HOME"};
    ScopedEnvFolder runtime_{"TOLV_RUNTIME_DIR"};
    ScopedEnvFolder config_{"TOLV_CONFIG_HOME"};
    std::unique_ptr<Wnd> main_ = std::make_unique<Wnd>();
};
