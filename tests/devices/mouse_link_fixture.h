#pragma once
// The mouse page end to end for the tests of the page: the generic mouse's page built from the
// real skin, configured and driven by its device-bar entry as the main window does, against a
// simulated mouse on the cable and behind a receiver, in both block layouts. The connection
// starts the page's light thread, so the suites that connect run threads.
#include "devices/mouse/quandrel_mouse_device.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>
#include "app/window_messages.h"
#include "catalogue/catalogue_controls.h"
#include "catalogue/device_option.h"
#include "panels/device_picture.h"
#include "panels/key_function.h"
#include "panels/light_control.h"
#include "macro/macro_control.h"
#include "panels/panel_controls.h"
#include "platform/base/clock.h"
#include "platform/base/debug_out.h"
#include "platform/base/event.h"
#include "platform/base/text.h"
#include "platform/hid/hid.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/list.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/resource_manager.h"
#include "platform/ui/test_driver.h"
#include "platform/winmsg/timers.h"
#include "sim/command_firmware.h"
#include "sim/mouse_firmware.h"
#include "sim/sim_bus.h"
#include "tests/core/test_support.h"
#include "tests/support/scoped_env.h"
#include "tests/support/command_devices.h"

using namespace tolv::ui;
namespace fs = std::filesystem;

namespace mouselink {

constexpr uint16_t kVendor = 0x1209;
constexpr uint32_t kBlock = MOUSE_SETTINGS_BLOCK_SIZE;

// A mouse page that counts the resets of its effect state and tells when its light thread ran
// the static-colour step.
class CountingMouse : public CQuandrelMouseDevice {
public:
    // Its light thread makes virtual calls on it: stopped before this class goes.
    ~CountingMouse() override { FinishLightThread(); }
    void ResetEffectState() override {
        ++effectResets;
        CQuandrelMouseDevice::ResetEffectState();
    }
    void StepStaticColor() override {
        CQuandrelMouseDevice::StepStaticColor();
        staticStepped.Set();
    }
    int effectResets = 0;
    tolv::Event staticStepped{tolv::EventReset::Manual};
};

// Forwards to the mouse's firmware, and pulls the plug as the given chunk of a write arrives.
class UnplugDuringWrite final : public tolv::sim::FirmwareModel {
public:
    UnplugDuringWrite(std::shared_ptr<tolv::sim::CommandSetState> state, tolv::sim::Bus& bus, std::string name)
        : inner_(std::move(state)), bus_(bus), name_(std::move(name)) {}
    bool OnOutputReport(tolv::sim::DevicePort& port, std::span<const uint8_t> report) override {
        if (armed_ && CommandFrame::FromBytes(report).Command() == command_ && ++writes_ == unplugAt_) {
            armed_ = false;
            std::string error;
            bus_.Unplug(name_, error);
            return true;
        }
        return inner_.OnOutputReport(port, report);
    }
    bool OnSetFeature(tolv::sim::DevicePort&, std::span<const uint8_t>) override { return false; }
    bool OnGetFeature(tolv::sim::DevicePort&, std::span<uint8_t>) override { return false; }
    void OnPowerLost() override { inner_.OnPowerLost(); }
    void Arm(int chunk, uint8_t command = HID_CMD_WRITE_BLOCK) {
        armed_ = true;
        command_ = command;
        unplugAt_ = chunk;
        writes_ = 0;
    }

private:
    tolv::sim::CommandSetFirmware inner_;
    tolv::sim::Bus& bus_;
    std::string name_;
    bool armed_ = false;
    uint8_t command_ = HID_CMD_WRITE_BLOCK;
    int unplugAt_ = 0;
    int writes_ = 0;
};

struct Message {
    uint32_t msg;
    tolv::WParam wParam;
    tolv::LParam lParam;
};

enum class Link { Wired, Receiver };

struct PageCase {
    MouseBlockLayout layout;
    Link link;
};

inline std::string CaseName(const testing::TestParamInfo<PageCase>& p) {
    return std::string(p.param.layout == MouseBlockLayout::A ? "A" : "B") +
           (p.param.link == Link::Wired ? "Wired" : "Receiver");
}

// The catalogue rows of two models of the two layouts: Finch (wired 16, receiver 17) keeps
// layout A, Gale (wired 11, receiver 12) layout B and no separate-XY flag in its block.
struct Model {
    int index;
    uint16_t wiredPid;
    uint16_t receiverPid;
};
inline Model ModelOf(MouseBlockLayout layout) { return layout == MouseBlockLayout::A ? Model{7, 16, 17} : Model{4, 11, 12}; }

inline HidDeviceId CommandRow(const Model& m, bool receiver) {
    HidDeviceId row;
    row.VendorId = kVendor;
    row.ProductId = receiver ? m.receiverPid : m.wiredPid;
    row.InterfaceNumber = 1;
    row.CollectionNumber = 4;
    row.DeviceKind = receiver ? DEVICE_KIND_MOUSE_RECEIVER : DEVICE_KIND_MOUSE;
    row.InterfaceRole = INTERFACE_ROLE_COMMAND;
    row.UsagePage = 0xFF1C;
    row.Usage = 0x92;
    row.Paired = 1;
    row.ModelIndex = uint16_t(m.index);
    return row;
}

inline std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// n frames of one command: a transfer of total bytes in chunks.
inline void Append(std::vector<uint8_t>& out, uint8_t command, uint32_t total = 0, uint32_t chunk = 1) {
    const uint32_t frames = total == 0 ? 1 : (total + chunk - 1) / chunk;
    out.insert(out.end(), frames, command);
}

class MousePageThreads : public testing::TestWithParam<PageCase> {
protected:
    void SetUp() override {
        programDir_.emplace("TOLV_PROGRAM_DIR", TOLV_SOURCE_DIR);
        RegisterPanelControls();
        RegisterMacroControls();
        RegisterCatalogueControls();
        CPaintManagerUI::SetResourcePath(TOLV_SOURCE_DIR L"/skin/");
        ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage(L"Language/English.xml"));
        model_ = ModelOf(Param().layout);
        AddMouse({}, UnplugWrapper());
        OpenWindow();
    }
    void TearDown() override {
        window_.reset();
        programDir_.reset();
    }
    std::optional<ScopedEnv> programDir_;
    virtual PageCase Param() const { return GetParam(); }
    virtual bool UnplugWrapper() const { return false; }
    bool Receiver() const { return Param().link == Link::Receiver; }
    uint32_t Chunk() const { return Receiver() ? HID_PAYLOAD_RECEIVER : HID_PAYLOAD_WIRED; }

