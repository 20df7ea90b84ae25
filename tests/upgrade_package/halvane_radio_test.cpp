// The radio-chip stage of Halvane's dialog against the simulated two-chip device: the watcher's
// scan and version read, the six steps with their block transfer and checksum, progress and
// status broadcasts, a forced failure at each step, and the close guard during a run.
#include <zlib.h>

#include <gtest/gtest.h>

#include <condition_variable>

#include "app/updater_messages.h"
#include "platform/base/event.h"
#include "platform/winmsg/timers.h"
#include "tests/upgrade_package/halvane_fixture.h"

namespace halvane::test {
namespace {

using tolv::sim::RadioFault;
using tolv::sim::RadioStep;

constexpr uint32_t kWaitMs = 60000;  // an upper bound for a run whose pauses cost nothing

std::string Bytes(size_t n, uint8_t seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 7);
    return s;
}

class HalvaneRadioThreads : public HalvaneFixture {
protected:
    // The dialog with the device found by one watcher pass.
    CHalvaneDlg& OpenWithDevice() {
        CHalvaneDlg& dlg = Open();
        // A device that has just started new firmware shows up at the listing after next.
        for (int pass = 0; pass < 6 && !dlg.Record(kFunctionalDevice).present; ++pass) {
            EXPECT_TRUE(dlg.ScanOnce(kFunctionalDevice));
        }
        EXPECT_EQ(dlg.Record(kFunctionalDevice).present.load(), 1);
        device_->ClearRecords();
        return dlg;
    }
    void RunUpgrade(CHalvaneDlg& dlg) {
        dlg.OnBnClickedUpgrade();
        ASSERT_TRUE(dlg.WaitRadioChipThread(kWaitMs));
    }
    std::vector<tolv::LParam> ProgressValues() {
        std::vector<tolv::LParam> values;
        for (const auto& [status, value] : listener_.Received()) {
            if (status == UPDATER_STATUS_PROGRESS) values.push_back(value);
        }
        return values;
    }
};

TEST_F(HalvaneRadioThreads, ArrivalLogsBothVersionsAndEnablesTheControls) {
    CHalvaneDlg& dlg = Open();
    std::string error;
    // A scan without the device finds nothing.
    ASSERT_TRUE(bus_.Unplug("Finch1", error)) << error;
    ASSERT_TRUE(dlg.ScanOnce(kFunctionalDevice));
    EXPECT_EQ(dlg.Record(kFunctionalDevice).present.load(), 0);
    ASSERT_TRUE(bus_.Plug("Finch1", error)) << error;
    ASSERT_TRUE(dlg.ScanOnce(kFunctionalDevice));
    ASSERT_EQ(dlg.Record(kFunctionalDevice).present.load(), 1);
    // Interface 2, not interface 1, whose collection has the same usage.
    EXPECT_EQ(dlg.Record(kFunctionalDevice).hid.InterfaceNumber(), kFunctionalInterface);
    const std::wstring log = dlg.StatusLog();
    EXPECT_NE(log.find(L":--- Find function device\r\n"), std::wstring::npos) << log;
    EXPECT_NE(log.find(L":--- High-speed  Firmware version：0100\r\n"), std::wstring::npos) << log;
    EXPECT_NE(log.find(L":--- 54LXX Firmware version：0117\r\n"), std::wstring::npos) << log;
    EXPECT_EQ(dlg.GetItemText(IDC_54LXX_OLD_VERSION), L"0117");
    EXPECT_EQ(dlg.GetItemText(IDC_HIGH_SPEED_OLD_VERSION), L"0100");
    for (const int id : {IDC_54LXX_UPGRADE, IDC_HIGH_SPEED_UPGRADE, IDC_CLEAR_STATUS, IDC_UPGRADE}) {
        EXPECT_TRUE(dlg.IsItemEnabled(id)) << id;
    }
    // Gone: the next probe reports the loss.
    ASSERT_TRUE(bus_.Unplug("Finch1", error)) << error;
    ASSERT_TRUE(dlg.ScanOnce(kFunctionalDevice));
    EXPECT_EQ(dlg.Record(kFunctionalDevice).present.load(), 0);
    EXPECT_NE(dlg.StatusLog().find(L":--- Disconnecting functional devices\r\n"), std::wstring::npos);
    EXPECT_FALSE(dlg.IsItemEnabled(IDC_UPGRADE));
}

TEST_F(HalvaneRadioThreads, OtherIdsAreNotTheDevice) {
    WriteResource(kResConfig, R"({"device":{"device_VID":"1209","device_PID":"000E"}})");
    CHalvaneDlg& dlg = Open();
    ASSERT_TRUE(dlg.ScanOnce(kFunctionalDevice));
    EXPECT_EQ(dlg.Record(kFunctionalDevice).present.load(), 0);
    WriteResource(kResConfig, R"({"device":{"device_VID":"120A","device_PID":"000D"}})");
    CHalvaneDlg& other = Open();
    ASSERT_TRUE(other.ScanOnce(kFunctionalDevice));
    EXPECT_EQ(other.Record(kFunctionalDevice).present.load(), 0);
    EXPECT_FALSE(other.Record(kFunctionalDevice).hid.IsOpen());
}

// Image sizes and the blocks they make: the image goes out with one zero byte appended.
TEST_F(HalvaneRadioThreads, SendsTheImageInBlocksWithItsCrcAndProgress) {
    struct Case {
        size_t size;
        uint32_t blocks;
    } cases[] = {{128, 3}, {100, 2}, {1, 1}, {6100, 96}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string image = Bytes(c.size, static_cast<uint8_t>(c.size));
        WriteResource(kResRadioImage, image);
        listener_.Received();
        const size_t before = listener_.Received().size();
        CHalvaneDlg& dlg = OpenWithDevice();
        pauses_.clear();
        ASSERT_TRUE(dlg.ClickItem(IDC_UPGRADE));
        ASSERT_TRUE(dlg.WaitRadioChipThread(kWaitMs));

        // What the device runs now: every block as sent, the zero fill included.
        std::string sent = image;
        sent.resize(c.blocks * 64, '\0');
        const std::vector<uint8_t> running = Radio().Image();
        EXPECT_EQ(std::string(running.begin(), running.end()), sent);
        EXPECT_EQ(Radio().Version(), 0x0120);
        const auto sets = SetReports();
        ASSERT_EQ(sets.size(), 4 + c.blocks + 2);
        const std::vector<uint8_t>& count = sets[3];
        EXPECT_EQ((std::vector<uint8_t>(count.begin() + 1, count.begin() + 13)),
                  (std::vector<uint8_t>{3, 0xAA, 0x55, 0, 0, 0, 1, 0, static_cast<uint8_t>(c.blocks),
                                        static_cast<uint8_t>(c.blocks >> 8), 0, 0}));
        const uint32_t crc = static_cast<uint32_t>(
            crc32(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(sent.data()), static_cast<uInt>(sent.size())));
        const std::vector<uint8_t>& checksum = sets[4 + c.blocks];
        EXPECT_EQ((std::vector<uint8_t>(checksum.begin() + 1, checksum.begin() + 13)),
                  (std::vector<uint8_t>{4, 0xAA, 0x55, 0, 0, 0, 0, 0, static_cast<uint8_t>(crc),
                                        static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc >> 16),
                                        static_cast<uint8_t>(crc >> 24)}));

        // One progress broadcast per block, from 0 to below 50; the bar ends at 50.
        std::vector<tolv::LParam> expected;
        for (uint32_t k = 0; k < c.blocks; ++k) expected.push_back(RadioProgress(k, c.size + 1));
        auto received = listener_.Received();
        received.erase(received.begin(), received.begin() + static_cast<ptrdiff_t>(before));
        std::vector<tolv::LParam> progress;
        for (const auto& [status, value] : received) {
            EXPECT_EQ(status, UPDATER_STATUS_PROGRESS);  // no failure and, from this stage, no success
            progress.push_back(value);
        }
        EXPECT_EQ(progress, expected);
        EXPECT_LT(progress.back(), 50);
        EXPECT_EQ(dlg.Item(IDC_PROGRESS)->progressPos, 50);

        // The pacing: each command's wait, the pauses between the steps and after each block.
        std::vector<uint32_t> pacing = {1000, 500, 100, 500, 500, 500, 100, 500};
        pacing.insert(pacing.end(), c.blocks, 11);
        pacing.insert(pacing.end(), {2000, 2500, 1000});
        EXPECT_EQ(Pauses(), pacing);

        EXPECT_NE(dlg.StatusLog().find(L":--- 54LXX Upgrade successful\r\n"), std::wstring::npos);
        // The High-speed stage is next; the dialog waits for it disabled.
        EXPECT_TRUE(dlg.HighSpeedPending());
        EXPECT_FALSE(dlg.RadioChipRunning());
        EXPECT_FALSE(dlg.IsWindowEnabled());
    }
}

