// The real halvane program under a virtual X server: its dialog is a window of its size and
// caption, a click on its Upgrade button runs the upgrade (which finds no device here and says
// so in its log), and it ends when the desktop closes it.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <sstream>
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

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The first window id of xdotool's list that is not the dialog's own.
std::string OtherWindow(const std::string& ids, const std::string& dialog) {
    std::istringstream lines(ids);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line != dialog) return line;
    }
    return {};
}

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
    ASSERT_TRUE(halvane.WaitForOutput("54LXX Upgrade failed", kStartMs)) << halvane.Stderr();

    // The upgrade thread logs its failure just before it lets the dialog close; a close that
    // still comes in between is refused with a box the user dismisses, and then asked again.
    const std::string refused = "Message box: Programming in progress";
    bool ended = false;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEndMs);
    while (!ended && std::chrono::steady_clock::now() < giveUp) {
        const size_t boxes = Count(halvane.Stderr(), refused);
        ASSERT_TRUE(virtual_display::RequestClose(display, std::stoul(id))) << "the close request failed";
        ended = !halvane.WaitForOutputWhere([&](const std::string& err) { return Count(err, refused) > boxes; },
                                            kEndMs);
        if (ended) break;
        // The box has the dialog's caption: it is the second window of that name once mapped.
        const std::string box = OtherWindow(
            Output(x + "timeout 60 sh -c 'until [ $(xdotool search --onlyvisible --name \"^Halvane$\" | wc -l) -ge 2 ]; "
                       "do sleep 0.1; done; xdotool search --onlyvisible --name \"^Halvane$\"' 2>/dev/null"),
            id);
        ASSERT_FALSE(box.empty()) << halvane.Stderr();
        ASSERT_TRUE(virtual_display::RequestClose(display, std::stoul(box))) << "closing the box failed";
    }
    EXPECT_EQ(halvane.Wait(kEndMs), 0) << halvane.Stderr();
    EXPECT_TRUE(SanitizerClean(halvane.Stderr())) << halvane.Stderr();
    xvfb->Signal(SIGTERM);
    xvfb->Wait(10000);
}

}  // namespace
}  // namespace halvane::test
