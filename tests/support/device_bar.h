#pragma once
// A device-bar entry driving one device page in a headless window, on the manual clock that
// its timers run on, with a simulated command-set device that sits on its cable ("device") and
// also answers behind a receiver ("receiver"), both on one device state. Tests derive from
// ::testing::Test and from this, then open the bar in their SetUp.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "catalogue/device_option.h"
#include "core/usb_hid_comm.h"
#include "platform/base/clock.h"
#include "platform/hid/hid.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/test_driver.h"
#include "platform/winmsg/timers.h"
#include "sim/command_firmware.h"
#include "sim/sim_bus.h"
#include "tests/support/command_devices.h"

namespace tolv::testsupport {

inline constexpr uint16_t DEVICE_BAR_DEVICE_PID = 0x7a01;
inline constexpr uint16_t DEVICE_BAR_RECEIVER_PID = 0x7a02;

// Page: the device page's class, created for the tag "TestPage".
template <class Page>
class DeviceBarFixture {
protected:
    // Plugs in the device and the receiver on state, and opens the window: the entry "entry"
    // with the given children beside the page "page". Fails the test when a part is missing.
    void OpenDeviceBar(std::shared_ptr<sim::CommandSetState> state, std::wstring_view entryChildren) {
        ui::CControlFactory::GetInstance()->RegistControl(L"CDeviceOptionUI", &CDeviceOptionUI::CreateControl);
        state_ = std::move(state);
        device_ = AddCommandDevice(bus_, "device", DEVICE_BAR_DEVICE_PID, std::make_unique<sim::CommandSetFirmware>(state_));
        auto receiver = std::make_unique<sim::ReceiverFirmware>(state_);
        receiver_ = receiver.get();
        dongle_ = AddCommandDevice(bus_, "receiver", DEVICE_BAR_RECEIVER_PID, std::move(receiver));
        ASSERT_TRUE(device_);
        ASSERT_TRUE(dongle_);
        window_ = std::make_unique<ui::UiTestWindow>(
            L"<Window size=\"400,200\"><HorizontalLayout><DeviceOption name=\"entry\" width=\"60\">" +
            std::wstring(entryChildren) + L"</DeviceOption><TestPage name=\"page\"/></HorizontalLayout></Window>");
        window_->onCreateControl = [](const wchar_t* tag) -> ui::CControlUI* {
            if (std::wstring_view(tag) == L"TestPage") return new Page;
            return nullptr;
        };
        ASSERT_TRUE(window_->Open(400, 200));
        entry_ = dynamic_cast<CDeviceOptionUI*>(window_->GetPaintManager().FindControl(L"entry"));
        page_ = dynamic_cast<Page*>(window_->GetPaintManager().FindControl(L"page"));
        ASSERT_NE(entry_, nullptr);
        ASSERT_NE(page_, nullptr);
        page_->SetMainWindow(window_->GetHWND());
        entry_->SetDevice(page_);
    }
    // The connect code's part: the page's channel opened on the cable or the receiver.
    void OpenLink(bool receiver) {
        CUsbHidComm& comm = page_->GetCommandChannel();
        ASSERT_TRUE(OpenCommandLink(comm, receiver ? comm.ReceiverInterface() : comm.WiredInterface(),
                                    receiver ? *dongle_ : *device_, receiver ? LINK_MODE_RECEIVER : LINK_MODE_WIRED));
    }
    void Step(uint32_t ms) { AdvanceTimers(clock_, ms); }

    ManualClock clock_;
    ScopedClock scoped_{clock_};
    sim::Bus bus_;
    hid::ScopedBackend backend_{bus_};
    std::shared_ptr<sim::CommandSetState> state_;
    std::shared_ptr<sim::SimDevice> device_;
    std::shared_ptr<sim::SimDevice> dongle_;
    sim::ReceiverFirmware* receiver_ = nullptr;
    std::unique_ptr<ui::UiTestWindow> window_;
    CDeviceOptionUI* entry_ = nullptr;
    Page* page_ = nullptr;
};

}  // namespace tolv::testsupport
