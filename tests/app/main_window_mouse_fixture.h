#pragma once
// The main window over the simulated devices of the default device file, where a plugged-in
// mouse is read as a connection reads it, the questions the window asks are answered by the
// test, and the mouse's memories can be read back. The capture thread runs, so suites built on
// this are ...Threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/message_box.h"
#include "devices/mouse/quandrel_mouse_device.h"
#include "macro/macro_control.h"
#include "platform/winmsg/timers.h"
#include "tests/app/sim_main_window_fixture.h"

template <class Wnd>
class MainWindowMouseFixture : public SimMainWindowFixture<Wnd> {
protected:
    void SetUp() override {
        // Every question is answered by the test; yes unless it says otherwise.
        SetMessageBoxHandler([this](const MessageBoxRequest& r) {
            asked_.push_back(r.text);
            return answer_;
        });
        SimMainWindowFixture<Wnd>::SetUp();
    }
    void TearDown() override {
        SimMainWindowFixture<Wnd>::TearDown();
        SetMessageBoxHandler(nullptr);
    }

    // Plugs the device in, waits until a mouse page opens on it and reads it as a connection
    // does; the first device plugged in becomes the current page.
    CQuandrelMouseDevice* PlugMouse(const char* name) {
        std::vector<CQuandrelUSBDevice*> open;
        for (CQuandrelUSBDevice* page : this->main_->GetMousePages()) {
            if (page->GetCommandChannel().IsOpened()) open.push_back(page);
        }
        this->Plug(name);
        CQuandrelUSBDevice* opened = nullptr;
        this->Until(
            [&] {
                for (CQuandrelUSBDevice* page : this->main_->GetMousePages()) {
                    if (page->GetCommandChannel().IsOpened() && std::find(open.begin(), open.end(), page) == open.end()) {
                        opened = page;
                    }
                }
                return opened != nullptr;
            },
            name);
        tolv::AdvanceTimers(this->clock_, CONNECT_DELAY_MS);
        return dynamic_cast<CQuandrelMouseDevice*>(opened);
    }
    // The mouse's own state; for a receiver, that of the mouse linked behind it.
    tolv::sim::CommandSetState& CommandState(const std::string& name) {
        tolv::sim::FirmwareModel* model = this->bus_.Find(name)->Model(1);
        if (auto* receiver = dynamic_cast<tolv::sim::ReceiverFirmware*>(model)) return receiver->Linked();
        auto* firmware = dynamic_cast<tolv::sim::CommandSetFirmware*>(model);
        EXPECT_TRUE(firmware);
        return firmware->State();
    }
    // The settings block of on-device profile 0 as the mouse holds it.
    std::vector<uint8_t> SettingsBlock(const std::string& name) {
        std::vector<uint8_t> memory = CommandState(name).Memory(HID_CMD_READ_BLOCK);
        memory.resize(MOUSE_SETTINGS_BLOCK_SIZE);
        return memory;
    }
    // A new macro added on the mouse's macro panel, chosen and put to recording, as a user's
    // add, row click and record button do; the hooks are on when it returns.
    void StartRecordingNewMacro(CQuandrelMouseDevice& mouse) {
        CMacroControlUI* macros = mouse.GetMacroPanel();
        ASSERT_NE(macros, nullptr);
        const int before = macros->GetMacroCount();
        this->main_->OnAddMacro();
        ASSERT_EQ(macros->GetMacroCount(), before + 1);
        macros->GetMacroRow(before)->SetSelected(true);
        this->main_->OnMacroSelected();
        this->main_->OnMacroRecordButton();
        ASSERT_TRUE(this->main_->AreHooksOn());
    }

    std::vector<std::wstring> asked_;
    int answer_ = 1;
};