TEST_F(HalvaneRadioThreads, ProgressFormulaOfTheBlocks) {
    EXPECT_EQ(RadioProgress(0, 129), 0);
    EXPECT_EQ(RadioProgress(1, 129), 24);  // 6400 / 129 = 49, halved
    EXPECT_EQ(RadioProgress(2, 129), 49);
    EXPECT_EQ(RadioProgress(95, 6101), 49);
}

// A failure at each step: its line, FAILED, and nothing more sent to the device.
TEST_F(HalvaneRadioThreads, AFailedStepLogsItsNumberBroadcastsFailedAndStops) {
    struct Case {
        const char* name;
        RadioStep step;
        RadioFault fault;
        uint32_t block;
        int number;
        size_t sets;    // feature reports set, the failed one included
        size_t failed;  // FAILED broadcasts
    } cases[] = {
        {"begin refused", RadioStep::Begin, RadioFault::RefuseSet, 0, 1, 1, 1},
        {"begin status", RadioStep::Begin, RadioFault::BadStatus, 0, 1, 1, 1},
        {"prepare status byte", RadioStep::Prepare, RadioFault::BadStatus, 0, 2, 2, 1},
        {"erase pattern", RadioStep::Erase, RadioFault::WrongPattern, 0, 3, 3, 1},
        {"block count unread", RadioStep::BlockCount, RadioFault::RefuseGet, 0, 4, 4, 1},
        // The block loop and the step both report it.
        {"second block refused", RadioStep::Data, RadioFault::RefuseSet, 1, 5, 6, 2},
        {"checksum status", RadioStep::Checksum, RadioFault::BadStatus, 0, 6, 4 + 96 + 1, 1},
        {"checksum unread", RadioStep::Checksum, RadioFault::RefuseGet, 0, 6, 4 + 96 + 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A refused step may leave the firmware waiting for blocks; each case starts afresh.
        PowerCycle();
        CHalvaneDlg& dlg = OpenWithDevice();
        const size_t failedBefore = listener_.Count(UPDATER_STATUS_FAILED);
        Radio().ClearFaults();
        Radio().InjectFault(c.step, c.fault, c.block);
        RunUpgrade(dlg);
        const std::wstring log = dlg.StatusLog();
        EXPECT_NE(log.find(L":--- 54LXX Upgrade failed " + std::to_wstring(c.number) + L"\r\n"), std::wstring::npos)
            << log;
        EXPECT_EQ(log.find(L"successful"), std::wstring::npos);
        EXPECT_EQ(listener_.Count(UPDATER_STATUS_FAILED) - failedBefore, c.failed);
        EXPECT_EQ(SetReports().size(), c.sets);
        // The device keeps its firmware; the dialog takes input again, with no stage pending.
        EXPECT_TRUE(Radio().Image().empty());
        EXPECT_EQ(Radio().Version(), 0x0117);
        EXPECT_FALSE(dlg.HighSpeedPending());
        EXPECT_TRUE(dlg.IsWindowEnabled());
        EXPECT_TRUE(dlg.IsItemEnabled(IDC_UPGRADE));
    }
}

TEST_F(HalvaneRadioThreads, WithoutTheDeviceTheFirstStepFails) {
    CHalvaneDlg& dlg = Open();
    RunUpgrade(dlg);
    EXPECT_NE(dlg.StatusLog().find(L":--- 54LXX Upgrade failed 1\r\n"), std::wstring::npos);
    EXPECT_EQ(listener_.Count(UPDATER_STATUS_FAILED), 1u);
    EXPECT_TRUE(SetReports().empty());
}

TEST_F(HalvaneRadioThreads, MissingImageFailsWithoutPendingTheNextStage) {
    RemoveResource(kResRadioImage);
    CHalvaneDlg& dlg = OpenWithDevice();
    RunUpgrade(dlg);
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_EQ(boxes_.Shown()[0].text, L"Internal program error");
    EXPECT_FALSE(dlg.HighSpeedPending());
    EXPECT_FALSE(dlg.RadioChipRunning());
    EXPECT_EQ(listener_.Count(UPDATER_STATUS_FAILED), 1u);
    EXPECT_TRUE(SetReports().empty());
    EXPECT_TRUE(dlg.IsWindowEnabled());
}

// "english" is accepted as a language but names no text object: the boxes are empty.
TEST_F(HalvaneRadioThreads, LowerCaseLanguageEmptiesTheBoxes) {
    EditConfig("\"language\": \"English\"", "\"language\": \"english\"");
    RemoveResource(kResRadioImage);
    CHalvaneDlg& dlg = OpenWithDevice();
    RunUpgrade(dlg);
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_EQ(boxes_.Shown()[0].text, L"");
}

// Holds the run in its first command's wait until released.
class HeldRun {
public:
    explicit HeldRun(CHalvaneDlg& dlg) {
        dlg.SetPacing([this](uint32_t) {
            std::unique_lock lock(mutex_);
            if (held_) return;
            held_ = true;
            inside_.Set();
            released_.wait(lock, [this] { return release_; });
        });
    }
    bool AwaitInside() { return tolv::WaitServicingMessages(inside_, kWaitMs) == tolv::WaitResult::Signalled; }
    void Release() {
        std::lock_guard lock(mutex_);
        release_ = true;
        released_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false, release_ = false;
    tolv::Event inside_{tolv::EventReset::Manual};
};

TEST_F(HalvaneRadioThreads, CloseGuardKeepsTheProgramOpenDuringARun) {
    CHalvaneDlg& dlg = OpenWithDevice();
    HeldRun held(dlg);
    dlg.OnBnClickedUpgrade();
    ASSERT_TRUE(held.AwaitInside());
    const tolv::Hwnd hwnd = dlg.GetHWND();
    tolv::SendMessage(hwnd, tolv::WM_SYSCOMMAND, tolv::SC_CLOSE, 0);
    tolv::SendMessage(hwnd, tolv::WM_CLOSE, 0, 0);
    tolv::PumpMessages();
    EXPECT_FALSE(dlg.Result());
    ASSERT_EQ(boxes_.Shown().size(), 2u);
    EXPECT_EQ(boxes_.Shown()[0].text, L"Programming in progress, the program cannot be closed! ");
    // No second run starts meanwhile, by any path.
    EXPECT_FALSE(dlg.StartRadioChipThread());
    dlg.OnBnClicked54lxxUpgrade();
    held.Release();
    ASSERT_TRUE(dlg.WaitRadioChipThread(kWaitMs));
    size_t begins = 0;
    for (const auto& r : SetReports()) begins += r[1] == 0x04 && r[2] == 0xEE;
    EXPECT_EQ(begins, 1u);
    EXPECT_TRUE(dlg.HighSpeedPending());
    // Done: a close request now closes.
    tolv::SendMessage(hwnd, tolv::WM_SYSCOMMAND, tolv::SC_CLOSE, 0);
    EXPECT_EQ(dlg.Result(), tolv::ui::IDCANCEL);
}

TEST_F(HalvaneRadioThreads, HiddenModeClosesAfterAFailureWithFinished) {
    WriteResource(kResConfig, R"({"device":{"device_VID":"1209","device_PID":"000D","Hide_Window":true}})");
    CHalvaneDlg& dlg = OpenWithDevice();
    Radio().InjectFault(RadioStep::Erase, RadioFault::BadStatus);
    tolv::ManualClock clock;
    tolv::ScopedClock use(clock);
    RunUpgrade(dlg);
    tolv::PumpMessages();  // the close timer is armed on the dialog's thread
    tolv::AdvanceTimers(clock, 10);
    EXPECT_EQ(dlg.Result(), tolv::ui::IDCANCEL);
    const auto received = listener_.Received();
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back().first, UPDATER_STATUS_FINISHED);
}

// In automatic mode the arrival starts the run; the watcher's version read, under the device's
// lock, comes first, whole, and the run's commands after it.
TEST_F(HalvaneRadioThreads, AutomaticArrivalStartsTheRunAfterTheVersionRead) {
    SetAutomatic(true);
    CHalvaneDlg& dlg = Open();
    ASSERT_TRUE(dlg.ScanOnce(kFunctionalDevice));
    ASSERT_TRUE(dlg.WaitRadioChipThread(kWaitMs));
    EXPECT_EQ(dlg.GetItemText(IDC_54LXX_OLD_VERSION), L"0117");
    const auto sets = SetReports();
    ASSERT_GE(sets.size(), 2u);
    EXPECT_EQ((std::vector<uint8_t>(sets[0].begin(), sets[0].begin() + 5)), (std::vector<uint8_t>{0, 4, 0, 0, 0xC0}));
    EXPECT_EQ((std::vector<uint8_t>(sets[1].begin(), sets[1].begin() + 5)), (std::vector<uint8_t>{0, 4, 0xEE, 0, 0xEE}));
    EXPECT_EQ(Radio().Version(), 0x0120);
    EXPECT_TRUE(dlg.HighSpeedPending());
}

}  // namespace
}  // namespace halvane::test