    // The simulated mouse on its cable, or behind its receiver (whose cable is not plugged).
    void AddMouse(tolv::sim::SimMouseOptions options, bool unplugWrapper = false) {
        options.layoutB = Param().layout == MouseBlockLayout::B;
        options.activeProfile = 2;
        state_ = tolv::sim::MakeSimulatedMouse(options);
        if (Receiver()) {
            dongle_ = tolv::testsupport::AddCommandDevice(bus_, "receiver", model_.receiverPid,
                                                          std::make_unique<tolv::sim::ReceiverFirmware>(state_));
            receiver_ = dynamic_cast<tolv::sim::ReceiverFirmware*>(dongle_->Model(1));
            return;
        }
        std::unique_ptr<tolv::sim::FirmwareModel> model;
        if (unplugWrapper) {
            auto wrapper = std::make_unique<UnplugDuringWrite>(state_, bus_, "mouse");
            unplugger_ = wrapper.get();
            model = std::move(wrapper);
        } else {
            model = std::make_unique<tolv::sim::CommandSetFirmware>(state_);
        }
        mouse_ = tolv::testsupport::AddCommandDevice(bus_, "mouse", model_.wiredPid, std::move(model));
    }
    tolv::sim::SimDevice& CommandDevice() { return Receiver() ? *dongle_ : *mouse_; }

    // The main window's part: a device bar with one entry, and the page of the model built from
    // the generic mouse's page file and configured in the order the main window follows.
    void OpenWindow() {
        window_ = std::make_unique<UiTestWindow>(
            L"<Window size=\"1200,600\"><Font id=\"0\" name=\"DejaVu Sans\" size=\"12\" default=\"true\"/>"
            L"<HorizontalLayout><VerticalLayout name=\"device_select_layout\" width=\"100\">"
            L"<Include source=\"XML/CustomControlXML/DeviceOption.xml\"/></VerticalLayout>"
            L"<TabLayout name=\"device_switch\"/></HorizontalLayout></Window>");
        window_->onCreateControl = [](const wchar_t* tag) -> CControlUI* {
            if (std::wstring_view(tag) == L"QuandrelMouseDevice") return new CountingMouse;
            return nullptr;
        };
        window_->onCustomMessage = [this](UINT msg, tolv::WParam w, tolv::LParam l, bool& handled) -> tolv::LResult {
            if (msg == WM_DEVICE_CONNECTED || msg == WM_DEVICE_SETTINGS_WRITTEN || msg == WM_DEVICE_LINK_CHANGED ||
                msg == WM_DEVICE_POWER_STATUS) {
                messages_.push_back({msg, w, l});
                handled = true;
            }
            return 0;
        };
        ASSERT_TRUE(window_->Open(1200, 600));
        auto* bar = dynamic_cast<CContainerUI*>(Pm().FindControl(L"device_select_layout"));
        auto* pages = dynamic_cast<CContainerUI*>(Pm().FindControl(L"device_switch"));
        ASSERT_TRUE(bar && pages);
        entry_ = dynamic_cast<CDeviceOptionUI*>(bar->GetItemAt(0));
        ASSERT_NE(entry_, nullptr);

        const CDuiString pageFile = L"XML\\DeviceXml\\mousedevice.xml";
        CDialogBuilder builder;
        page_ = dynamic_cast<CountingMouse*>(builder.Create(pageFile, nullptr, window_.get(), &Pm(), pages));
        ASSERT_NE(page_, nullptr) << tolv::WideToUtf8(builder.GetError());
        page_->SetPageSkinFile(pageFile);
        page_->SetMainWindow(window_->GetHWND());
        page_->SetKeyCount(11);
        page_->SetLedCount(15);
        page_->SetModelIndex(model_.index);
        page_->SetShowPower(0);
        page_->SetLogoLedIndex(-1);
        page_->SetModelFolderName(L"mouse");
        page_->SetHidDeviceId(CommandRow(model_, false));
        page_->SetConfigIndex(1);
        page_->SetLightConfigName(L"mirel_light");
        page_->InitDevicePage();
        entry_->SetDevice(page_);
        Pm().UpdateLayout();
    }

