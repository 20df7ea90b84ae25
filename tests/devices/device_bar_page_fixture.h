#pragma once
// A device page of the program's skin beside a device-bar entry in a headless window, on the
// manual clock, with one simulated device of a device file of the program plugged in: the
// set-up the device pages are tested on. Page is the page's class; the test registers the
// simulated models its device needs. Tests derive from ::testing::Test and from this.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue_controls.h"
#include "catalogue/device_option.h"
#include "core/usb_hid_comm.h"
#include "panels/panel_controls.h"
#include "platform/base/clock.h"
#include "platform/base/text.h"
#include "platform/hid/hid.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/resource_manager.h"
#include "platform/ui/test_driver.h"
#include "sim/device_file.h"
#include "sim/sim_bus.h"
#include "tests/core/test_support.h"
#include "tests/support/scoped_env.h"

template <class Page>
class DeviceBarPageFixture {
protected:
    using ControlFactory = std::function<tolv::ui::CControlUI*(std::wstring_view tag)>;

    // The entry called name of the program's device file (a path below the source folder),
    // alone on the bus and plugged in, with the models registered.
    void PlugFromDeviceFile(const tolv::sim::ModelRegistry& models, const char* file, const std::string& name) {
        std::vector<tolv::sim::DeviceEntry> entries;
        std::string error;
        ASSERT_TRUE(tolv::sim::LoadDeviceFile(SourcePath(file), entries, error)) << error;
        // The device file's other devices are not needed here.
        std::erase_if(entries, [&](const tolv::sim::DeviceEntry& e) { return e.setup.name != name; });
        ASSERT_EQ(entries.size(), 1u);
        ASSERT_TRUE(tolv::sim::AddDevices(bus_, models, std::move(entries), error)) << error;
        ASSERT_TRUE(bus_.Plug(name, error)) << error;
    }

    // The program's skin folder and English texts; a window of cx by cy with the device bar's
    // first entry ("device_select_layout") beside the pages ("device_switch"); the page built
    // from skin (a file of the skin folder or XML text) into the pages, with the factory
    // making the skin's own tags.
    void OpenPageWindow(int cx, int cy, const tolv::ui::CDuiString& skin, ControlFactory factory) {
        using namespace tolv::ui;
        RegisterPanelControls();
        RegisterCatalogueControls();
        CPaintManagerUI::SetResourcePath(TOLV_SOURCE_DIR L"/skin/");
        ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage(L"Language/English.xml"));
        window_ = std::make_unique<UiTestWindow>(
            L"<Window size=\"" + std::to_wstring(cx) + L"," + std::to_wstring(cy) +
            L"\"><Font id=\"0\" name=\"DejaVu Sans\" size=\"12\" default=\"true\"/>"
            L"<Font id=\"1\" name=\"DejaVu Sans\" size=\"13\" bold=\"true\"/>"
            L"<HorizontalLayout><VerticalLayout name=\"device_select_layout\" width=\"1\">"
            L"<Include source=\"XML/CustomControlXML/DeviceOption.xml\"/></VerticalLayout>"
            L"<TabLayout name=\"device_switch\"/></HorizontalLayout></Window>");
        window_->onCreateControl = [factory = std::move(factory)](const wchar_t* tag) { return factory(tag); };
        ASSERT_TRUE(window_->Open(cx, cy));
        auto* bar = dynamic_cast<CContainerUI*>(Pm().FindControl(L"device_select_layout"));
        ASSERT_NE(bar, nullptr);
        entry_ = dynamic_cast<CDeviceOptionUI*>(bar->GetItemAt(0));
        ASSERT_NE(entry_, nullptr);
        auto* pages = dynamic_cast<CContainerUI*>(Pm().FindControl(L"device_switch"));
        CDialogBuilder builder;
        page_ = dynamic_cast<Page*>(builder.Create(skin, nullptr, window_.get(), &Pm(), pages));
        ASSERT_NE(page_, nullptr) << tolv::WideToUtf8(builder.GetError());
        page_->SetMainWindow(window_->GetHWND());
    }

    // The command channel on the collection at path, as the device bar opens it on the cable.
    void OpenCommandOn(const std::wstring& path) {
        CUsbHidComm& comm = page_->GetCommandChannel();
        std::lock_guard io(comm.IoLock());
        ASSERT_EQ(comm.WiredInterface().OpenPath(path.c_str(), true, true, true, false), 1);
        comm.SetOpened(true);
        comm.SetLinkMode(LINK_MODE_WIRED);
    }

    // The connection on the cable: the command channel, then the page's connection sequence,
    // with the light thread stopped so that frames come only when a test renders them.
    void ConnectOn(const std::wstring& path) {
        ASSERT_NO_FATAL_FAILURE(OpenCommandOn(path));
        page_->OnDeviceConnected();
        page_->StopLightThread();
    }

    // The first path of the device called name that holds part ("&mi_03", "&mi_01&col04").
    std::wstring PathWith(const std::string& name, const std::string& part) {
        for (const std::string& p : bus_.Find(name)->Paths())
            if (p.find(part) != std::string::npos) return {p.begin(), p.end()};
        ADD_FAILURE() << "no path with " << part;
        return L"";
    }

    tolv::ui::CPaintManagerUI& Pm() { return window_->GetPaintManager(); }

    TestFolder data_;
    std::optional<ScopedEnv> programDir_;
    tolv::ManualClock clock_;
    tolv::ScopedClock scoped_{clock_};
    tolv::sim::Bus bus_;
    tolv::hid::ScopedBackend backend_{bus_};
    std::unique_ptr<tolv::ui::UiTestWindow> window_;
    CDeviceOptionUI* entry_ = nullptr;
    Page* page_ = nullptr;
};
