// The High-speed stage of Halvane's dialog against the simulated bootloader: chunks and their
// offsets, the image's padding, the checks before anything is sent, a refused verify, the
// progress timer's end in manual and automatic mode, and the jump from the normal device.
#include <gtest/gtest.h>

#include "app/updater_messages.h"
#include "platform/base/clock.h"
#include "platform/winmsg/timers.h"
#include "tests/upgrade_package/halvane_fixture.h"

namespace halvane::test {
namespace {

constexpr uint32_t kWaitMs = 60000;

std::string Bytes(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 13 + 5);
    return s;
}

class HalvaneIapThreads : public HalvaneFixture {
protected:
    // The run on a bootloader that is already there (button 1009).
    CHalvaneDlg& RunOnBootloader(const std::string& image) {
        WriteResource(kResIapImage, image);
        CHalvaneDlg& dlg = Open();
        EnterBootloader(dlg);
        boot_->ClearRecords();
        dlg.OnBnClickedUpgrade();
        EXPECT_TRUE(dlg.WaitIapThread(kWaitMs));
        return dlg;
    }
    // The commands of one kind the host wrote: the bytes after the report id.
    std::vector<std::vector<uint8_t>> Commands(uint8_t command) const {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& w : BootWrites()) {
            if (w.size() > 1 && w[1] == command) out.emplace_back(w.begin() + 1, w.end());
        }
        return out;
    }
};

TEST_F(HalvaneIapThreads, ProgramsAndVerifiesInChunksOf32WithTheirOffsets) {
    CHalvaneDlg& dlg = RunOnBootloader(Bytes(70));
    const auto program = Commands(0x80);
    ASSERT_EQ(program.size(), 3u);
    const uint8_t lengths[] = {32, 32, 8}, offsets[] = {0, 32, 64};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(program[i][1], lengths[i]) << i;
        EXPECT_EQ(program[i][2], offsets[i]) << i;
        EXPECT_EQ(program[i][3], 0) << i;
    }
    EXPECT_EQ(Commands(0x82).size(), 3u);
    EXPECT_EQ(Commands(0x81).size(), 1u);
    EXPECT_EQ(Commands(0x83).size(), 1u);
    EXPECT_EQ(Commands(0x84).size(), 1u);
    // 70 bytes go out as 72: the size raised to a multiple of 4 with zeros.
    std::string padded = Bytes(70) + std::string(2, '\0');
    const auto image = Boot().Image();
    EXPECT_EQ(std::string(image.begin(), image.end()), padded);
    EXPECT_NE(dlg.StatusLog().find(L":--- IAP upgrade Success!\r\n"), std::wstring::npos);
    EXPECT_EQ(listener_.Count(UPDATER_STATUS_SUCCESS), 1u);
    EXPECT_EQ(dlg.IapProgressValue(), 100);
    EXPECT_FALSE(dlg.IapRunning());
    EXPECT_FALSE(dlg.Record(kBootDevice).hid.IsOpen());  // closed once, by the run
}

TEST_F(HalvaneIapThreads, ImagesArePaddedToWholeWordsAndOffsetsWrapAt64KiB) {
    RunOnBootloader(Bytes(1001));
    EXPECT_EQ(Boot().Image().size(), 1004u);
    EXPECT_EQ(Boot().Image()[1001], 0);
    boot_->ClearRecords();
    PowerCycle();
    RunOnBootloader(Bytes(70000));
    const auto offsets = Boot().ProgramOffsets();
    ASSERT_GT(offsets.size(), 2049u);
    EXPECT_EQ(offsets[2047], 65504);
    EXPECT_EQ(offsets[2048], 0);  // the chunk at 65536
    EXPECT_EQ(offsets[2049], 32);
    EXPECT_EQ(Boot().Image().size(), 70000u);
}

TEST_F(HalvaneIapThreads, ARefusedVerifyChunkFailsWithSixteenAndSendsNothingMore) {
    Boot().InjectFault(0x82, 2, 0x01);
    CHalvaneDlg& dlg = RunOnBootloader(Bytes(200));
    EXPECT_NE(dlg.StatusLog().find(L":--- IAP upgrade fail![Err#16]\r\n"), std::wstring::npos) << dlg.StatusLog();
    EXPECT_EQ(Commands(0x82).size(), 3u);
    EXPECT_TRUE(Commands(0x83).empty());
    EXPECT_TRUE(Commands(0x84).empty());
    EXPECT_TRUE(Boot().Image().empty());  // the old firmware stays
    EXPECT_EQ(listener_.Count(UPDATER_STATUS_FAILED), 1u);
    EXPECT_EQ(listener_.Count(UPDATER_STATUS_SUCCESS), 0u);
}

TEST_F(HalvaneIapThreads, ImageLimitsAreCheckedBeforeAnythingIsSent) {
    struct Case {
        size_t size;
        const wchar_t* line;
    } cases[] = {
        {174084, L":--- IAP upgrade fail![Err#12]\r\n"},     // takes the resource, too long to run
        {0x40001, L":--- IAP upgrade fail!Res[Err#01]\r\n"},  // not even loaded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        PowerCycle();
        std::string error;
        bus_.Unplug("Finch1_boot", error);
        CHalvaneDlg& dlg = RunOnBootloader(Bytes(c.size));
        EXPECT_NE(dlg.StatusLog().find(c.line), std::wstring::npos) << dlg.StatusLog();
        EXPECT_TRUE(BootWrites().empty());
    }
}