    // The connect code's part, then the device-bar entry's connect timer.
    void Connect() {
        CUsbHidComm& comm = page_->GetCommandChannel();
        HidInterface& record = Receiver() ? comm.ReceiverInterface() : comm.WiredInterface();
        ASSERT_TRUE(tolv::testsupport::OpenCommandLink(comm, record, CommandDevice(),
                                                       Receiver() ? LINK_MODE_RECEIVER : LINK_MODE_WIRED));
        page_->SetHidDeviceId(CommandRow(model_, false));
        if (Receiver()) page_->SetReceiverHidDeviceId(CommandRow(model_, true));
        entry_->StartConnectTimer();
        tolv::AdvanceTimers(clock_, CONNECT_DELAY_MS);
    }
    void Disconnect() {
        CUsbHidComm& comm = page_->GetCommandChannel();
        std::lock_guard io(comm.IoLock());
        comm.WiredInterface().ClosePath();
        comm.ReceiverInterface().ClosePath();
        comm.SetOpened(false);
    }

    // The active profile's block as the test leaves it in the device before connecting:
    // settings a user changed on the device, so the profile visibly takes them.
    std::vector<uint8_t> PrepareDeviceBlock() {
        std::vector<uint8_t> memory = state_->Memory(HID_CMD_READ_BLOCK);
        std::vector<uint8_t> b(memory.begin() + 2 * kBlock, memory.begin() + 3 * kBlock);
        const bool a = Param().layout == MouseBlockLayout::A;
        b[1] = 3;                  // static colour (code 3)
        b[2] = 3;                  // brightness
        b[3] = a ? 1 : 9 - 1;      // speed 1
        b[5] = 0;                  // one colour
        b[6] = 10, b[7] = 20, b[8] = 30;
        b[9] = 0x5A;               // cleared by the host
        b[10] = b[11] = 2;         // polling-rate stage
        b[12] = 2;                 // active DPI stage
        b[13] = 2;                 // lift-off
        b[14 + 3 * 9 + 6] = 9;     // stage 3's colour, the device's own
        if (a) {
            b[88] = 0x2C, b[89] = 0x01;  // 300 s
            b[91] = 2, b[96] = 2;
            b[97] = 4;                   // stabilisation option 3
            b[86] = 0xA1, b[95] = 0xB2, b[103] = 0xC3, b[105] = 0xD4;  // bytes the host does not know
        } else {
            b[79] = 10, b[80] = 5;       // 5 minutes
            b[81] = 3;
            b[87] = 2;
            b[78] = 0xA1, b[84] = 0xB2, b[96] = 0xC3;
        }
        state_->SetMemory(HID_CMD_WRITE_BLOCK, 2 * kBlock, b);
        return b;
    }

