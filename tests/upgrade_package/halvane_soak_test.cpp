// Whole upgrades cut at a random report, by pulling the device or by killing Halvane, each
// followed by a clean run: the device must come out of every cut answering, on its old
// firmware or in its bootloader, and the clean run must leave both chips on the new firmware.
//
// TOLV_HALVANE_SOAK_ROUNDS sets the number of cut runs (default 200; 20 under the thread
// checker, whose runs are many times slower). One cut in ten kills a real Halvane process that
// reaches the simulator through tolv-devsim's socket, its radio-chip waits skipped; the others
// unplug the device under the flow of this process. Half the cuts fall in the radio-chip
// stage, half in the bootloader's.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>

#include "platform/base/text.h"
#include "sim/devsim_server.h"
#include "tests/support/child_program.h"
#include "tests/support/soak_rounds.h"
#include "tests/upgrade_package/halvane_fixture.h"

namespace halvane::test {
namespace {

constexpr int kKillEvery = 10;
constexpr uint32_t kWaitMs = 60000;

class HalvaneSoakThreads : public HalvaneFixture {
protected:
    // A new device of the file's kind, on its old firmware, under names and serials of the round.
    void AddRoundDevice(int round) {
        std::ifstream in(std::filesystem::path(TOLV_SOURCE_DIR) / "sim/devices/halvane.json");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        name_ = "Finch1-" + std::to_string(round);
        for (size_t at = text.find("Finch1"); at != std::string::npos; at = text.find("Finch1", at + name_.size())) {
            text.replace(at, 6, name_);
        }
        // Each device's paths carry its serial: the round's own.
        for (const std::string serial : {"TV09W", "TV09B"}) {
            text.replace(text.find(serial), serial.size(), serial + std::to_string(round));
        }
        std::vector<tolv::sim::DeviceEntry> entries;
        std::string error;
        ASSERT_TRUE(tolv::sim::ParseDeviceFile(text, entries, error)) << error;
        ASSERT_TRUE(tolv::sim::AddDevices(bus_, models_, std::move(entries), error)) << error;
        dev_ = bus_.Find(name_);
        bootDev_ = bus_.Find(name_ + "_boot");
        ASSERT_TRUE(dev_ && bootDev_);
    }
    tolv::sim::TwoChipRadioFirmware& RoundRadio() {
        return *static_cast<tolv::sim::TwoChipRadioFirmware*>(dev_->Model(kFunctionalInterface));
    }
    tolv::sim::TwoChipBootloaderFirmware& RoundBoot() {
        return *static_cast<tolv::sim::TwoChipBootloaderFirmware*>(bootDev_->Model(0));
    }
    // Watcher passes and the stages' threads until `done` holds or nothing changes any more.
    template <typename Done>
    void Drive(CHalvaneDlg& dlg, Done done) {
        for (int pass = 0; pass < 60 && !done(); ++pass) {
            dlg.ScanOnce(kFunctionalDevice);
            dlg.ScanOnce(kBootDevice);
            tolv::PumpMessages();
            ASSERT_TRUE(dlg.WaitRadioChipThread(kWaitMs));
            ASSERT_TRUE(dlg.WaitIapThread(kWaitMs));
            tolv::PumpMessages();
        }
    }
    bool Idle(CHalvaneDlg& dlg) { return !dlg.RadioChipRunning() && !dlg.IapRunning(); }
    bool Upgraded() {
        const std::vector<uint8_t> radio = RoundRadio().Image();
        const std::vector<uint8_t> boot = RoundBoot().Image();
        return dev_->Plugged() && !bootDev_->Plugged() && RoundRadio().Version() == 0x0120 &&
               dev_->Version() == 0x0105 && radio.size() >= radioImage_.size() &&
               std::string(radio.begin(), radio.begin() + static_cast<ptrdiff_t>(radioImage_.size())) == radioImage_ &&
               std::string(boot.begin(), boot.end()) == iapImage_;
    }