TEST_F(HalvaneIapThreads, ProgressTimerEndsTheFlowOnlyOnceTheRunHasEnded) {
    struct Case {
        bool automatic;
        bool fail;
        size_t successes;
        bool closed;
    } cases[] = {{false, false, 1, false}, {true, false, 2, true}, {true, true, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.automatic << c.fail);
        PowerCycle();
        std::string error;
        bus_.Unplug("Finch1_boot", error);
        SetAutomatic(c.automatic);
        const size_t before = listener_.Count(UPDATER_STATUS_SUCCESS);
        tolv::ManualClock clock;
        tolv::ScopedClock use(clock);
        if (c.fail) Boot().InjectFault(0x80, 0, 0x01);
        CHalvaneDlg& dlg = RunOnBootloader(Bytes(64));
        tolv::PumpMessages();  // the run armed the progress timer on the dialog's thread
        tolv::AdvanceTimers(clock, 200);
        EXPECT_EQ(listener_.Count(UPDATER_STATUS_SUCCESS) - before, c.successes);
        EXPECT_EQ(dlg.Result().has_value(), c.closed);
        EXPECT_EQ(dlg.Item(IDC_PROGRESS)->progressPos, 100);
        EXPECT_TRUE(dlg.IsWindowEnabled());
        EXPECT_TRUE(dlg.IsItemEnabled(IDC_UPGRADE));
        const auto received = listener_.Received();
        bool progress100 = false;
        for (const auto& [status, value] : received) progress100 |= status == UPDATER_STATUS_PROGRESS && value == 100;
        EXPECT_TRUE(progress100);
        // The last tick tells success before its value.
        if (c.successes == 2) {
            ASSERT_GE(received.size(), 2u);
            EXPECT_EQ(received[received.size() - 2].first, UPDATER_STATUS_SUCCESS);
            EXPECT_EQ(received.back(), (std::pair<uint32_t, tolv::LParam>{UPDATER_STATUS_PROGRESS, 100}));
        }
        SetAutomatic(false);
    }
}

// From the normal device: the jump request, the bootloader's arrival starts the run, and the
// device comes back with the new High-speed firmware.
TEST_F(HalvaneIapThreads, TheStageJumpsIntoTheBootloaderAndTheDeviceComesBackUpgraded) {
    WriteResource(kResIapImage, Bytes(300));
    CHalvaneDlg& dlg = Open();
    ASSERT_TRUE(dlg.ScanOnce(kFunctionalDevice));
    device_->ClearRecords();
    dlg.StartHighSpeedStage(true);
    tolv::PumpMessages();  // the request goes out after the handler
    EXPECT_TRUE(dlg.HighSpeedFlow());
    EXPECT_FALSE(dlg.IsWindowEnabled());
    const auto sets = device_->Records();
    ASSERT_FALSE(sets.empty());
    EXPECT_EQ((std::vector<uint8_t>(sets[0].bytes.begin(), sets[0].bytes.begin() + 4)),
              (std::vector<uint8_t>{0, 0x06, 0xAA, 0x55}));
    // The device leaves, its bootloader comes.
    ASSERT_TRUE(dlg.ScanOnce(kFunctionalDevice));
    EXPECT_EQ(dlg.Record(kFunctionalDevice).present.load(), 0);
    ScanUntil(dlg, kBootDevice, true);
    ASSERT_TRUE(dlg.WaitIapThread(kWaitMs));
    const std::wstring log = dlg.StatusLog();
    EXPECT_NE(log.find(L":--- succeeded in jumping to upgrade mode\r\n"), std::wstring::npos) << log;
    EXPECT_NE(log.find(L":--- IAP upgrade Success!\r\n"), std::wstring::npos) << log;
    EXPECT_EQ(Boot().Image().size(), 300u);
    // The bootloader goes, the device comes back with its new version.
    ScanUntil(dlg, kBootDevice, false);
    ScanUntil(dlg, kFunctionalDevice, true);
    EXPECT_EQ(dlg.GetItemText(IDC_HIGH_SPEED_OLD_VERSION), L"0105");
}

TEST_F(HalvaneIapThreads, AStageStartedWithTheBootloaderPresentSkipsTheJump) {
    WriteResource(kResIapImage, Bytes(40));
    CHalvaneDlg& dlg = Open();
    EnterBootloader(dlg);
    device_->ClearRecords();
    dlg.StartHighSpeedStage(true);
    ASSERT_TRUE(dlg.WaitIapThread(kWaitMs));
    EXPECT_FALSE(dlg.HighSpeedFlow());
    EXPECT_TRUE(device_->Records().empty());
    EXPECT_EQ(Boot().Image().size(), 40u);
}

}  // namespace
}  // namespace halvane::test
