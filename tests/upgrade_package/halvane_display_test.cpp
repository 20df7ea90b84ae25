// The real halvane program under a virtual X server: its dialog is a window of its size and
// caption, a click on its Upgrade button runs the upgrade (which finds no device here and says
// so in its log), and it ends when the desktop closes it.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "sim/devsim_server.h"
#include "tests/support/child_program.h"
#include "tests/upgrade_package/halvane_fixture.h"
#include "tests/support/virtual_display.h"

namespace halvane::test {
namespace {

using virtual_display::FirstLine;
using virtual_display::Output;

constexpr int kStartMs = 120000;
constexpr int kEndMs = 60000;

class HalvaneDisplayThreads : public HalvaneFixture {};

TEST_F(HalvaneDisplayThreads, ShowsItsDialogTakesAClickOnUpgradeAndEndsWhenClosed) {
    if (const std::string missing = virtual_display::MissingTools(); !missing.empty()) GTEST_SKIP() << missing;
    std::string display;
    std::string failures;
    const auto xvfb = virtual_display::StartVirtualServer(display, failures);
    ASSERT_TRUE(xvfb) << failures;
    // A bus without the device: the watchers find nothing and the upgrade ends at once.
    std::string error;
    ASSERT_TRUE(bus_.Unplug("Finch1", error)) << error;
    ScopedEnvFolder runtime("TOLV_TEST_HALVANE_RUNTIME");
    tolv::sim::DevsimServer server(bus_, [](const std::string&, std::string&) { return false; });
    const std::string socket = (runtime.Path() / "devsim.sock").string();
    ASSERT_TRUE(server.Start(socket, error)) << error;
    ChildProgram halvane(TOLV_HALVANE, {{"TOLV_HID", "sim"},
                                        {"TOLV_DEVSIM_SOCKET", socket},
                                        {"TOLV_RUNTIME_DIR", runtime.Path().string()},
                                        {"TOLV_PROGRAM_DIR", program_.Path().string()},
                                        {"TOLV_HALVANE_SKIP_WAITS", "1"},
                                        {"TOLV_DEBUG", "1"},
                                        {"TOLV_DISPLAY", ""},
                                        {"DISPLAY", display},
                                        {"SDL_VIDEODRIVER", "x11"}});
    ASSERT_TRUE(halvane.WaitForOutput("display: SDL, video driver x11", kStartMs)) << halvane.Stderr();

    const std::string x = "DISPLAY=" + display + " ";
    const std::string id = FirstLine(Output(x + "timeout 60 xdotool search --sync --onlyvisible --name '^Halvane$' 2>/dev/null"));
    ASSERT_FALSE(id.empty()) << halvane.Stderr();
    const std::string info = Output(x + "xwininfo -id " + id);
    EXPECT_NE(info.find("Width: 560"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 470"), std::string::npos) << info;
    EXPECT_NE(info.find("Map State: IsViewable"), std::string::npos) << info;
    EXPECT_NE(info.find("\"Halvane\""), std::string::npos) << info;

    // The Upgrade button, at the top left under the two version boxes.
    EXPECT_EQ(std::system((x + "xdotool mousemove --sync --window " + id + " 70 178 click 1").c_str()), 0);
    EXPECT_TRUE(halvane.WaitForOutput("Halvane: 54lXX Start upgrading", kStartMs)) << halvane.Stderr();

    EXPECT_TRUE(virtual_display::RequestClose(display, std::stoul(id))) << "the close request failed";
    EXPECT_EQ(halvane.Wait(kEndMs), 0) << halvane.Stderr();
    EXPECT_TRUE(SanitizerClean(halvane.Stderr())) << halvane.Stderr();
    xvfb->Signal(SIGTERM);
    xvfb->Wait(10000);
}

}  // namespace
}  // namespace halvane::test
