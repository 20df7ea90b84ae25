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

// Last: its macros (None, Status, ...) would clash with the test framework's names.
#include <X11/Xlib.h>

namespace {

// Generous bounds: each wait returns as soon as its event comes, and start-up under a sanitizer on a
// machine running many tests at once can take many times its idle duration.
constexpr int kStartMs = 120000;
constexpr int kEndMs = 60000;

bool HasProgram(const char* name) {
    const std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

std::string Output(const std::string& cmd) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> p(::popen(cmd.c_str(), "r"), ::pclose);
    if (!p) return out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p.get())) out += buf;
    return out;
}

bool CleanEnd(const std::string& stderrText) {
    return stderrText.find("Sanitizer") == std::string::npos && stderrText.find("runtime error") == std::string::npos;
}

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
    EXPECT_TRUE(CleanEnd(corvun.Stderr())) << corvun.Stderr();
    EXPECT_TRUE(std::filesystem::exists(data_.Path() / "Tolv" / "AudioFile.json"));
}

int g_xErrors = 0;
int CountXError(Display*, XErrorEvent*) { return ++g_xErrors, 0; }

// Sends the window the desktop's close request, as a window manager's close button does.
void RequestClose(const std::string& display, unsigned long window) {
    // An error is the test's to report, not a reason for Xlib to end the test program.
    XSetErrorHandler(&CountXError);
    g_xErrors = 0;
    Display* d = XOpenDisplay(display.c_str());
    ASSERT_NE(d, nullptr);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, window, False, NoEventMask, &ev);
    XSync(d, False);
    XCloseDisplay(d);
    EXPECT_EQ(g_xErrors, 0) << "the close request failed";
}

// Starts Xvfb on a display it picks itself; it writes the number once it accepts clients. A
// server started at the same moment by another test run can take the display between this
// one's lock and its socket, and then this one gives up at once: that is tried again.
std::unique_ptr<ChildProgram> StartVirtualServer(std::string& display, std::string& failures) {
    const std::string found = Output("command -v Xvfb");
    const std::string server = found.substr(0, found.find('\n'));
    const std::regex number("(^|\\n)([0-9]+)\\n");
    for (int attempt = 1; attempt <= 3; ++attempt) {
        auto xvfb = std::make_unique<ChildProgram>(
            server, std::map<std::string, std::string>{},
            std::vector<std::string>{"-displayfd", "2", "-noreset", "-nolisten", "tcp", "-screen", "0", "1600x1000x24"});
        std::smatch m;
        std::string err;
        const bool named = xvfb->WaitForOutputWhere(
            [&](const std::string& text) { return err = text, std::regex_search(err, m, number); }, 30000);
        if (named) {
            display = ":" + m[2].str();
            return xvfb;
        }
        failures += "attempt " + std::to_string(attempt) + ":\n" + xvfb->Stderr() + "\n";
    }
    return nullptr;
}

TEST_F(CorvunProgramThreads, UnderVirtualXServerShowsItsWindowTakesAClickAndEndsWhenClosed) {
    for (const char* tool : {"Xvfb", "xdotool", "xwininfo"}) {
        if (!HasProgram(tool)) GTEST_SKIP() << tool << " is not installed (Debian packages xvfb, xdotool, x11-utils)";
    }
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

    RequestClose(display, std::stoul(id));
    EXPECT_EQ(corvun.Wait(kEndMs), 0) << corvun.Stderr();
    EXPECT_TRUE(CleanEnd(corvun.Stderr())) << corvun.Stderr();
    xvfb->Signal(SIGTERM);
    xvfb->Wait(10000);
}

}  // namespace
