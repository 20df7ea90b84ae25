// The real corvun program: started without a display it runs headless and ends on request;
// under a virtual X server it shows its window, takes a click and ends when closed. Either way
// it must end with 0 and without a sanitizer report.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/child_program.h"
#include "tests/support/scoped_env.h"
#include "tests/support/virtual_display.h"

namespace {

using virtual_display::Output;
using virtual_display::StartVirtualServer;

// Generous bounds: each wait returns as soon as its event comes, and start-up under a sanitizer on a
// machine running many tests at once can take many times its idle duration.
constexpr int kStartMs = 120000;
constexpr int kEndMs = 60000;

class CorvunProgramThreads : public ::testing::Test {
protected:
    std::map<std::string, std::string> Env() const {
        return {{"TOLV_RUNTIME_DIR", runtime_.Path().string()},
                {"TOLV_DATA_HOME", data_.Path().string()},
                {"TOLV_CONFIG_HOME", config_.Path().string()},
                {"TOLV_DEBUG", "1"},
                {"TOLV_DISPLAY", ""},
                {"DISPLAY", ""},
                {"WAYLAND_DISPLAY", ""}};
    }
    ScopedEnvFolder runtime_{"TOLV_TEST_RUNTIME"};
    ScopedEnvFolder data_{"TOLV_TEST_DATA"};
    ScopedEnvFolder config_{"TOLV_TEST_CONFIG"};
};

TEST_F(CorvunProgramThreads, HeadlessWithoutDisplayRunsAndEndsOnRequest) {
    ChildProgram corvun(TOLV_CORVUN, Env());
    // Its loop runs once it names its display.
    ASSERT_TRUE(corvun.WaitForOutput("display: headless", kStartMs)) << corvun.Stderr();
    corvun.Signal(SIGTERM);
    EXPECT_EQ(corvun.Wait(kEndMs), 0) << corvun.Stderr();
    EXPECT_TRUE(SanitizerClean(corvun.Stderr())) << corvun.Stderr();
    EXPECT_TRUE(std::filesystem::exists(data_.Path() / "Tolv" / "AudioFile.json"));
}

TEST_F(CorvunProgramThreads, UnderVirtualXServerShowsItsWindowTakesAClickAndEndsWhenClosed) {
    if (const std::string missing = virtual_display::MissingTools(); !missing.empty()) GTEST_SKIP() << missing;
    std::string display;
    std::string failures;
    const std::unique_ptr<ChildProgram> xvfb = StartVirtualServer(display, failures);
    ASSERT_TRUE(xvfb) << failures;

    auto env = Env();
    env["DISPLAY"] = display;
    env["SDL_VIDEODRIVER"] = "x11";
    ChildProgram corvun(TOLV_CORVUN, env);
    ASSERT_TRUE(corvun.WaitForOutput("display: SDL, video driver x11", kStartMs)) << corvun.Stderr();

    const std::string x = "DISPLAY=" + display + " ";
    const std::string found = Output(x + "timeout 60 xdotool search --sync --onlyvisible --name '^Tolv$' 2>/dev/null");
    ASSERT_FALSE(found.empty()) << corvun.Stderr();
    const std::string id = found.substr(0, found.find('\n'));
    const std::string info = Output(x + "xwininfo -id " + id);
    EXPECT_NE(info.find("Width: 1200"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 768"), std::string::npos) << info;
    EXPECT_NE(info.find("Map State: IsViewable"), std::string::npos) << info;
    EXPECT_NE(info.find("\"Tolv\""), std::string::npos) << info;

    // A click in the page area, then the window still answers the server.
    EXPECT_EQ(std::system((x + "xdotool mousemove --sync --window " + id + " 600 400 click 1").c_str()), 0);
    EXPECT_NE(Output(x + "xwininfo -id " + id).find("IsViewable"), std::string::npos) << Output(x + "xwininfo -root -tree");

    EXPECT_TRUE(virtual_display::RequestClose(display, std::stoul(id))) << "the close request failed";
    EXPECT_EQ(corvun.Wait(kEndMs), 0) << corvun.Stderr();
    EXPECT_TRUE(SanitizerClean(corvun.Stderr())) << corvun.Stderr();
    xvfb->Signal(SIGTERM);
    xvfb->Wait(10000);
}

}  // namespace
