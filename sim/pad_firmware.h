#pragma once
// A simulated RGB mouse pad of the command set: lighting only. Its information block reports no
// keys; its settings are one block per on-device profile (profile index at address 0, block p
// at p x 128), which the host reads whole and of which it writes the first 21 bytes back.
#include <array>
#include <cstdint>
#include <memory>

#include "sim/command_firmware.h"

namespace tolv::sim {

inline constexpr uint32_t SIM_PAD_PROFILES = 4;
inline constexpr uint32_t SIM_PAD_BLOCK_SIZE = 128;
// Light-mode codes the pad's firmware runs: 0-8, of which 5 plays the stored sequence.
inline constexpr uint8_t SIM_PAD_MODE_COUNT = 9;

struct SimPadOptions {
    uint8_t activeProfile = 0;
    std::array<uint8_t, 6> deviceId{0x12, 0x09, 0x70, 0x01, 0x00, 0x00};
};

// The settings a pad leaves the factory with: profile p runs mode code p (wave, colour wheel,
// breathing, static), brightness 4, speed byte 7 (9 - speed 2), colourful in profile 0 only,
// each profile in its own colour.
CommandSetLayout SimulatedPadLayout(const SimPadOptions& options);
std::shared_ptr<CommandSetState> MakeSimulatedPad(const SimPadOptions& options);

// The mode button on the pad: the active profile's block moves on to the next light-mode code,
// as the firmware does; the host is then told with a refresh code (the code is returned).
uint16_t PressPadModeButton(CommandSetState& pad);

// "pad": a simulated pad; "pad:P" one whose active profile is P (0-3).
void RegisterPadModels(ModelRegistry& registry);

}  // namespace tolv::sim
