// A second process for the tests: a window that answers messages from other programs, a
// holder of the single-instance lock, a registry writer or reader, or a program that
// writes down the arguments it was started with. It reports on stdout, one line a step.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/base/instance_lock.h"
#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/process_link.h"
#include "platform/winmsg/registered_messages.h"
#include "platform/winmsg/window.h"

using namespace tolv;

namespace {

void Say(const std::string& line) {
    // std::endl flushes each line. Output to a pipe is normally buffered in blocks, so without the
    // flush the test would wait for a line that is still in this process.
    std::cout << line << std::endl;
}

// WM_COPYDATA kinds the peer window understands.
constexpr uintptr_t kEchoBack = 1;  // send the bytes reversed to the sender, kind kEchoed
// Only sent from here, never expected; as an incoming kind it would fall through to the byte
// count.
constexpr uintptr_t kEchoed = 2;
constexpr uintptr_t kFind = 3;      // "class\ttitle": answer 1 when that window is found

int RunWindow(const std::string& cls, const std::string& title) {
    ProcessLink link;
    // Without a listening link other programs could not reach the window, so the process reports
    // the reason and ends instead of saying "ready".
    if (!link.Listening()) {
        Say("error " + link.Error());
        return 2;
    }
    const uint32_t hello = RegisterWindowMessage(L"TolvTestHello");
    const uint32_t ack = RegisterWindowMessage(L"TolvTestHelloAck");
    const uint32_t quit = RegisterWindowMessage(L"TolvTestQuit");
    Window window({Utf8ToWide(cls), Utf8ToWide(title), true}, [&](Hwnd self, uint32_t msg, WParam w, LParam l) -> LResult {
        if (msg == hello) {
            Say("hello " + std::to_string(w) + " " + std::to_string(l));
            // The hello carries no sender handle in its parameters, so the reply goes out as a
            // broadcast too.
            BroadcastMessage(ack, w + 1, l + 1);
        } else if (msg == quit) {
            PostQuitMessage(0);
        } else if (msg == WM_COPYDATA) {
            const auto* cds = reinterpret_cast<const CopyDataStruct*>(l);
            // Built from pointer and length, so zero bytes are kept, and the copy stays usable
            // during the nested send below.
            const std::string bytes(static_cast<const char*>(cds->lpData), cds->cbData);
            // Reported before any answer is sent, so that lines from messages arriving during a
            // nested send come after this one.
            Say("copydata " + std::to_string(cds->dwData) + " " + bytes);
            if (cds->dwData == kEchoBack) {
                const std::string reversed(bytes.rbegin(), bytes.rend());
                CopyDataStruct back{kEchoed, static_cast<uint32_t>(reversed.size()), reversed.data()};
                // For WM_COPYDATA, wParam is the sender's window. SendMessage returns only after
                // the other side has handled the message, so the local buffer lives long enough,
                // and its answer becomes ours.
                return SendMessage(static_cast<Hwnd>(w), WM_COPYDATA, self, reinterpret_cast<LParam>(&back));
            }
            if (cds->dwData == kFind) {
                // The query must contain a tab. Without one, find gives npos and npos + 1 wraps to
                // 0, so the whole text would serve as both class and title.
                const size_t tab = bytes.find('\t');
                const std::wstring c = Utf8ToWide(bytes.substr(0, tab)), t = Utf8ToWide(bytes.substr(tab + 1));
                return FindWindow(c, t) != kNullHwnd ? 1 : 0;
            }
            return cds->cbData;
        }
        return 0;
    });
    // Said only once the window exists, so whoever reads the line can look for it at once. What is
    // posted before the loop starts waits in the queue.
    Say("ready");
    return RunMessageLoop();
}

int HoldLock(const std::string& name) {
    InstanceLock lock(Utf8ToWide(name));
    // Tested before Held, because a lock owned by another process is an expected outcome with exit
    // code 0, not an error.
    if (lock.AlreadyExists()) {
        Say("exists");
        return 0;
    }
    if (!lock.Held()) {
        Say("error " + lock.Error());
        return 2;
    }
    Say("held");
    std::string line;
    // Blocks until standard input is closed; the lines themselves are ignored. The lock is held
    // for as long as this function runs, so closing the pipe is how the starter has it released.
    while (std::getline(std::cin, line)) {
    }
    return 0;
}

// What a second instance does: finds the lock taken, tells the running one, and ends.
int SecondInstance() {
    const uint32_t brand = RegisterWindowMessage(L"Tolv");
    InstanceLock lock(L"Tolv");
    // Finding the lock free is the wrong outcome in this mode, and exit code 3 lets the test tell
    // it from success.
    if (!lock.AlreadyExists()) {
        Say("first");
        return 3;
    }
    ProcessLink link;
    // No window is made and no loop runs, so the broadcast has to be delivered before the link is
    // destroyed at the return.
    BroadcastMessage(brand, 0, 1);
    return 0;
}

// Creates the key and writes count numbered DWORDs: prefix "v" and count 3 give v0 = 0, v1 = 1 and
// v2 = 2. It stops at the first failure without undoing earlier writes. A count of 0 still creates
// the key and says "done".
int WriteValues(const std::string& key, const std::string& prefix, int count) {
    RegKey k;
    if (const uint32_t s = RegKey::Create(Utf8ToWide(key), k)) return static_cast<int>(s);
    for (int i = 0; i < count; ++i) {
        if (const uint32_t s = k.SetDword(Utf8ToWide(prefix + std::to_string(i)), static_cast<uint32_t>(i))) {
            Say("failed " + std::to_string(s));
            return 3;
        }
    }
    Say("done");
    return 0;
}

int ReadValue(const std::string& key, const std::string& name) {
    RegKey k;
    uint32_t value = 0;
    uint32_t s = RegKey::Open(Utf8ToWide(key), RegAccess::Read, k);
    // The query runs only if the key could be opened, so s holds the first failure. Either failure
    // is printed as "absent" with its code, and the exit code is 0 in all cases, so the caller
    // must read the line.
    if (s == 0) s = k.QueryDword(Utf8ToWide(name), value);
    Say(s == 0 ? "value " + std::to_string(value) : "absent " + std::to_string(s));
    return 0;
}

// Writes down every posting of the registered message: "msg W L", until one with wParam
// stopWParam came.
int Listen(const std::string& name, long long stopWParam) {
    ProcessLink link;
    if (!link.Listening()) {
        Say("error " + link.Error());
        return 2;
    }
    const uint32_t message = RegisterWindowMessage(Utf8ToWide(name));
    Window window({L"TolvTestListener", L"", true}, [&](Hwnd, uint32_t msg, WParam w, LParam l) -> LResult {
        if (msg == message) {
            Say("msg " + std::to_string(w) + " " + std::to_string(l));
            // The stopping message is written down like the others before the quit is posted. The
            // cast makes the comparison signed, as the value from the command line is.
            if (static_cast<long long>(w) == stopWParam) PostQuitMessage(0);
        }
        return 0;
    });
    Say("ready");
    return RunMessageLoop();
}

int WriteArgs(int argc, char** argv) {
    std::ofstream out(argv[2], std::ios::binary);
    // The arguments to record start at index 3, after the program, the mode and the file name.
    // With none given the file is left empty; if it could not be opened, the exit code is 2.
    for (int i = 3; i < argc; ++i) out << argv[i] << '\n';
    return out ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    // A missing mode becomes an empty string, which matches no branch. A known mode with the wrong
    // number of arguments also falls through to the usage text, so the modes below can index argv
    // without checking.
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "window" && argc == 4) return RunWindow(argv[2], argv[3]);
    if (mode == "lock" && argc == 3) return HoldLock(argv[2]);
    if (mode == "second-instance") return SecondInstance();
    if (mode == "registry-write" && argc == 5) return WriteValues(argv[2], argv[3], std::atoi(argv[4]));
    if (mode == "registry-read" && argc == 4) return ReadValue(argv[2], argv[3]);
    if (mode == "write-args" && argc >= 3) return WriteArgs(argc, argv);
    if (mode == "listen" && argc == 4) return Listen(argv[2], std::atoll(argv[3]));
    std::fprintf(stderr, "usage: tolv-test-peer window CLASS TITLE | lock NAME | second-instance | registry-write KEY PREFIX N"
                         " | registry-read KEY NAME | write-args FILE ARGS... | listen MESSAGE STOP_WPARAM\n");
    return 64;
}
