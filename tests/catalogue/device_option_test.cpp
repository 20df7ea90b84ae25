// The device-bar entry driving a device page with a manual clock: the connection sequence by
// cable and through a receiver whose device comes and goes (a simulated receiver answers the
// online checks), the light-frame, power and receiver-watch periods, and the entry's icons.
#include "catalogue/device_option.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/catalogue_controls.h"
#include "core/quandrel_usb_device.h"
#include "platform/base/clock.h"
#include "platform/hid/hid.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/test_driver.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/timers.h"
#include "sim/command_firmware.h"
#include "sim/sim_bus.h"
#include "tests/platform_hid/hid_fixture.h"
#include "tests/support/command_devices.h"
#include "tests/support/device_bar.h"

using namespace tolv::ui;

namespace {

// A device kind that records when the timers reach it; online is asked of the receiver.
class TimedPage : public CQuandrelUSBDevice {
public:
    void OnDeviceConnected() override { connects.push_back(tolv::GetTickCount()); }
    void RenderLights() override {
        renders.push_back(tolv::GetTickCount());
        CQuandrelUSBDevice::RenderLights();
    }
    void PollPowerStatus() override { polls.push_back(tolv::GetTickCount()); }
    void RefreshFromDevice() override { ++refreshes; }
    bool IsWirelessOnline() override { return CommandChannel.IsDeviceReachable(); }

    std::vector<uint32_t> connects, renders, polls;
    int refreshes = 0;
};

constexpr uint32_t kFirstFrame = std::max<uint32_t>(FIRST_LIGHT_FRAME_MS, tolv::USER_TIMER_MINIMUM);

struct LinkMessage {
    uint32_t tick;
    tolv::WParam model;
    tolv::LParam online;
};

class DeviceOptionTest : public ::testing::Test, protected tolv::testsupport::DeviceBarFixture<TimedPage> {
protected:
    void SetUp() override {
        RegisterCatalogueControls();
        OpenDeviceBar(std::make_shared<tolv::sim::CommandSetState>(tolv::sim::GenericLayout()),
                      L"<Option name=\"device_select\"/><Option name=\"synchro_device_select\"/>"
                      L"<Label name=\"device_select_name\"/>");
        if (HasFatalFailure()) return;
        // The main window's part: note the change and show or hide the entry.
        window_->onCustomMessage = [this](UINT msg, tolv::WParam w, tolv::LParam l, bool& handled) -> tolv::LResult {
            if (msg != WM_DEVICE_LINK_CHANGED) return 0;
            links_.push_back({tolv::GetTickCount(), w, l});
            entry_->SetVisible(l != 0);
            handled = true;
            return 0;
        };
        page_->SetModelIndex(12);
    }
    void TearDown() override { window_.reset(); }

    // The connect code's part: open the record, mark the channel, arm the connect timer.
    void Connect(bool receiver) {
        OpenLink(receiver);
        if (HasFatalFailure()) return;
        start_ = tolv::GetTickCount();
        entry_->StartConnectTimer();
    }
    // Ticks since the connect timer was armed.
    std::vector<uint32_t> Since(const std::vector<uint32_t>& ticks) const {
        std::vector<uint32_t> out;
        for (uint32_t t : ticks) out.push_back(t - start_);
        return out;
    }
    static std::vector<uint32_t> Gaps(const std::vector<uint32_t>& ticks) {
        std::vector<uint32_t> out;
        for (size_t i = 1; i < ticks.size(); ++i) out.push_back(ticks[i] - ticks[i - 1]);
        return out;
    }