    std::string name_;
    std::shared_ptr<tolv::sim::SimDevice> dev_, bootDev_;
    std::string radioImage_, iapImage_;
    // The radio chip's time, stepped between a cut and the clean run.
    tolv::ManualClock clock_;
};

TEST_F(HalvaneSoakThreads, CutUpgradesLeaveTheDeviceUsableAndACleanRunUpgradesIt) {
    radioImage_ = ReadResource(kResRadioImage);
    iapImage_ = ReadResource(kResIapImage);
    std::string error;
    ASSERT_TRUE(bus_.Unplug("Finch1", error)) << error;

    ScopedEnvFolder runtime("TOLV_RUNTIME_DIR");
    tolv::sim::DevsimServer server(bus_, [](const std::string&, std::string& answer) {
        answer = "no control commands here";
        return false;
    });
    const std::string socket = (runtime.Path() / "devsim.sock").string();
    ASSERT_TRUE(server.Start(socket, error)) << error;
    const std::map<std::string, std::string> childEnv = {
        {"TOLV_HID", "sim"},
        {"TOLV_DEVSIM_SOCKET", socket},
        {"TOLV_RUNTIME_DIR", runtime.Path().string()},
        {"TOLV_PROGRAM_DIR", program_.Path().string()},
        {"TOLV_DISPLAY", "headless"},
        {"TOLV_HALVANE_SKIP_WAITS", "1"},
    };

    // The reports of a whole flow: the radio chip's query, five commands, 96 blocks, checksum,
    // finish, the query after its new start and the jump; the bootloader's erase, 640 program
    // and 640 verify chunks, end and final.
    const size_t radioReports = 5 + (radioImage_.size() + 1 + 63) / 64 + 4;
    const size_t bootReports = 3 + 2 * ((iapImage_.size() + 31) / 32);
    std::mt19937 random(20261219);
    const int rounds = SoakRounds("TOLV_HALVANE_SOAK_ROUNDS");
    int kills = 0, unplugs = 0, inRadio = 0, inBoot = 0, leftInBoot = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round) {
        const bool kill = round % kKillEvery == 0;
        const bool radioStage = random() % 2 == 0;
        const size_t at = std::uniform_int_distribution<size_t>(1, radioStage ? radioReports : bootReports)(random);
        SCOPED_TRACE("round " + std::to_string(round) + (kill ? " killed at " : " unplugged at ") +
                     (radioStage ? "radio report " : "bootloader report ") + std::to_string(at));
        AddRoundDevice(round);
        if (HasFatalFailure()) return;
        std::atomic<pid_t> child{-1};
        std::atomic<bool> cut{false};
        auto cutter = [&](const std::string& half) {
            return [&, half](size_t reports) {
                if (reports != at || cut.exchange(true)) return;
                if (kill) {
                    if (const pid_t pid = child.load(); pid > 0) ::kill(pid, SIGKILL);
                } else {
                    std::string e;
                    bus_.Unplug(half, e);
                }
            };
        };
        dev_->UseManualClock(&clock_);
        if (radioStage) RoundRadio().SetReportObserver(cutter(name_));
        else RoundBoot().SetReportObserver(cutter(name_ + "_boot"));

        std::string cutHalf;
        if (kill) {
            SetAutomatic(true);
            // The shell only keeps the child's log lines out of the test's output.
            ChildProgram halvane("/bin/sh", childEnv, {"-c", "exec \"$0\" >/dev/null", TOLV_HALVANE});
            child.store(halvane.Pid());
            ASSERT_EQ(halvane.Wait(120000), 128 + SIGKILL) << "Halvane was not cut: " << halvane.Stderr();
            ++kills;
        } else {
            SetAutomatic(false);
            CHalvaneDlg& dlg = Open();
            Drive(dlg, [&] { return dlg.Record(kFunctionalDevice).present.load() != 0; });
            dlg.OnBnClickedUpgrade();
            Drive(dlg, [&] { return cut.load() && Idle(dlg); });
            dialog_.reset();
            ++unplugs;
        }
        if (HasFatalFailure()) return;
        ASSERT_TRUE(cut.load()) << "the upgrade never reached the cut";
        RoundRadio().SetReportObserver({});
        RoundBoot().SetReportObserver({});
        (radioStage ? inRadio : inBoot)++;
        // The clean run comes a while later: a radio chip whose host went away mid-transfer
        // has given the transfer up by then.
        clock_.Advance(tolv::sim::RADIO_RECEIVE_LAPSE_MS + 1);
        // The device finishes what it was doing; one that lost its power starts again in the
        // half it was in.
        Settle();
        if (!dev_->Plugged() && !bootDev_->Plugged()) {
            ASSERT_TRUE(bus_.Plug(radioStage ? name_ : name_ + "_boot", error)) << error;
        }
        Settle();
        ASSERT_NE(dev_->Plugged(), bootDev_->Plugged()) << "the device is in one mode, normal or bootloader";
        if (dev_->Plugged()) {
            // A radio chip whose new image did not verify whole runs its old one.
            if (RoundRadio().Version() == 0x0117) {
                EXPECT_TRUE(RoundRadio().Image().empty());
            }
            if (dev_->Version() == 0x0100) {
                EXPECT_TRUE(RoundBoot().Image().empty());
            }
        } else {
            // Only a radio chip on its new firmware is asked to jump.
            EXPECT_EQ(RoundRadio().Version(), 0x0120);
            EXPECT_FALSE(radioStage && at < radioReports - 1);
            ++leftInBoot;
        }

        // The clean run: whatever mode the device is in, Upgrade brings both chips to the new
        // firmware.
        SetAutomatic(false);
        CHalvaneDlg& dlg = Open();
        Drive(dlg, [&] {
            return dlg.Record(kFunctionalDevice).present.load() != 0 || dlg.Record(kBootDevice).present.load() != 0;
        });
        dlg.OnBnClickedUpgrade();
        Drive(dlg, [&] { return Idle(dlg) && !dlg.HighSpeedPending() && Upgraded(); });
        EXPECT_TRUE(Upgraded()) << "radio " << std::hex << RoundRadio().Version() << ", High-speed " << dev_->Version()
                                << (bootDev_->Plugged() ? ", in its bootloader" : "") << ", bootloader image of "
                                << std::dec << RoundBoot().Image().size() << " bytes\n"
                                << tolv::WideToUtf8(dlg.StatusLog());
        dialog_.reset();
        ASSERT_TRUE(bus_.Unplug(dev_->Plugged() ? name_ : name_ + "_boot", error)) << error;
        if (HasFatalFailure()) return;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "soak: " << rounds << " cut runs (" << kills << " killed, " << unplugs << " unplugged; " << inRadio
              << " in the radio-chip stage, " << inBoot << " in the bootloader's, " << leftInBoot
              << " left the device in its bootloader), each followed by a clean run, in " << seconds << " s\n";
    RecordProperty("rounds", rounds);
}

}  // namespace
}  // namespace halvane::test
