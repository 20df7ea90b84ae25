// What a mouse sends on its notification collection, and what tolv-devsim is told: the first
// byte chooses. 0: the rest is one input report of the notification collection (any length),
// decoded as the listening thread decodes it, then turned into its code. 1: the rest is a
// control command carried out on the devices of the program's device file. Nothing may crash;
// a code is only ever taken from bytes the report has.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/hid_interface.h"
#include "devices/mouse/mouse_listening.h"
#include "platform/base/text.h"
#include "platform/hid/hid.h"
#include "sim/command_firmware.h"
#include "sim/devsim_control.h"
#include "sim/device_file.h"
#include "sim/keyboard_firmware.h"
#include "sim/mouse_firmware.h"
#include "sim/pad_firmware.h"
#include "sim/sim_bus.h"

namespace {

struct World {
    tolv::sim::Bus bus;
    std::unique_ptr<tolv::hid::ScopedBackend> backend;
    HidInterface record;  // Finch's notification collection
    World() {
        tolv::sim::ModelRegistry models;
        tolv::sim::RegisterBuiltinModels(models);
        tolv::sim::RegisterCommandSetModels(models);
        tolv::sim::RegisterMouseModels(models);
        tolv::sim::RegisterKeyboardModels(models);
        tolv::sim::RegisterPadModels(models);
        std::vector<tolv::sim::DeviceEntry> entries;
        std::string error;
        if (!tolv::sim::LoadDeviceFile(std::filesystem::path(TOLV_SOURCE_DIR) / "sim/devices/default.json", entries,
                                       error) ||
            !tolv::sim::AddDevices(bus, models, std::move(entries), error)) {
            __builtin_trap();
        }
        backend = std::make_unique<tolv::hid::ScopedBackend>(bus);
        for (const std::string& p : bus.Find("Finch")->Paths()) {
            if (p.find("&mi_01&col03") != std::string::npos) record.OpenPath(tolv::Utf8ToWide(p).c_str(), true, true, true, false);
        }
        if (!record.IsOpen()) __builtin_trap();
    }
};

World& TheWorld() {
    static World world;
    return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    World& world = TheWorld();
    if (data[0] % 2 == 0) {
        HidInputReport report;
        report.bytes.assign(data + 1, data + size);
        report.length = static_cast<uint32_t>(report.bytes.size());
        report.data = world.record.Input().data;
        const bool decoded = DecodeInputReport(report.bytes.data(), report.length, HidReportType::Input, report.data.data(),
                                               static_cast<uint32_t>(report.data.size()), world.record.PreparsedData());
        const auto code = DecodeSyncCode(report, decoded);
        if (!code && report.length >= 3 && !decoded) __builtin_trap();  // bytes 1-2 were there
        return 0;
    }
    std::string command(reinterpret_cast<const char*>(data + 1), size - 1);
    // A quit only answers; every other command acts on the bus.
    std::string answer;
    tolv::sim::RunDevsimCommand(world.bus, command, answer);
    return 0;
}
