/*
 * Builds the memory a simulated keyboard starts with and carries out what its user does on it. The
 * layout supplies the key tables, and MakeSimulatedKeyboard adds the settings blocks and light
 * slots to the shared state. An action changes that state first and yields notification codes; the
 * device overload finds the keyboard, directly or behind a receiver, and sends those codes in
 * order. The registered factories build a separate state for each model they create.
 */
#include "sim/keyboard_firmware.h"

#include <algorithm>

#include "sim/mouse_notifications.h"

namespace tolv::sim {
namespace {

constexpr uint8_t kKey = 0x20, kDevice = 0xA0, kMacroKey = 0xD0, kSpecial = 0x22, kMedia = 0x30;
constexpr uint16_t kRefresh = 0x401, kReload = 0x402, kProfileCode = 0x1000;
// The remote's keys: flip up, flip down, like, mute, volume up and down.
constexpr uint8_t kRemoteKeys[][3] = {{kSpecial, 3, 0}, {kSpecial, 1, 0}, {kSpecial, 2, 0},
                                      {kMedia, 0xE2, 0}, {kMedia, 0xE9, 0}, {kMedia, 0xEA, 0}};
// Bytes of a block.
constexpr size_t kMode = 1, kLight = 2, kSpeed = 3, kFx = 4, kMultiColor = 5, kRed = 6, kPolling = 22,
                 kCustomGroup = 25, kRemoteWords = 98;
constexpr uint8_t kColours[SIM_KEYBOARD_PROFILES][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

std::vector<uint8_t> Flatten(const std::vector<std::array<uint8_t, 3>>& keys) {
    std::vector<uint8_t> bytes;
    for (const auto& k : keys) bytes.insert(bytes.end(), k.begin(), k.end());
    return bytes;
}

// The index is the first byte of the whole block memory, that is, byte 0 of profile 0's block.
// Byte 0 of the other blocks is not consulted. Empty memory counts as profile 0.
uint8_t ActiveProfile(const CommandSetState& keyboard) {
    const auto blocks = keyboard.Memory(HID_CMD_READ_BLOCK);
    return blocks.empty() ? 0 : blocks[0];
}

// Both pointers are borrowed from the model found on the device and must not outlive it. A null
// state means that no keyboard was found.
struct KeyboardOf {
    CommandSetState* state = nullptr;
    const SimKeyboardOptions* options = nullptr;
    uint8_t interfaceNumber = 0;
};

// The first interface with a keyboard or keyboard receiver wins. An interface without a model is
// passed over, since dynamic_cast of a null pointer gives null.
KeyboardOf FindKeyboard(SimDevice& device) {
    for (const InterfaceSetup& i : device.Setup().interfaces) {
        FirmwareModel* model = device.Model(i.number);
        if (auto* k = dynamic_cast<SimKeyboardFirmware*>(model)) return {&k->State(), &k->Options(), i.number};
        if (auto* r = dynamic_cast<SimKeyboardReceiver*>(model)) return {&r->Linked(), &r->Options(), i.number};
    }
    return {};
}

}  // namespace

// Without the remote layer this gives 115 keys: 98 usages, one more usage, 8 modifiers, 5 macro
// keys and 3 special keys. The remote's keys go in front and shift the others by six, giving 121.
std::vector<std::array<uint8_t, 3>> SimKeyboardFactoryKeys(bool remoteLayer) {
    std::vector<std::array<uint8_t, 3>> keys;
    if (remoteLayer) {
        for (const auto& k : kRemoteKeys) keys.push_back({k[0], k[1], k[2]});
    }
    // The keyboard's own order: its scan of the key matrix, which follows the usages.
    for (uint8_t usage = 0x04; usage <= 0x65; ++usage) keys.push_back({kKey, 0, usage});
    keys.push_back({kKey, 0, 0x87});
    // Runs through the eight modifier bits 0x01 to 0x80; the next shift, cut to 8 bits, gives 0
    // and ends the loop.
    for (uint8_t bit = 1; bit != 0; bit = uint8_t(bit << 1)) keys.push_back({kKey, bit, 0});
    for (uint8_t m = 1; m <= 5; ++m) keys.push_back({kMacroKey, 0xA2, m});
    keys.push_back({kDevice, 0x01, 0});   // FN
    keys.push_back({kDevice, 0x1B, 0});   // game mode
    keys.push_back({kKey, 0x08, 0x0B});   // voice key
    return keys;
}

std::array<uint8_t, SIM_KEYBOARD_BLOCK_SIZE> SimKeyboardFactoryBlock(uint32_t p, const SimKeyboardOptions& o) {
    std::array<uint8_t, SIM_KEYBOARD_BLOCK_SIZE> b{};
    // Bytes the host does not know: the firmware's own, kept across writes.
    for (size_t i = 9; i < b.size(); ++i) b[i] = uint8_t(0x40 + i);
    // The named fields must be written after the filler loop, because those from offset 9 up lie
    // inside the range it fills.
    b[0] = o.activeProfile;
    b[kMode] = uint8_t((p + 1) % SIM_KEYBOARD_MODE_COUNT);
    b[kLight] = 4;
    b[kSpeed] = 2;
    b[kFx] = 0;
    b[kMultiColor] = 1;
    for (int c = 0; c < 3; ++c) b[kRed + c] = kColours[p % SIM_KEYBOARD_PROFILES][c];
    b[16] = 0x5A;  // the firmware's scratch byte, which the host clears
    b[17] = 0;
    for (size_t i = 18; i <= 21; ++i) b[i] = 0;  // QRLX mode, W, 6 and Windows-lock flags
    b[kPolling] = 3;
    b[kCustomGroup] = 0;
    if (o.remote) {
        // 1000, -500, 333, -333: horizontal 1000, vertical 1000, upward 999, downward 999.
        const int16_t words[] = {1000, -500, 333, -333};
        // Each word is stored low byte first, from offset 98 to 105. Going through uint16_t gives
        // the two's complement bits: -500 is 0xFE0C, stored as 0x0C, 0xFE.
        for (size_t w = 0; w < 4; ++w) {
            b[kRemoteWords + 2 * w] = uint8_t(uint16_t(words[w]));
            b[kRemoteWords + 2 * w + 1] = uint8_t(uint16_t(words[w]) >> 8);
        }
    }
    return b;
}

CommandSetLayout SimulatedKeyboardLayout(const SimKeyboardOptions& o) {
    CommandSetLayout layout;
    const auto layer0 = SimKeyboardFactoryKeys(false);
    auto layer1 = SimKeyboardFactoryKeys(o.remote);
    // On the remote model this cuts 121 entries to 115, dropping the last six: macro keys 3 to 5,
    // FN, game mode and the voice key. Without a remote both layers are equal and nothing is cut.
    layer1.resize(layer0.size());  // both layers as long as the key count
    layout.info[5] = uint8_t(layer0.size());
    layout.info[6] = SIM_KEYBOARD_MACRO_SLOTS;
    layout.deviceId = o.deviceId;
    // Two layers of 115 keys at 3 bytes each make 690 bytes, so layer 1 starts at byte 345. The
    // default table joined below has to match this size and order.
    layout.keyBytes = 2u * uint32_t(layer0.size()) * 3u;
    layout.defaultKeys = Flatten(layer0);
    const auto second = Flatten(layer1);
    layout.defaultKeys.insert(layout.defaultKeys.end(), second.begin(), second.end());
    layout.macroBytes = uint32_t(SIM_KEYBOARD_MACRO_SLOTS) * 128u;
    // Its macro area takes packed event images only, as the mouse's does.
    layout.packedImages = true;
    layout.shootBytes = 0;
    return layout;
}

std::shared_ptr<CommandSetState> MakeSimulatedKeyboard(const SimKeyboardOptions& options) {
    auto state = std::make_shared<CommandSetState>(SimulatedKeyboardLayout(options));
    std::vector<uint8_t> blocks;
    // The blocks are joined without gaps into 512 bytes, so profile p starts at p x 128, the
    // address ActOnKeyboard computes.
    for (uint32_t p = 0; p < SIM_KEYBOARD_PROFILES; ++p) {
        const auto b = SimKeyboardFactoryBlock(p, options);
        blocks.insert(blocks.end(), b.begin(), b.end());
    }
    state->SetMemory(HID_CMD_READ_BLOCK, 0, blocks);
    // Each key's slot in a light frame: the keyboard's frame follows its key order.
    std::vector<uint8_t> slots(SimKeyboardFactoryKeys(false).size());
    for (size_t k = 0; k < slots.size(); ++k) slots[k] = uint8_t(k);
    state->SetMemory(HID_CMD_READ_KEY_BYTES, 0, slots);
    return state;
}

// Changes the state before returning the codes that announce the change, and sends nothing itself.
// An empty list means that nothing was done.
std::vector<uint16_t> ActOnKeyboard(CommandSetState& keyboard, const SimKeyboardOptions& options,
                                    KeyboardAction action, uint8_t key) {
    const uint8_t profile = ActiveProfile(keyboard);
    switch (action) {
        case KeyboardAction::Key:
            // Key 5 gives 0x505 and then 0x605; the keyboard's memory is not touched.
            return {uint16_t(SIM_KEYBOARD_CODE_KEY_DOWN | key), uint16_t(SIM_KEYBOARD_CODE_KEY_UP | key)};
        case KeyboardAction::Profile: {
            // Wraps from profile 3 to 0. Only the index byte at address 0 is written, and the
            // refresh code follows the one that names the new profile.
            const uint8_t next = uint8_t((profile + 1) % SIM_KEYBOARD_PROFILES);
            const std::array<uint8_t, 1> index{next};
            keyboard.SetMemory(HID_CMD_WRITE_BLOCK, 0, index);
            return {uint16_t(kProfileCode | next), kRefresh};
        }
        case KeyboardAction::Light: {
            const auto blocks = keyboard.Memory(HID_CMD_READ_BLOCK);
            const size_t at = size_t(profile) * SIM_KEYBOARD_BLOCK_SIZE + kMode;
            // The index byte is read from memory and may exceed the last profile: index 4 gives
            // address 513, beyond the 512 bytes, and the action then does nothing.
            if (at >= blocks.size()) return {};
            const std::array<uint8_t, 1> mode{uint8_t((blocks[at] + 1) % SIM_KEYBOARD_MODE_COUNT)};
            keyboard.SetMemory(HID_CMD_WRITE_BLOCK, uint32_t(at), mode);
            return {kRefresh};
        }
        case KeyboardAction::Reset: {
            auto block = SimKeyboardFactoryBlock(profile, options);
            // The factory block carries the profile chosen in the options at byte 0. For profile 0
            // that byte is the live index, so without this line a reset could switch the keyboard
            // to another profile.
            block[0] = profile;
            keyboard.SetMemory(HID_CMD_WRITE_BLOCK, uint32_t(profile) * SIM_KEYBOARD_BLOCK_SIZE, block);
            return {kReload};
        }
    }
    return {};
}

bool HasSimulatedKeyboard(SimDevice& device) { return FindKeyboard(device).state != nullptr; }

bool ActOnKeyboard(SimDevice& device, KeyboardAction action, uint8_t key, std::string& error) {
    const KeyboardOf keyboard = FindKeyboard(device);
    if (!keyboard.state) {
        error = device.Name() + " has no simulated keyboard";
        return false;
    }
    // Stops at the first code that cannot be sent. The change to the keyboard's state has already
    // been made by then and stays.
    for (const uint16_t code : ActOnKeyboard(*keyboard.state, *keyboard.options, action, key)) {
        if (!SendNotification(device, code, error)) return false;
    }
    return true;
}

void RegisterKeyboardModels(ModelRegistry& registry) {
    for (const bool remote : {false, true}) {
        const std::string keyboard = remote ? "keyboard-remote" : "keyboard";
        for (const bool receiver : {false, true}) {
            const std::string name = receiver ? keyboard + "-receiver" : keyboard;
            // The loop variables are captured by value because the factories run long after the
            // loops have ended.
            auto make = [remote, receiver](uint8_t profile) -> std::unique_ptr<FirmwareModel> {
                SimKeyboardOptions options;
                options.remote = remote;
                options.activeProfile = profile;
                if (receiver) return std::make_unique<SimKeyboardReceiver>(MakeSimulatedKeyboard(options), options);
                return std::make_unique<SimKeyboardFirmware>(MakeSimulatedKeyboard(options), options);
            };
            registry.Register(name, [make] { return make(0); });
            registry.RegisterWithArgument(name, [make](const std::string& p) -> std::unique_ptr<FirmwareModel> {
                // Accepts exactly one digit from 0 to 3, so "keyboard:4", "keyboard:02" and
                // "keyboard:" all yield null.
                if (p.size() != 1 || p[0] < '0' || p[0] >= char('0' + SIM_KEYBOARD_PROFILES)) return nullptr;
                return make(uint8_t(p[0] - '0'));
            });
        }
    }
}

}  // namespace tolv::sim