    std::vector<LinkMessage> links_;
    uint32_t start_ = 0;
};

TEST_F(DeviceOptionTest, SetDeviceBindsTheEntryToThePage) {
    EXPECT_EQ(page_->GetDeviceOption(), entry_);
    EXPECT_EQ(entry_->GetDevice(), page_);
    EXPECT_EQ(entry_->GetClass(), L"DeviceOption");
    EXPECT_EQ(entry_->IsShown(), 1);
    EXPECT_EQ(entry_->IsOnline(), 0);
}

TEST_F(DeviceOptionTest, WiredConnectionSequence) {
    page_->SetShowPower(1);
    Connect(false);
    Step(499);
    EXPECT_TRUE(page_->connects.empty());
    Step(1);
    EXPECT_EQ(Since(page_->connects), (std::vector<uint32_t>{500}));
    Step(10000);
    EXPECT_EQ(page_->connects.size(), 1u);
    ASSERT_GE(page_->renders.size(), 3u);
    // The first frame's 5 ms is raised to the timers' minimum period.
    EXPECT_EQ(page_->renders[0] - start_, 500 + kFirstFrame);
    for (uint32_t gap : Gaps(page_->renders)) ASSERT_EQ(gap, LIGHT_FRAME_WIRED_MS);
    ASSERT_GE(page_->polls.size(), 2u);
    EXPECT_EQ(page_->polls[0] - start_, 550u);
    for (uint32_t gap : Gaps(page_->polls)) ASSERT_EQ(gap, POWER_POLL_MS);
    EXPECT_TRUE(links_.empty());

    // Closed: the light frames and the polling stop re-arming.
    page_->GetCommandChannel().SetOpened(false);
    Step(5000);
    const size_t renders = page_->renders.size(), polls = page_->polls.size();
    Step(20000);
    EXPECT_EQ(page_->renders.size(), renders);
    EXPECT_EQ(page_->polls.size(), polls);
}

TEST_F(DeviceOptionTest, PollingEndsWhenTheModelShowsNoBattery) {
    page_->SetShowPower(1);
    Connect(false);
    Step(600);
    ASSERT_EQ(page_->polls.size(), 1u);
    page_->SetShowPower(0);
    Step(5000);  // the poll already armed runs, and arms no other
    Step(20000);
    EXPECT_EQ(page_->polls.size(), 2u);
    EXPECT_GT(page_->renders.size(), 2000u);  // the channel is open: frames go on
}

// Page and entry each let go of the other when the window frees one of them first.
TEST_F(DeviceOptionTest, PageAndEntryUnlinkWhenEitherGoes) {
    auto* bar = dynamic_cast<CContainerUI*>(entry_->GetParent());
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->Remove(entry_));  // freed
    entry_ = nullptr;
    EXPECT_EQ(page_->GetDeviceOption(), nullptr);
    EXPECT_FALSE(page_->RequestRefresh(50));

    auto* other = new CDeviceOptionUI;
    bar->Add(other);
    other->SetDevice(page_);
    EXPECT_EQ(page_->GetDeviceOption(), other);
    ASSERT_TRUE(dynamic_cast<CContainerUI*>(page_->GetParent())->Remove(page_));  // freed
    page_ = nullptr;
    EXPECT_EQ(other->GetDevice(), nullptr);
    other->OnDeviceTimer(TIMER_ID_LIGHT_FRAME);  // a pump without a page does nothing
}

// Cached parts that leave the entry are looked up again, never reached through.
TEST_F(DeviceOptionTest, RemovedPartsAreNotReachedThrough) {
    entry_->SetSelected(true);
    ASSERT_TRUE(entry_->IsSelected());
    CControlUI* option = window_->GetPaintManager().FindSubControlByName(entry_, L"device_select");
    ASSERT_TRUE(dynamic_cast<CContainerUI*>(option->GetParent())->Remove(option));  // freed
    EXPECT_FALSE(entry_->IsSelected());
    EXPECT_EQ(entry_->GetDeviceTabIndex(), -1);
    entry_->SetSelected(true);
    entry_->ShowSynchroOption(true);
    EXPECT_EQ(entry_->GetIconPath(4), L"");
    EXPECT_EQ(entry_->GetIconPath(-1), L"");
}

TEST_F(DeviceOptionTest, ConnectTickAfterTheDeviceWentAwayReadsNothing) {
    page_->SetShowPower(1);
    Connect(false);
    Step(200);
    page_->GetCommandChannel().SetOpened(false);  // unplugged before the tick
    Step(10000);
    EXPECT_TRUE(page_->connects.empty());
    EXPECT_TRUE(page_->renders.empty());
    EXPECT_TRUE(page_->polls.empty());
}

TEST_F(DeviceOptionTest, ModelWithoutBatteryIsNeverPolled) {
    Connect(false);
    Step(20000);
    EXPECT_EQ(page_->connects.size(), 1u);
    EXPECT_TRUE(page_->polls.empty());
}

