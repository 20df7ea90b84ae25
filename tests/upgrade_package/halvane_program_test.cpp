// The real halvane program against the simulated device, served from this process the way
// tolv-devsim serves it: it finds the device, upgrades its radio chip in automatic mode and
// its status broadcasts reach this process, another program of the user; a second start finds
// the running one and ends.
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

bool CleanEnd(const std::string& stderrText) {
    return stderrText.find("Sanitizer") == std::string::npos && stderrText.find("runtime error") == std::string::npos;
}

class HalvaneProgramThreads : public HalvaneFixture {};

TEST_F(HalvaneProgramThreads, UpgradesTheRadioChipAndBroadcastsItsProgressToOtherPrograms) {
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

    // One progress broadcast per block of the package's image (6100 bytes and the zero byte).
    const uint64_t n = 6101;
    const size_t blocks = static_cast<size_t>(RadioBlockCount(n));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (listener_.Count(UPDATER_STATUS_PROGRESS) < blocks && std::chrono::steady_clock::now() < deadline) {
        tolv::WaitMessage(1000);
    }
    std::vector<tolv::LParam> progress;
    for (const auto& [status, value] : listener_.Received()) {
        EXPECT_EQ(status, UPDATER_STATUS_PROGRESS);
        progress.push_back(value);
    }
    ASSERT_EQ(progress.size(), blocks) << halvane.Stderr();
    for (size_t k = 0; k < blocks; ++k) EXPECT_EQ(progress[k], RadioProgress(k, n)) << k;
    ASSERT_TRUE(halvane.WaitForOutput("54LXX Upgrade successful", 60000)) << halvane.Stderr();
    EXPECT_EQ(Radio().Version(), 0x0120);
    const std::string image = ReadResource(kResRadioImage);
    const std::vector<uint8_t> running = Radio().Image();
    ASSERT_EQ(running.size(), blocks * 64);
    EXPECT_EQ(std::string(running.begin(), running.begin() + static_cast<ptrdiff_t>(image.size())), image);

    // A second start finds the first one's window and ends.
    ChildProgram second(TOLV_HALVANE, env);
    EXPECT_EQ(second.Wait(60000), 0) << second.Stderr();
    EXPECT_NE(second.Stderr().find("The program is running. Please check the navigation bar!"), std::string::npos)
        << second.Stderr();

    // Nothing runs any more, so a close request ends it.
    halvane.Signal(SIGTERM);
    EXPECT_EQ(halvane.Wait(60000), 0) << halvane.Stderr();
    EXPECT_TRUE(CleanEnd(halvane.Stderr())) << halvane.Stderr();
}

}  // namespace
}  // namespace halvane::test
