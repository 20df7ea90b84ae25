#pragma once
// The main window as start-up opens it, over the simulated devices of the program's default
// device file (all unplugged at first), with its device timers on a manual clock; a plugged-in
// mouse becomes the current page and is read as a connection reads it. The capture thread
// runs, so suites built on this are ...Threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/message_box.h"
#include "catalogue/device_option.h"
#include "core/quandrel_usb_device.h"
#include "devices/mouse/quandrel_mouse_device.h"
#include "platform/base/clock.h"
#include "platform/hid/hid.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/timers.h"
#include "sim/command_firmware.h"
#include "sim/device_file.h"
#include "sim/mouse_firmware.h"
#include "sim/pad_firmware.h"
#include "sim/sim_bus.h"
#include "tests/app/main_window_fixture.h"

template <class Wnd>
class MainWindowMouseFixture : public MainWindowFixture<Wnd> {
protected:
    void SetUp() override {
        MainWindowFixture<Wnd>::SetUp();
        tolv::sim::RegisterBuiltinModels(models_);
        tolv::sim::RegisterCommandSetModels(models_);
        tolv::sim::RegisterMouseModels(models_);
        tolv::sim::RegisterPadModels(models_);
        std::string error;
        ASSERT_TRUE(tolv::sim::LoadDeviceFile(std::filesystem::path(TOLV_SOURCE_DIR) / "sim/devices/default.json",
                                              entries_, error))
            << error;
        for (tolv::sim::DeviceEntry& e : entries_) e.plugged = false;
        ASSERT_TRUE(tolv::sim::AddDevices(bus_, models_, entries_, error)) << error;
        // Every question is answered by the test; yes unless it says otherwise.
        SetMessageBoxHandler([this](const MessageBoxRequest& r) {
            asked_.push_back(r.text);
            return answer_;
        });
        installed_.emplace(clock_);
        this->Open();
    }
    void TearDown() override {
        if (this->main_) this->CloseAndQuit();
        this->main_.reset();
        installed_.reset();
        SetMessageBoxHandler(nullptr);
        MainWindowFixture<Wnd>::TearDown();
    }

    // Plugs the device in, waits until a mouse page opens on it and reads it as a connection
    // does; the first device plugged in becomes the current page.
    CQuandrelMouseDevice* PlugMouse(const char* name) {
        std::vector<CQuandrelUSBDevice*> open;
        for (CQuandrelUSBDevice* page : this->main_->GetMousePages()) {
            if (page->GetCommandChannel().IsOpened()) open.push_back(page);
        }
        std::string error;
        EXPECT_TRUE(bus_.Plug(name, error)) << error;
        CQuandrelUSBDevice* opened = nullptr;
        Until([&] {
            for (CQuandrelUSBDevice* page : this->main_->GetMousePages()) {
                if (page->GetCommandChannel().IsOpened() && std::find(open.begin(), open.end(), page) == open.end()) {
                    opened = page;
                }
            }
            return opened != nullptr;
        });
        tolv::AdvanceTimers(clock_, CONNECT_DELAY_MS);
        return dynamic_cast<CQuandrelMouseDevice*>(opened);
    }
    // Serves what the capture thread sends until done holds (its passes come every 100 ms).
    void Until(const std::function<bool()>& done) {
        for (int i = 0; i < 400 && !done(); ++i) {
            tolv::WaitMessage(25);
            tolv::PumpMessages();
        }
        ASSERT_TRUE(done());
    }
    tolv::sim::CommandSetState& CommandState(const std::string& name) {
        auto* firmware = dynamic_cast<tolv::sim::CommandSetFirmware*>(bus_.Find(name)->Model(1));
        EXPECT_TRUE(firmware);
        return firmware->State();
    }
    // The settings block of on-device profile 0 as the mouse holds it.
    std::vector<uint8_t> SettingsBlock(const std::string& name) {
        std::vector<uint8_t> memory = CommandState(name).Memory(HID_CMD_READ_BLOCK);
        memory.resize(MOUSE_SETTINGS_BLOCK_SIZE);
        return memory;
    }

    tolv::ManualClock clock_;
    std::optional<tolv::ScopedClock> installed_;
    tolv::sim::ModelRegistry models_;
    std::vector<tolv::sim::DeviceEntry> entries_;
    tolv::sim::Bus bus_;
    tolv::hid::ScopedBackend backend_{bus_};
    std::vector<std::wstring> asked_;
    int answer_ = 1;
};