TEST_F(DeviceOptionTest, ReceiverDeviceComesAndGoes) {
    receiver_->SetReachable(false);
    Connect(true);
    Step(500);
    EXPECT_TRUE(page_->connects.empty());
    EXPECT_EQ(entry_->IsShown(), 0);
    ASSERT_EQ(links_.size(), 1u);
    EXPECT_EQ(links_[0].model, 12u);
    EXPECT_EQ(links_[0].online, 0);
    Step(9000);  // checks at 3500, 6500, 9500: still off, nothing more said
    EXPECT_TRUE(page_->connects.empty());
    EXPECT_EQ(links_.size(), 1u);

    receiver_->SetReachable(true);
    Step(3000);  // the check at 12500 finds it
    EXPECT_EQ(Since(page_->connects), (std::vector<uint32_t>{12500}));
    ASSERT_EQ(links_.size(), 2u);
    EXPECT_EQ(links_[1].online, 1);
    EXPECT_EQ(entry_->IsShown(), 1);
    EXPECT_EQ(entry_->IsOnline(), 1);
    Step(2000);
    ASSERT_GE(page_->renders.size(), 3u);
    EXPECT_EQ(page_->renders[0] - start_, 12500 + kFirstFrame);
    for (uint32_t gap : Gaps(page_->renders)) ASSERT_EQ(gap, LIGHT_FRAME_RECEIVER_MS);
    Step(1000);  // the watch at 14500 finds it online: no second read
    EXPECT_EQ(page_->connects.size(), 1u);
    EXPECT_EQ(links_.size(), 2u);

    receiver_->SetReachable(false);
    Step(3000);  // the watch at 17500
    ASSERT_EQ(links_.size(), 3u);
    EXPECT_EQ(links_[2].online, 0);
    EXPECT_EQ(links_[2].tick - start_, 17500u);
    Step(6000);
    EXPECT_EQ(links_.size(), 3u);

    receiver_->SetReachable(true);
    Step(3000);
    EXPECT_EQ(page_->connects.size(), 2u);
    ASSERT_EQ(links_.size(), 4u);
    EXPECT_EQ(links_[3].online, 1);
}

TEST_F(DeviceOptionTest, RefreshTimerRunsOnce) {
    window_->GetPaintManager().SetTimer(entry_, TIMER_ID_DEVICE_REFRESH, 50);
    Step(1000);
    EXPECT_EQ(page_->refreshes, 1);
}

// The listening threads ask for the re-read from their own threads; the timer is armed and
// runs on the window's thread.
using DeviceOptionThreads = DeviceOptionTest;
TEST_F(DeviceOptionThreads, RefreshRequestedFromOtherThreadsRunsOnTheWindowsThread) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back([this] { EXPECT_TRUE(page_->RequestRefresh(50)); });
    for (auto& t : threads) t.join();
    tolv::PumpMessages();
    Step(49);
    EXPECT_EQ(page_->refreshes, 0);
    Step(1);
    EXPECT_EQ(page_->refreshes, 1);  // one timer, armed four times
    Step(1000);
    EXPECT_EQ(page_->refreshes, 1);

    // A request that arrives after its entry left the window reaches nothing.
    ASSERT_TRUE(page_->RequestRefresh(50));
    ASSERT_TRUE(dynamic_cast<CContainerUI*>(entry_->GetParent())->Remove(entry_));
    entry_ = nullptr;
    tolv::PumpMessages();
    Step(1000);
    EXPECT_EQ(page_->refreshes, 1);
}

TEST_F(DeviceOptionTest, IconsByKind) {
    struct Case {
        int kind, subKind;
        const wchar_t* normal;  // empty: unchanged
        bool hot;
    };
    const Case cases[] = {
        {0, 0, L"unknow", false}, {6, 0, L"unknow", false}, {1, 0, L"kb", true},  {2, 0, L"ms", true},
        {3, 0, L"hard_mp", false}, {3, 1, L"soft_mp", false}, {3, 2, L"", false}, {4, 0, L"hd", false},
        {7, 0, L"hd", false},      {5, 0, L"hub", false},     {42, 0, L"unknow", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.subKind));
        CDeviceOptionUI entry;
        auto* option = new COptionUI;
        option->SetName(L"device_select");
        entry.Add(option);
        entry.SetDeviceInfo({c.kind, c.subKind, L"name_key", L"tip_key"});
        const std::wstring base = *c.normal ? c.normal : L"unknow";
        const std::wstring folder = L"common/device_ico/";
        EXPECT_EQ(entry.GetIconPath(3), folder + base + L"_device_normal.png");
        EXPECT_EQ(entry.GetIconPath(0), folder + base + L"_device_synchro_selected.png");
        EXPECT_EQ(option->GetNormalImage(), *c.normal ? folder + base + L"_device_normal.png" : L"");
        EXPECT_EQ(option->GetHotImage(), c.hot ? folder + base + L"_device_selected.png" : L"");
        EXPECT_EQ(option->GetToolTip(), L"tip_key");
        EXPECT_EQ(entry.GetNameKey(), L"name_key");
    }
}

}  // namespace
