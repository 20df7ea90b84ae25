// The real halvane program against the simulated device, served from this process the way
// tolv-devsim serves it: in automatic mode it finds the device, upgrades its radio chip, makes
// it jump into its bootloader, upgrades the High-speed chip and closes itself; its status
// broadcasts reach this process, another program of the user; a second start finds the running
// one and ends.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>

#include "app/updater_messages.h"
#include "platform/winmsg/process_link.h"
#include "sim/devsim_server.h"
#include "tests/support/child_program.h"
#include "tests/upgrade_package/halvane_fixture.h"

namespace halvane::test {
namespace {

class HalvaneProgramThreads : public HalvaneFixture {};

TEST_F(HalvaneProgramThreads, UpgradesBothChipsAndBroadcastsItsProgressAndSuccessToOtherPrograms) {
    SetAutomatic(true);
    ScopedEnvFolder runtime("TOLV_RUNTIME_DIR");
    tolv::ProcessLink link;
    ASSERT_TRUE(link.Listening()) << link.Error();
    tolv::sim::DevsimServer server(bus_, [](const std::string&, std::string& answer) {
        answer = "not here";
        return false;
    });
    const std::string socket = (runtime.Path() / "devsim.sock").string();
    std::string error;
    ASSERT_TRUE(server.Start(socket, error)) << error;
    const std::map<std::string, std::string> env = {
        {"TOLV_HID", "sim"},          {"TOLV_DEVSIM_SOCKET", socket},
        {"TOLV_RUNTIME_DIR", runtime.Path().string()}, {"TOLV_PROGRAM_DIR", program_.Path().string()},
        {"TOLV_DISPLAY", "headless"}, {"TOLV_DEBUG", "1"}};
    ChildProgram halvane(TOLV_HALVANE, env);
    auto waitFor = [&](auto done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (!done() && std::chrono::steady_clock::now() < deadline) tolv::WaitMessage(1000);
        return done();
    };

    // Its first broadcast: the window is up. A second start finds it and ends.
    ASSERT_TRUE(waitFor([&] { return listener_.Count(UPDATER_STATUS_PROGRESS) > 0; })) << halvane.Stderr();
    ChildProgram second(TOLV_HALVANE, env);
    EXPECT_EQ(second.Wait(60000), 0) << second.Stderr();
    EXPECT_NE(second.Stderr().find("The program is running. Please check the navigation bar!"), std::string::npos)
        << second.Stderr();

    // The radio chip, the device's new start, the jump, the bootloader's run: success, and
    // the program closes itself.
    // The progress timer's last tick tells SUCCESS, closes the program and then tells its
    // value, 100.
    auto endedWithSuccessThen100 = [&] {
        const auto received = listener_.Received();
        return received.size() >= 2 && received[received.size() - 2].first == UPDATER_STATUS_SUCCESS &&
               received.back() == std::pair<uint32_t, tolv::LParam>{UPDATER_STATUS_PROGRESS, 100};
    };
    ASSERT_TRUE(waitFor([&] { return listener_.Count(UPDATER_STATUS_SUCCESS) >= 2 && endedWithSuccessThen100(); }))
        << halvane.Stderr();
    EXPECT_EQ(halvane.Wait(60000), 0) << halvane.Stderr();
    EXPECT_TRUE(SanitizerClean(halvane.Stderr())) << halvane.Stderr();

    // One progress broadcast per radio block of the package's image (6100 bytes and the zero
    // byte), then the bootloader's values up to 100; nothing failed.
    const uint64_t n = 6101;
    const size_t blocks = static_cast<size_t>(RadioBlockCount(n));
    std::vector<tolv::LParam> progress;
    for (const auto& [status, value] : listener_.Received()) {
        EXPECT_NE(status, UPDATER_STATUS_FAILED);
        if (status == UPDATER_STATUS_PROGRESS) progress.push_back(value);
    }
    ASSERT_GT(progress.size(), blocks);
    for (size_t k = 0; k < blocks; ++k) EXPECT_EQ(progress[k], RadioProgress(k, n)) << k;
    for (size_t k = blocks; k < progress.size(); ++k) EXPECT_GE(progress[k], 50) << k;
    EXPECT_EQ(progress.back(), 100);

    // The device runs both new images.
    EXPECT_EQ(Radio().Version(), 0x0120);
    const std::string radioImage = ReadResource(kResRadioImage);
    const std::vector<uint8_t> radio = Radio().Image();
    ASSERT_EQ(radio.size(), blocks * 64);
    EXPECT_EQ(std::string(radio.begin(), radio.begin() + static_cast<ptrdiff_t>(radioImage.size())), radioImage);
    const std::string iapImage = ReadResource(kResIapImage);
    const std::vector<uint8_t> boot = Boot().Image();
    EXPECT_EQ(std::string(boot.begin(), boot.end()), iapImage);
    // The device starts its new firmware as the bus is next listed; the program may have closed
    // before it listed again, so this process lists until the device is back.
    for (int call = 0; call < 8 && !device_->Plugged(); ++call) {
        std::vector<std::string> paths;
        std::string listError;
        bus_.Enumerate(paths, listError);
    }
    EXPECT_EQ(device_->Version(), 0x0105);
}

}  // namespace
}  // namespace halvane::test
