#pragma once
// A main window opened as start-up opens it, with its capture thread on a simulated bus that
// holds the devices of sim/devices/default.json, all unplugged at first. The device timers run
// on a manual clock; the capture thread's passes come in real time (every 100 ms).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/device_option.h"
#include "core/quandrel_usb_device.h"
#include "platform/base/clock.h"
#include "platform/hid/hid.h"
#include "platform/ui/container.h"
#include "platform/winmsg/message_loop.h"
#include "sim/command_firmware.h"
#include "sim/device_file.h"
#include "tests/support/pump_until.h"
#include "sim/keyboard_firmware.h"
#include "sim/mouse_firmware.h"
#include "sim/pad_firmware.h"
#include "sim/sim_bus.h"
#include "tests/app/main_window_fixture.h"

template <class Wnd>
class SimMainWindowFixture : public MainWindowFixture<Wnd> {
protected:
    void SetUp() override {
        MainWindowFixture<Wnd>::SetUp();
        tolv::sim::RegisterBuiltinModels(models_);
        tolv::sim::RegisterCommandSetModels(models_);
        tolv::sim::RegisterMouseModels(models_);
        tolv::sim::RegisterKeyboardModels(models_);
        tolv::sim::RegisterPadModels(models_);
        std::string error;
        ASSERT_TRUE(tolv::sim::LoadDeviceFile(std::filesystem::path(TOLV_SOURCE_DIR) / "sim/devices/default.json",
                                              entries_, error))
            << error;
        for (tolv::sim::DeviceEntry& e : entries_) e.plugged = false;
        ASSERT_TRUE(tolv::sim::AddDevices(bus_, models_, entries_, error)) << error;
        backend_.emplace(Backend());
        installed_.emplace(clock_);
        BeforeOpen();
        this->Open();
    }
    void TearDown() override {
        if (this->main_) this->CloseAndQuit();
        this->main_.reset();
        installed_.reset();
        backend_.reset();
        MainWindowFixture<Wnd>::TearDown();
    }
    // A suite's own preparation of the folders before the window opens.
    virtual void BeforeOpen() {}
    // The back end the programs' HID layer uses: the bus itself unless a test wraps it.
    virtual tolv::hid::Backend& Backend() { return bus_; }

    void Plug(const char* name) {
        std::string error;
        ASSERT_TRUE(bus_.Plug(name, error)) << error;
    }
    void Unplug(const char* name) {
        std::string error;
        ASSERT_TRUE(bus_.Unplug(name, error)) << error;
    }
    // Serves what the capture thread sends until done holds.
    void Until(const std::function<bool()>& done, const char* what) { ASSERT_TRUE(PumpUntil(done)) << what; }
    tolv::ui::CControlUI* Find(const wchar_t* name) { return this->main_->GetPaintManager().FindControl(name); }
    tolv::ui::CContainerUI* Bar() { return dynamic_cast<tolv::ui::CContainerUI*>(Find(L"device_select_layout")); }
    CDeviceOptionUI* EntryOf(int model) {
        for (int i = 0; i < Bar()->GetCount(); ++i) {
            auto* e = dynamic_cast<CDeviceOptionUI*>(Bar()->GetItemAt(i));
            if (e && e->GetDevice() && e->GetDevice()->GetModelIndex() == model) return e;
        }
        return nullptr;
    }
    int CurrentModel() {
        CQuandrelUSBDevice* page = this->main_->GetCurrentDevice();
        return page ? page->GetModelIndex() : -1;
    }

    tolv::ManualClock clock_;
    std::optional<tolv::ScopedClock> installed_;
    tolv::sim::ModelRegistry models_;
    std::vector<tolv::sim::DeviceEntry> entries_;
    tolv::sim::Bus bus_;
    std::optional<tolv::hid::ScopedBackend> backend_;
};
