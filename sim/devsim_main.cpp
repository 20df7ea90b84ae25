// tolv-devsim: serves the simulated devices of a device file on a Unix socket, so that every
// process with TOLV_HID=sim sees them; plugs, unplugs and faults them on command.
//
//   tolv-devsim [--socket PATH] DEVICE_FILE        serve until SIGINT, SIGTERM or "quit"
//   tolv-devsim [--socket PATH] --command "TEXT"   send one command to a running tolv-devsim
//
// Commands: list | plug NAME | unplug NAME | fault NAME none|noanswer|failwrite|late MS | quit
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
#include "sim/devsim_server.h"
#include "sim/mouse_firmware.h"
#include "sim/sim_bus.h"
#include "sim/two_chip_firmware.h"

namespace {

using namespace tolv::sim;

int Usage() {
    std::fprintf(stderr,
                 "usage: tolv-devsim [--socket PATH] DEVICE_FILE\n"
                 "       tolv-devsim [--socket PATH] --command \"list|plug NAME|unplug NAME|"
                 "fault NAME none|noanswer|failwrite|late MS|quit\"\n");
    return 2;
}

bool Control(Bus& bus, const std::string& command, std::string& answer) {
    std::istringstream in(command);
    std::string verb, name;
    in >> verb >> name;
    if (verb == "list") {
        std::ostringstream out;
        for (const auto& d : bus.Devices()) {
            out << d->Name() << (d->Plugged() ? " plugged" : " unplugged");
            for (const auto& p : d->Paths()) out << ' ' << p;
            out << '\n';
        }
        answer = out.str();
        return true;
    }
    if (verb == "quit") {
        answer = "quitting";  // the server stops once this answer has gone out
        return true;
    }
    if (verb == "plug" || verb == "unplug") {
        const bool ok = verb == "plug" ? bus.Plug(name, answer) : bus.Unplug(name, answer);
        if (ok) answer = name + (verb == "plug" ? " plugged" : " unplugged");
        return ok;
    }
    if (verb == "fault") {
        auto device = bus.Find(name);
        if (!device) {
            answer = "no device named \"" + name + "\"";
            return false;
        }
        std::string kind;
        in >> kind;
        Faults f;
        std::string detail;  // the fault as the answer repeats it
        if (kind == "noanswer") {
            f.noAnswer = true;
        } else if (kind == "failwrite") {
            f.failWrites = true;
        } else if (kind == "late") {
            long ms = -1;
            if (!(in >> ms) || ms < 0 || ms > 600000) {
                answer = "late needs a delay of 0 to 600000 ms";
                return false;
            }
            f.lateMs = static_cast<uint32_t>(ms);
            detail = " " + std::to_string(ms);
        } else if (kind != "none") {
            answer = "unknown fault \"" + kind + "\"";
            return false;
        }
        // A fault replaces the one before: "none" ends every fault.
        device->SetFaults(f);
        answer = name + ": fault " + kind + detail;
        return true;
    }
    answer = "unknown command \"" + command + "\"";
    return false;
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
    ModelRegistry models;
    RegisterBuiltinModels(models);
    RegisterCommandSetModels(models);
    RegisterMouseModels(models);
    RegisterCfuModels(models);
    RegisterTwoChipModels(models);
    Bus bus;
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
        bus, [&bus](const std::string& c, std::string& a) { return Control(bus, c, a); },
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
