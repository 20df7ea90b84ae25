#pragma once
// A simulated keyboard of the command set: its identity block (key count, macro slots), its
// factory and current key tables of two layers in its own key order, the key-byte table (each
// key's slot in a light frame), one 128-byte settings block per on-device profile (profile
// index at address 0), its per-key colour groups and its macro area. What it does by itself it
// tells the host on its notification collection: keys pressed and released, the profile
// switched on the keyboard, its settings changed or reset to the factory's.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/command_firmware.h"
#include "sim/sim_device.h"

namespace tolv::sim {

inline constexpr uint32_t SIM_KEYBOARD_PROFILES = 4;
inline constexpr uint32_t SIM_KEYBOARD_BLOCK_SIZE = 128;
inline constexpr uint8_t SIM_KEYBOARD_MACRO_SLOTS = 16;
// Light-mode codes the keyboard's firmware runs, 0-30.
inline constexpr uint8_t SIM_KEYBOARD_MODE_COUNT = 31;
// Codes the keyboard sends.
inline constexpr uint16_t SIM_KEYBOARD_CODE_KEY_DOWN = 0x500;
inline constexpr uint16_t SIM_KEYBOARD_CODE_KEY_UP = 0x600;

struct SimKeyboardOptions {
    bool remote = false;  // the model with a remote: layer 1 holds the remote's keys
    uint8_t activeProfile = 0;
    std::array<uint8_t, 6> deviceId{0x12, 0x09, 0x6b, 0x01, 0x00, 0x00};
};

// The factory functions of the keyboard's keys (type, param1, param2), in the keyboard's own
// key order: the HID keyboard usages, the modifiers, the macro keys, FN, game mode and the voice
// key. Layer 1 of the remote model starts with the remote's six keys.
std::vector<std::array<uint8_t, 3>> SimKeyboardFactoryKeys(bool remoteLayer);

// The settings a keyboard leaves the factory with, profile p: light-mode code p + 1, brightness
// 4, speed level 2 (stored 4 - 2), colourful, a colour per profile, polling-rate option 3, and
// the firmware's own bytes (kept across the host's writes); on the remote model its four
// positioning words (1000, 1000, 999, 999 as the host reads them).
std::array<uint8_t, SIM_KEYBOARD_BLOCK_SIZE> SimKeyboardFactoryBlock(uint32_t profile, const SimKeyboardOptions& o);

CommandSetLayout SimulatedKeyboardLayout(const SimKeyboardOptions& options);
std::shared_ptr<CommandSetState> MakeSimulatedKeyboard(const SimKeyboardOptions& options);

class SimKeyboardFirmware final : public CommandSetFirmware {
public:
    SimKeyboardFirmware(std::shared_ptr<CommandSetState> state, SimKeyboardOptions options)
        : CommandSetFirmware(std::move(state)), options_(options) {}
    const SimKeyboardOptions& Options() const { return options_; }

private:
    SimKeyboardOptions options_;
};

class SimKeyboardReceiver final : public ReceiverFirmware {
public:
    SimKeyboardReceiver(std::shared_ptr<CommandSetState> keyboard, SimKeyboardOptions options)
        : ReceiverFirmware(std::move(keyboard)), options_(options) {}
    const SimKeyboardOptions& Options() const { return options_; }

private:
    SimKeyboardOptions options_;
};

enum class KeyboardAction {
    Key,      // a key pressed and released: its down and up codes
    Profile,  // the next on-device profile: the profile code, then a refresh
    Light,    // the next light mode in the current profile's block: a refresh
    Reset,    // the current profile back to the factory's settings: a reload
};

// The action on the keyboard: its state changes as the firmware's would; the codes it then
// sends, in order. key is the device key of Key.
std::vector<uint16_t> ActOnKeyboard(CommandSetState& keyboard, const SimKeyboardOptions& options,
                                    KeyboardAction action, uint8_t key);
// The same on a device of the bus: the keyboard on that cable or behind that receiver acts and
// sends its codes on the device's notification collection. False, with the reason, when the
// device has no simulated keyboard.
bool ActOnKeyboard(SimDevice& device, KeyboardAction action, uint8_t key, std::string& error);
bool HasSimulatedKeyboard(SimDevice& device);

// "keyboard" and "keyboard-remote" (the model with a remote), and "keyboard-receiver" and
// "keyboard-remote-receiver", receivers with such a keyboard behind them, reachable; each
// optionally ":P" for the active profile P.
void RegisterKeyboardModels(ModelRegistry& registry);

}  // namespace tolv::sim
