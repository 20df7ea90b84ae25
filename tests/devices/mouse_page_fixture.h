#pragma once
// The mouse page built from the program's own skin in a headless window beside a device-bar
// entry, as the main window builds it, on the manual clock its timers run on, with simulated
// mice on an in-process bus.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "catalogue/catalogue_controls.h"
#include "catalogue/device_option.h"
#include "devices/mouse/quandrel_mouse_device.h"
#include "macro/macro_control.h"
#include "panels/panel_controls.h"
#include "platform/base/clock.h"
#include "platform/base/text.h"
#include "platform/hid/hid.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/resource_manager.h"
#include "platform/ui/test_driver.h"
#include "sim/command_firmware.h"
#include "sim/mouse_firmware.h"
#include "sim/sim_bus.h"
#include "tests/core/test_support.h"
#include "tests/devices/device_bar_page_fixture.h"
#include "tests/devices/mouse_page_window.h"
#include "tests/support/command_devices.h"
#include "tests/support/scoped_env.h"

namespace mousepage {

inline constexpr const wchar_t* kProfileId = L"2026_01_02_03_04_05_006";

// A mouse page that tells on which thread it showed its state, and how often.
class WatchedMouse : public CQuandrelMouseDevice {
public:
    ~WatchedMouse() override { FinishLightThread(); }
    void ApplyStateToUi() override {
        lastApplyThread = std::this_thread::get_id();
        ++applied;
        CQuandrelMouseDevice::ApplyStateToUi();
    }
    std::thread::id lastApplyThread;
    std::atomic<int> applied{0};
};

class MousePageFixture : protected DeviceBarPageFixture<WatchedMouse> {
protected:
    // The page of the catalogue row, configured in the order the main window follows.
    void OpenPage(int modelIndex, uint16_t wiredPid = 16) {
        programDir_.emplace("TOLV_PROGRAM_DIR", TOLV_SOURCE_DIR);
        RegisterPanelControls();
        RegisterMacroControls();
        RegisterCatalogueControls();
        tolv::ui::CPaintManagerUI::SetResourcePath(TOLV_SOURCE_DIR L"/skin/");
        ASSERT_TRUE(tolv::ui::CResourceManager::GetInstance().LoadLanguage(L"Language/English.xml"));
        window_ = std::make_unique<tolv::ui::UiTestWindow>(
            L"<Window size=\"1200,600\"><Font id=\"0\" name=\"DejaVu Sans\" size=\"12\" default=\"true\"/>"
            L"<HorizontalLayout><VerticalLayout name=\"device_select_layout\" width=\"100\">"
            L"<Include source=\"XML/CustomControlXML/DeviceOption.xml\"/></VerticalLayout>"
            L"<TabLayout name=\"device_switch\"/></HorizontalLayout></Window>");
        window_->onCreateControl = [](const wchar_t* tag) -> tolv::ui::CControlUI* {
            if (std::wstring_view(tag) == L"QuandrelMouseDevice") return new WatchedMouse;
            return nullptr;
        };
        ASSERT_TRUE(window_->Open(1200, 600));
        auto* bar = dynamic_cast<tolv::ui::CContainerUI*>(Pm().FindControl(L"device_select_layout"));
        ASSERT_NE(bar, nullptr);
        entry_ = dynamic_cast<CDeviceOptionUI*>(bar->GetItemAt(0));
        ASSERT_NE(entry_, nullptr);
        const tolv::ui::CDuiString pageFile = L"XML\\DeviceXml\\mousedevice.xml";
        page_ = BuildMousePage<WatchedMouse>(*window_, pageFile);
        ASSERT_NE(page_, nullptr);
        page_->SetPageSkinFile(pageFile);
        page_->SetMainWindow(window_->GetHWND());
        page_->SetKeyCount(11);
        page_->SetLedCount(15);
        page_->SetModelIndex(modelIndex);
        page_->SetProfileName(kProfileId);
        page_->SetModelFolderName(L"mouse");
        HidDeviceId row;
        row.VendorId = 0x1209;
        row.ProductId = wiredPid;
        row.InterfaceNumber = 1;
        row.CollectionNumber = 4;
        row.DeviceKind = DEVICE_KIND_MOUSE;
        row.ModelIndex = uint16_t(modelIndex);
        page_->SetHidDeviceId(row);
        page_->SetConfigIndex(1);
        page_->SetLightConfigName(L"mirel_light");
        page_->InitDevicePage();
        entry_->SetDevice(page_);
        Pm().UpdateLayout();
    }

    // A mouse on its cable answering the page's command channel; the page reads its identity
    // and its profile files, as a connection does before the settings block.
    void ConnectCableMouse(const tolv::sim::SimMouseOptions& options) {
        state_ = tolv::sim::MakeSimulatedMouse(options);
        mouse_ = tolv::testsupport::AddCommandDevice(bus_, "mouse", 16,
                                                     std::make_unique<tolv::sim::CommandSetFirmware>(state_));
        ASSERT_TRUE(mouse_);
        CUsbHidComm& comm = page_->GetCommandChannel();
        ASSERT_TRUE(tolv::testsupport::OpenCommandLink(comm, comm.WiredInterface(), *mouse_, LINK_MODE_WIRED));
        ASSERT_EQ(page_->ReadDeviceIdentity(0), 1);
        page_->ReloadProfile();
    }

    void TearDownPage() {
        window_.reset();
        programDir_.reset();
    }

    tolv::ui::UiTestDriver& Driver() { return window_->Driver(); }
    template <class T = tolv::ui::CControlUI>
    T* Control(const std::wstring& name) {
        return dynamic_cast<T*>(Pm().FindControl(name.c_str()));
    }

    std::shared_ptr<tolv::sim::CommandSetState> state_;
    std::shared_ptr<tolv::sim::SimDevice> mouse_;
};

}  // namespace mousepage
