#include "sim/mouse_firmware.h"

#include "devices/mouse/packed_event_image.h"
#include "sim/mouse_notifications.h"

namespace tolv::sim {
namespace {

// Factory functions of a mouse's keys as it reports them, 3 bytes each (type, param1,
// param2): left, right, middle, forward, back, DPI up, DPI down, DPI cycle, game-mode key,
// two swing functions, fire and the two extra functions.
constexpr uint8_t kFactoryKeys[][3] = {
    {0x10, 0x01, 0}, {0x10, 0x02, 0}, {0x10, 0x04, 0}, {0x10, 0x10, 0}, {0x10, 0x08, 0},
    {0x13, 0x01, 0}, {0x13, 0x02, 0}, {0x13, 0x03, 0}, {0xA0, 0x1B, 0}, {0x16, 0x90, 1},
    {0x14, 0x78, 2}, {0x16, 0x01, 0}, {0x16, 0x02, 0},
};

constexpr uint32_t kBlockSize = 128;
constexpr uint32_t kProfiles = SIM_MOUSE_PROFILES;
constexpr uint32_t kMacroSlotBytes = 128;
constexpr uint32_t kShootBytes = 0x1000;

// The settings a mouse leaves the factory with, written into one block. Offsets of the two
// layouts: both keep light, polling rate, active stage, lift-off and the stage records at the
// front; sleep and stabilisation sit at 88/97 (A) or 79-81 (B).
void FillBlock(std::vector<uint8_t>& memory, uint32_t profile, const SimMouseOptions& o) {
    uint8_t* b = memory.data() + profile * kBlockSize;
    b[0] = o.activeProfile;
    b[1] = 0x00;            // light mode code
    b[2] = 4;               // brightness
    b[3] = o.layoutB ? 7 : 2;  // speed 2 (B stores 9 - speed)
    b[5] = 1;               // colourful
    b[6] = 255;             // red
    b[10] = b[11] = 3;      // polling-rate stage
    b[12] = 1;              // active DPI stage
    b[13] = 1;              // lift-off distance
    const uint16_t stages[] = {8, 16, 32, 64, 128, 256, 320, 400};
    const uint8_t colours[][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0},
                                  {0, 255, 255}, {255, 0, 255}, {255, 255, 255}, {255, 128, 0}};
    const int room = o.layoutB ? 7 : 8;
    for (int i = 0; i < room; ++i) {
        uint8_t* r = b + 14 + i * 9;
        r[0] = i < 6 ? 1 : 0;
        r[2] = static_cast<uint8_t>(stages[i]);
        r[3] = static_cast<uint8_t>(stages[i] >> 8);
        r[4] = r[2];
        r[5] = r[3];
        r[6] = colours[i][0];
        r[7] = colours[i][1];
        r[8] = colours[i][2];
    }
    if (o.layoutB) {
        b[79] = 20;  // 10 minutes in half minutes
        b[80] = 10;
        b[81] = 0;
        b[87] = 3;
    } else {
        b[88] = static_cast<uint8_t>(600 & 0xFF);  // 10 minutes in seconds
        b[89] = static_cast<uint8_t>(600 >> 8);
        b[91] = 1;
        b[96] = 3;
        b[97] = 0;  // stabilisation code
    }
}

}  // namespace

CommandSetLayout SimulatedMouseLayout(const SimMouseOptions& o) {
    CommandSetLayout layout;
    layout.info[5] = o.keyCount;
    layout.info[6] = o.macroSlots;
    layout.info[9] = static_cast<uint8_t>(o.sensorId);
    layout.info[10] = static_cast<uint8_t>(o.sensorId >> 8);
    layout.info[11] = o.dpiStep;
    layout.info[12] = static_cast<uint8_t>(o.maxDpi);
    layout.info[13] = static_cast<uint8_t>(o.maxDpi >> 8);
    layout.info[14] = static_cast<uint8_t>(o.minDpi);
    layout.info[15] = static_cast<uint8_t>(o.minDpi >> 8);
    layout.deviceId = o.deviceId;
    // Two key layers of the mouse's keys, the macro area its slots report, and room for four
    // guns' full patterns; the two areas take packed event images only.
    layout.keyBytes = 2u * o.keyCount * 3u;
    layout.macroBytes = uint32_t(o.macroSlots) * kMacroSlotBytes;
    layout.shootBytes = kShootBytes;
    layout.packedImages = true;
    const size_t keys = std::min<size_t>(o.keyCount, std::size(kFactoryKeys));
    for (size_t k = 0; k < keys; ++k) layout.defaultKeys.insert(layout.defaultKeys.end(), kFactoryKeys[k], kFactoryKeys[k] + 3);
    return layout;
}

std::shared_ptr<CommandSetState> MakeSimulatedMouse(const SimMouseOptions& options) {
    auto state = std::make_shared<CommandSetState>(SimulatedMouseLayout(options));
    std::vector<uint8_t> blocks(kProfiles * kBlockSize, 0);
    for (uint32_t p = 0; p < kProfiles; ++p) FillBlock(blocks, p, options);
    state->SetMemory(HID_CMD_READ_BLOCK, 0, blocks);
    return state;
}

std::optional<std::vector<std::vector<MacroEvent>>> StoredEventImage(const CommandSetState& state, uint8_t command) {
    return ParsePackedImage(state.Memory(command));
}

namespace {

// "ID", a decimal byte: the fourth of the six id bytes, which tells the models of one
// product id apart.
bool ParseMouseId(const std::string& text, SimMouseOptions& options) {
    if (text.empty() || text.size() > 3) return false;
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + unsigned(c - '0');
    }
    if (value > 0xFF) return false;
    options.deviceId[3] = uint8_t(value);
    return true;
}

// "mouse-a", "mouse-b", optionally followed by ":ID".
bool ParseMouseName(const std::string& text, SimMouseOptions& options) {
    const std::string base = text.substr(0, text.find(':'));
    if (base != "mouse-a" && base != "mouse-b") return false;
    options.layoutB = base == "mouse-b";
    return base.size() == text.size() || ParseMouseId(text.substr(base.size() + 1), options);
}

}  // namespace

void RegisterMouseModels(ModelRegistry& registry) {
    registry.Register("mouse-a", [] {
        return std::make_unique<SimMouseFirmware>(MakeSimulatedMouse({}), SimMouseOptions{});
    });
    registry.Register("mouse-b", [] {
        SimMouseOptions options;
        options.layoutB = true;
        return std::make_unique<SimMouseFirmware>(MakeSimulatedMouse(options), options);
    });
    // "mouse-a:ID", "mouse-b:ID": a mouse that reports that device id.
    for (const char* base : {"mouse-a", "mouse-b"}) {
        const std::string name = base;
        registry.RegisterWithArgument(name, [name](const std::string& id) -> std::unique_ptr<FirmwareModel> {
            SimMouseOptions options;
            if (!ParseMouseName(name + ":" + id, options)) return nullptr;
            return std::make_unique<SimMouseFirmware>(MakeSimulatedMouse(options), options);
        });
    }
    // "receiver:mouse-b:ID": a receiver with such a mouse behind it, reachable.
    registry.RegisterWithArgument("receiver", [](const std::string& mouse) -> std::unique_ptr<FirmwareModel> {
        SimMouseOptions options;
        if (!ParseMouseName(mouse, options)) return nullptr;
        return std::make_unique<SimMouseReceiver>(MakeSimulatedMouse(options), options);
    });
}

}  // namespace tolv::sim
