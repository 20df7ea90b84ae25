// tolv-devsim: serves the simulated devices of a device file on a Unix socket, so that every
// process with TOLV_HID=sim sees them; plugs, unplugs and faults them on command.
//
//   tolv-devsim [--socket PATH] DEVICE_FILE        serve until SIGINT, SIGTERM or "quit"
//   tolv-devsim [--socket PATH] --command "TEXT"   send one command to a running tolv-devsim
//
// Commands: list | plug NAME | unplug NAME | fault NAME none|noanswer|failwrite|late MS |
//           press NAME profile|dpi|starlight (a mouse) | press NAME key N|profile|light|reset
//           (a keyboard) | notify NAME CODE | link NAME on|off |
//           battery NAME PERCENT | quit
// A fault replaces the device's previous one.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "platform/hid/hid_backend.h"
#include "sim/cfu_firmware.h"
#include "sim/command_firmware.h"
#include "sim/device_file.h"
#include "sim/devsim_control.h"
#include "sim/devsim_server.h"
#include "sim/headset_firmware.h"
#include "sim/keyboard_firmware.h"
#include "sim/mouse_firmware.h"
#include "sim/pad_firmware.h"
#include "sim/sim_bus.h"
#include "sim/two_chip_firmware.h"

namespace {

using namespace tolv::sim;

int Usage() {
    std::fprintf(stderr,
                 "usage: tolv-devsim [--socket PATH] DEVICE_FILE\n"
                 "       tolv-devsim [--socket PATH] --command \"list|plug NAME|unplug NAME|"
                 "fault NAME none|noanswer|failwrite|late MS|press NAME profile|dpi|starlight|\n"
                 "                 press NAME key N|profile|light|reset|\n"
                 "                 notify NAME CODE|link NAME on|off|battery NAME PERCENT|quit\"\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string socketPath = tolv::hid::DevsimSocketPath();
    std::string deviceFile, command;
    bool haveCommand = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--socket" && i + 1 < argc) {
            socketPath = argv[++i];
        } else if (arg == "--command" && i + 1 < argc) {
            command = argv[++i];
            haveCommand = true;
        } else if (!arg.empty() && arg[0] != '-' && deviceFile.empty()) {
            deviceFile = arg;
        } else {
            return Usage();
        }
    }
    if (haveCommand) {
        std::string answer;
        const bool ok = SendDevsimCommand(socketPath, command, answer);
        std::fprintf(ok ? stdout : stderr, "%s%s", answer.c_str(), answer.empty() || answer.back() == '\n' ? "" : "\n");
        return ok ? 0 : 1;
    }
    if (deviceFile.empty()) return Usage();

    std::vector<DeviceEntry> entries;
    std::string error;
    // The bus first: a two-chip device changes itself on it.
    Bus bus;
    ModelRegistry models;
    RegisterBuiltinModels(models);
    RegisterCommandSetModels(models);
    RegisterMouseModels(models);
    RegisterKeyboardModels(models);
    RegisterPadModels(models);
    RegisterHeadsetModels(models);
    RegisterCfuModels(models);
    RegisterTwoChipModels(models, &bus);
    if (!LoadDeviceFile(deviceFile, entries, error) || !AddDevices(bus, models, std::move(entries), error)) {
        std::fprintf(stderr, "tolv-devsim: %s\n", error.c_str());
        return 1;
    }
    // Every thread inherits the blocked signals; only the wait below takes them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    DevsimServer server(
        bus, [&bus](const std::string& c, std::string& a) { return RunDevsimCommand(bus, c, a); },
        [](const std::string& c) {
            std::istringstream in(c);
            std::string verb;
            in >> verb;
            if (verb == "quit") ::kill(::getpid(), SIGTERM);  // the main thread waits for it
        });
    if (!server.Start(socketPath, error)) {
        std::fprintf(stderr, "tolv-devsim: %s\n", error.c_str());
        return 1;
    }
    std::printf("tolv-devsim: %zu device(s) on %s\n", bus.Devices().size(), socketPath.c_str());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.Stop();
    return 0;
}
