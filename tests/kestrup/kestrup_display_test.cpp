// The real kestrup program under a virtual X server: its dialog is a window of its size, a
// click on Admin opens the password dialog, the right password typed into it closes that
// dialog again, and the program ends when the desktop closes it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <unistd.h>

#include "tests/kestrup/kestrup_fixture.h"
#include "tests/support/child_program.h"
#include "tests/support/virtual_display.h"

namespace kestrup::test {
namespace {

using virtual_display::FirstLine;
using virtual_display::Output;

constexpr int kStartMs = 120000;
constexpr int kEndMs = 60000;

class KestrupDisplayThreads : public KestrupFixture {};

TEST_F(KestrupDisplayThreads, ShowsItsDialogOpensThePasswordDialogAndEndsWhenClosed) {
    if (const std::string missing = virtual_display::MissingTools(); !missing.empty()) GTEST_SKIP() << missing;
    std::string display;
    std::string failures;
    const auto xvfb = virtual_display::StartVirtualServer(display, failures);
    ASSERT_TRUE(xvfb) << failures;
    ChildProgram kestrup(TOLV_KESTRUP_PROGRAM, {{"TOLV_HID", "sim"},
                                                {"TOLV_DEVSIM_SOCKET", (runtime_.Path() / "none.sock").string()},
                                                {"TOLV_RUNTIME_DIR", runtime_.Path().string()},
                                                {"TOLV_PROGRAM_DIR", program_.Path().string()},
                                                {"TOLV_CONFIG_HOME", config_.Path().string()},
                                                {"TOLV_DEBUG", "1"},
                                                {"TOLV_DISPLAY", ""},
                                                {"DISPLAY", display},
                                                {"SDL_VIDEODRIVER", "x11"}});
    ASSERT_TRUE(kestrup.WaitForOutput("display: SDL, video driver x11", kStartMs)) << kestrup.Stderr();

    // The dialog has no caption: it is found as the program's window.
    const std::string x = "DISPLAY=" + display + " ";
    const std::string id = FirstLine(Output(x + "timeout 60 xdotool search --sync --onlyvisible --pid " +
                                            std::to_string(kestrup.Pid()) + " 2>/dev/null"));
    ASSERT_FALSE(id.empty()) << kestrup.Stderr();
    const std::string info = Output(x + "xwininfo -id " + id);
    EXPECT_NE(info.find("Width: 540"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 422"), std::string::npos) << info;
    EXPECT_NE(info.find("Map State: IsViewable"), std::string::npos) << info;

    // Admin, right of Start under the log: the password dialog comes up.
    EXPECT_EQ(std::system((x + "xdotool mousemove --sync --window " + id + " 204 257 click 1").c_str()), 0);
    const std::string password =
        FirstLine(Output(x + "timeout 60 xdotool search --sync --onlyvisible --name '^Write down Admin Password$' 2>/dev/null"));
    ASSERT_FALSE(password.empty()) << kestrup.Stderr();
    EXPECT_NE(Output(x + "xwininfo -id " + password).find("Width: 320"), std::string::npos);
    // The password into its edit, then Enter: the dialog closes.
    EXPECT_EQ(std::system((x + "xdotool mousemove --sync --window " + password + " 210 28 click 1 type --delay 20 '" +
                           kTestPassword + "'").c_str()),
              0);
    EXPECT_EQ(std::system((x + "xdotool mousemove --sync --window " + password + " 158 70 click 1").c_str()), 0);
    bool closed = false;
    for (int i = 0; i < 600 && !closed; ++i) {
        closed = Output(x + "xwininfo -id " + password + " 2>&1").find("IsViewable") == std::string::npos;
        if (!closed) ::usleep(100000);
    }
    EXPECT_TRUE(closed) << "the right password closes the password dialog\n" << kestrup.Stderr();

    EXPECT_TRUE(virtual_display::RequestClose(display, std::stoul(id))) << "the close request failed";
    EXPECT_EQ(kestrup.Wait(kEndMs), 0) << kestrup.Stderr();
    EXPECT_TRUE(SanitizerClean(kestrup.Stderr())) << kestrup.Stderr();
    xvfb->Signal(SIGTERM);
    xvfb->Wait(10000);
}

}  // namespace
}  // namespace kestrup::test