    // The profile the page's header selected when the page bound its panels.
    fs::path ProfileFile() const { return tolv::ToFsPath(page_->GetProfileName()); }
    Json::Value ProfileOnDisk() const {
        return ParseJson(FileText(ProfileFile()))["Device"][0];
    }
    std::vector<uint8_t> DeviceBlock(uint32_t profile) const {
        const auto memory = state_->Memory(HID_CMD_READ_BLOCK);
        return std::vector<uint8_t>(memory.begin() + profile * kBlock, memory.begin() + (profile + 1) * kBlock);
    }
    int Count(uint32_t msg) const {
        int n = 0;
        for (const Message& m : messages_) n += m.msg == msg;
        return n;
    }
    // The commands of a successful settings write at profile 0, in order.
    std::vector<uint8_t> WriteSequence() const {
        std::vector<uint8_t> expected;
        if (Receiver()) Append(expected, HID_CMD_REACHABILITY);
        Append(expected, HID_CMD_SESSION_BEGIN);
        if (Receiver()) Append(expected, HID_CMD_REACHABILITY);
        Append(expected, HID_CMD_WRITE_BLOCK, kBlock, Chunk());
        if (Receiver()) Append(expected, HID_CMD_REACHABILITY);
        Append(expected, HID_CMD_SESSION_END);
        return expected;
    }
    // A change on the settings page: a DPI stage, the polling rate and the lift-off distance,
    // kept in the profile and written.
    void ChangeSettings() {
        std::vector<DpiStage> stages = page_->GetDpiStages();
        ASSERT_GE(stages.size(), 4u);
        stages[1].dpiX = 0x0140;
        stages[1].dpiY = 0x0150;
        // The stage colours are the device's: one the profile holds otherwise does not reach it.
        stages[3].red = uint8_t(stages[3].red + 1);
        page_->SetDpiStages(stages);
        MouseSystemStages system = page_->GetSystemStages();
        system.ReportStageActive = 1;
        system.Lod = 3;
        page_->SetSystemStages(system);
        page_->SaveProfile();
    }

    CPaintManagerUI& Pm() { return window_->GetPaintManager(); }

    TestFolder data_;
    tolv::ManualClock clock_;
    tolv::ScopedClock scoped_{clock_};
    tolv::sim::Bus bus_;
    tolv::hid::ScopedBackend backend_{bus_};
    Model model_{};
    std::shared_ptr<tolv::sim::CommandSetState> state_;
    std::shared_ptr<tolv::sim::SimDevice> mouse_;
    std::shared_ptr<tolv::sim::SimDevice> dongle_;
    tolv::sim::ReceiverFirmware* receiver_ = nullptr;
    UnplugDuringWrite* unplugger_ = nullptr;
    std::unique_ptr<UiTestWindow> window_;
    CDeviceOptionUI* entry_ = nullptr;
    CountingMouse* page_ = nullptr;
    std::vector<Message> messages_;
};

// ---- the connection and the write, in both layouts, on the cable and through a receiver ----

class MouseFailureThreads : public MousePageThreads {
protected:
    // Connected, the profile saved, a change made and kept: the state every failure starts from.
    void Ready() {
        Connect();
        ASSERT_TRUE(page_->GetCommandChannel().IsOpened());
        ChangeSettings();
        profileBefore_ = FileText(ProfileFile());
        ASSERT_FALSE(profileBefore_.empty());
        blockBefore_ = DeviceBlock(0);
        state_->ClearRecords();
        CommandDevice().ClearRecords();
        messages_.clear();
    }
    // No success, no tip, no batch left open in the device, the profile file as it was.
    void ExpectNothingTaken(int result) {
        EXPECT_NE(result, 1);
        EXPECT_EQ(Count(WM_DEVICE_SETTINGS_WRITTEN), 0);
        EXPECT_FALSE(state_->SessionOpen());
        EXPECT_EQ(FileText(ProfileFile()), profileBefore_);
    }
    // The write, the settings read and the identity read all refused, with nothing taken.
    void ExpectEveryOperationRefused() {
        const int result = page_->WriteSettings(0, 0, 1, 0, 0, 0);
        EXPECT_EQ(result, HID_NOT_SENT);
        ExpectNothingTaken(result);
        uint8_t index = 0;
        EXPECT_EQ(page_->ReadProfileSettings(&index, 10), 0);
        EXPECT_EQ(page_->ReadDeviceIdentity(0), 0);
        EXPECT_TRUE(state_->Commands().empty());
        EXPECT_EQ(FileText(ProfileFile()), profileBefore_);
    }
    std::string profileBefore_;
    std::vector<uint8_t> blockBefore_;
};


// Fixed links for the tests that need one only.
template <MouseBlockLayout L, Link K, class Base = MousePageThreads>
class Fixed : public Base {
protected:
    PageCase Param() const override { return {L, K}; }
};
using MouseWiredPageThreads = Fixed<MouseBlockLayout::A, Link::Wired>;
using MouseWiredFailureThreads = Fixed<MouseBlockLayout::A, Link::Wired, MouseFailureThreads>;
using MouseReceiverFailureThreads = Fixed<MouseBlockLayout::A, Link::Receiver, MouseFailureThreads>;

}  // namespace mouselink
