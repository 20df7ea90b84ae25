#pragma once
// A virtual X server for the tests of the programs' real windows: started on a display it picks
// itself, the tools that find and click windows on it, and the desktop's close request. Include
// it last: Xlib's macros (None, Status, ...) would clash with other headers' names.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/child_program.h"

#include <X11/Xlib.h>

namespace virtual_display {

inline bool HasProgram(const char* name) {
    const std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Why a test of a real window cannot run here; empty when it can.
inline std::string MissingTools() {
    for (const char* tool : {"Xvfb", "xdotool", "xwininfo"}) {
        if (!HasProgram(tool)) return std::string(tool) + " is not installed (Debian packages xvfb, xdotool, x11-utils)";
    }
    return {};
}

inline std::string Output(const std::string& cmd) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> p(::popen(cmd.c_str(), "r"), ::pclose);
    if (!p) return out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p.get())) out += buf;
    return out;
}

// The first line of a command's output (a window id from xdotool), empty when it gave none.
inline std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

inline int& XErrorCount() {
    static int errors = 0;
    return errors;
}
inline int CountXError(Display*, XErrorEvent*) { return ++XErrorCount(), 0; }

// Sends the window the desktop's close request, as a window manager's close button does; false
// when the server refused it.
inline bool RequestClose(const std::string& display, unsigned long window) {
    // An error is the test's to report, not a reason for Xlib to end the test program.
    XSetErrorHandler(&CountXError);
    XErrorCount() = 0;
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return false;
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
    return XErrorCount() == 0;
}

// Starts Xvfb on a display it picks itself; it writes the number once it accepts clients. A
// server started at the same moment by another test run can take the display between this
// one's lock and its socket, and then this one gives up at once: that is tried again.
inline std::unique_ptr<ChildProgram> StartVirtualServer(std::string& display, std::string& failures) {
    const std::string server = FirstLine(Output("command -v Xvfb"));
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

}  // namespace virtual_display
