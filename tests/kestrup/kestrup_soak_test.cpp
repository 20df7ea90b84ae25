// Updates cut at a random record, by pulling the device or by killing Kestrup, each followed
// by a clean run: the device must come out of every cut on its old image and bank, still
// answering, and the clean run must leave it on the new image.
//
// TOLV_KESTRUP_SOAK_ROUNDS sets the number of cut runs (default 200; 20 under the thread
// checker, whose runs are many times slower). Half the cuts kill a real Kestrup process that
// reaches the simulator through tolv-devsim's socket, the other half unplug the device under
// the flow of this process.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>

#include "sim/devsim_server.h"
#include "tests/kestrup/kestrup_fixture.h"
#include "tests/support/child_program.h"
#include "tests/support/soak_rounds.h"

namespace kestrup::test {
namespace {

using tolv::cfu::test::ImageOf;

constexpr size_t kRecords = 300;
constexpr uint32_t kOldVersion = 0x01000010;

using KestrupSoakThreads = KestrupFixture;

TEST_F(KestrupSoakThreads, CutUpdatesLeaveTheDeviceUsableAndACleanRunUpdatesIt) {
    DeviceInfoResource("0x1209\n0x5055\n0xFF0B\n0x0104\n2\n1\n");  // hidden: Kestrup starts at once
    const std::vector<uint8_t> payload = tolv::cfu::test::Payload(kRecords, 9);
    WriteResource(PAYLOAD_RESOURCE, payload);
    const std::map<uint32_t, uint8_t> newImage = ImageOf(payload);

    tolv::sim::DevsimServer server(bus_, [](const std::string&, std::string& answer) {
        answer = "no control commands here";
        return false;
    });
    const std::string socket = (runtime_.Path() / "devsim.sock").string();
    std::string error;
    ASSERT_TRUE(server.Start(socket, error)) << error;
    const std::map<std::string, std::string> childEnv = {
        {"TOLV_HID", "sim"},
        {"TOLV_DEVSIM_SOCKET", socket},
        {"TOLV_RUNTIME_DIR", runtime_.Path().string()},
        {"TOLV_PROGRAM_DIR", program_.Path().string()},
        {"TOLV_CONFIG_HOME", config_.Path().string()},
    };

    std::mt19937 random(20261219);
    std::uniform_int_distribution<size_t> cutAt(1, kRecords - 10);
    const int rounds = SoakRounds("TOLV_KESTRUP_SOAK_ROUNDS");
    int kills = 0, unplugs = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round) {
        const bool kill = round % 2 == 0;
        const size_t at = cutAt(random);
        SCOPED_TRACE("round " + std::to_string(round) + (kill ? " killed at record " : " unplugged at record ") +
                     std::to_string(at));
        const std::string name = "cfu" + std::to_string(round);
        auto device = AddDevice(name);
        ASSERT_TRUE(device);
        tolv::sim::CfuFirmware& firmware = tolv::cfutest::Firmware(*device);
        std::atomic<pid_t> child{-1};
        std::atomic<bool> cut{false};
        firmware.SetContentObserver([&](size_t reports) {
            if (reports != at || cut.exchange(true)) return;
            if (kill) {
                if (const pid_t pid = child.load(); pid > 0) ::kill(pid, SIGKILL);
            } else {
                std::string e;
                bus_.Unplug(name, e);
            }
        });

        if (kill) {
            // The shell only keeps the child's log lines out of the test's output.
            ChildProgram kestrup("/bin/sh", childEnv, {"-c", "exec \"$0\" >/dev/null", TOLV_KESTRUP_PROGRAM});
            child.store(kestrup.Pid());
            const int status = kestrup.Wait(60000);
            ASSERT_EQ(status, 128 + SIGKILL) << "Kestrup was not cut: " << kestrup.Stderr();
            ++kills;
        } else {
            StatusListener listener;
            auto dialog = PreparedDialog();
            dialog->RunUpdateFlow();
            const auto& heard = listener.Heard();
            ASSERT_FALSE(heard.empty());
            EXPECT_EQ(heard.back().first, UPDATER_STATUS_FINISHED);
            EXPECT_EQ(std::count(heard.begin(), heard.end(), std::pair<uint32_t, int64_t>{UPDATER_STATUS_SUCCESS, 0}), 0);
            EXPECT_NE(dialog->GetItemText(IDC_LOG).find(L"Update fail, rst "), std::wstring::npos);
            ASSERT_TRUE(bus_.Plug(name, error)) << error;
            ++unplugs;
        }
        ASSERT_TRUE(cut.load()) << "the update never reached the cut";
        firmware.SetContentObserver({});
        // Old image, old bank, nothing waiting to swap in.
        ASSERT_EQ(firmware.Components().size(), 1u);
        EXPECT_EQ(firmware.Components()[0].version, kOldVersion);
        EXPECT_EQ(firmware.Components()[0].bank, 0);
        EXPECT_TRUE(firmware.ActiveImage().empty());
        EXPECT_FALSE(firmware.SwapPending());

        // The clean run: the device answers and takes the whole image.
        StatusListener listener;
        auto dialog = PreparedDialog();
        dialog->RunUpdateFlow();
        const auto& heard = listener.Heard();
        ASSERT_GE(heard.size(), 2u);
        EXPECT_EQ(heard[heard.size() - 2], (std::pair<uint32_t, int64_t>{UPDATER_STATUS_SUCCESS, 0}))
            << tolv::WideToUtf8(dialog->GetItemText(IDC_LOG));
        EXPECT_EQ(firmware.Components()[0].version, 0x02000000u);
        EXPECT_EQ(firmware.Components()[0].bank, 1);
        EXPECT_EQ(firmware.ActiveImage(), newImage);
        ASSERT_TRUE(bus_.Unplug(name, error)) << error;
        if (HasFatalFailure()) return;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "soak: " << rounds << " cut runs (" << kills << " killed, " << unplugs
              << " unplugged), each followed by a clean run, in " << seconds << " s\n";
    RecordProperty("rounds", rounds);
}

// A stop asked for by a signal closes the dialog; the update under way still ends whole, and
// the program ends without the finished wait, leaving no folder behind.
TEST_F(KestrupSoakThreads, TermSignalLetsTheUpdateEndAndClosesAtOnce) {
    DeviceInfoResource("0x1209\n0x5055\n0xFF0B\n0x0104\n2\n1\n");
    const std::vector<uint8_t> payload = tolv::cfu::test::Payload(kRecords, 9);
    WriteResource(PAYLOAD_RESOURCE, payload);
    tolv::sim::DevsimServer server(bus_, [](const std::string&, std::string&) { return false; });
    const std::string socket = (runtime_.Path() / "devsim.sock").string();
    std::string error;
    ASSERT_TRUE(server.Start(socket, error)) << error;
    auto device = AddDevice();
    tolv::sim::CfuFirmware& firmware = tolv::cfutest::Firmware(*device);
    std::atomic<pid_t> child{-1};
    std::atomic<std::chrono::steady_clock::time_point> signalled{};
    firmware.SetContentObserver([&](size_t reports) {
        if (reports != kRecords / 2) return;
        signalled = std::chrono::steady_clock::now();
        ::kill(child.load(), SIGTERM);
    });
    ChildProgram kestrup("/bin/sh",
                         {{"TOLV_HID", "sim"},
                          {"TOLV_DEVSIM_SOCKET", socket},
                          {"TOLV_RUNTIME_DIR", runtime_.Path().string()},
                          {"TOLV_PROGRAM_DIR", program_.Path().string()},
                          {"TOLV_CONFIG_HOME", config_.Path().string()}},
                         {"-c", "exec \"$0\" >/dev/null", TOLV_KESTRUP_PROGRAM});
    child.store(kestrup.Pid());
    // Without the signal the run would take its 12 s of waits.
    EXPECT_EQ(kestrup.Wait(60000), 0) << kestrup.Stderr();
    EXPECT_LT(std::chrono::steady_clock::now() - signalled.load(), std::chrono::seconds(10));
    firmware.SetContentObserver({});
    EXPECT_EQ(firmware.ContentReports(), kRecords);
    EXPECT_EQ(firmware.ActiveImage(), ImageOf(payload));
    EXPECT_EQ(firmware.Components()[0].version, 0x02000000u);
    for (const auto& entry : std::filesystem::directory_iterator(runtime_.Path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(name.rfind("kestrup-", 0) == 0 && name.size() > 8 && std::isdigit(static_cast<unsigned char>(name[8])))
            << "the run's folder is gone: " << name;
    }
}

}  // namespace
}  // namespace kestrup::test
