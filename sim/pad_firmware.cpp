/*
 * Builds the memory image of a lighting-only pad and the firmware models that serve it. A layout
 * without key, macro or shoot bytes goes into a CommandSetState, whose settings memory is then
 * filled with one block per profile. The mode button works on that same memory, so the host's next
 * read of the blocks sees the change.
 */
#include "sim/pad_firmware.h"

#include <vector>

namespace tolv::sim {
namespace {

constexpr uint16_t kRefreshCode = 0x401;
constexpr size_t kMode = 1, kLight = 2, kSpeed = 3, kFx = 4, kMultiColor = 5, kRed = 6;
constexpr uint8_t kColours[SIM_PAD_PROFILES][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

// Each block carries the active profile in its byte 0, but PressPadModeButton reads it from block
// 0. For p = 2 the block starts at byte 256 and gets mode 2 and blue.
void FillBlock(std::vector<uint8_t>& memory, uint32_t p, const SimPadOptions& o) {
    uint8_t* b = memory.data() + p * SIM_PAD_BLOCK_SIZE;
    b[0] = o.activeProfile;
    b[kMode] = uint8_t(p % SIM_PAD_MODE_COUNT);
    b[kLight] = 4;
    b[kSpeed] = 7;
    b[kFx] = 0;
    b[kMultiColor] = p == 0 ? 1 : 0;
    for (int c = 0; c < 3; ++c) b[kRed + c] = kColours[p][c];
    // Bytes the host does not know: the firmware's own, kept across writes.
    for (uint32_t i = 9; i < 21; ++i) b[i] = uint8_t(0xA0 + i);
}

}  // namespace

CommandSetLayout SimulatedPadLayout(const SimPadOptions& o) {
    CommandSetLayout layout;
    layout.info[5] = 0;  // no keys
    layout.deviceId = o.deviceId;
    layout.keyBytes = 0;
    layout.macroBytes = 0;
    layout.shootBytes = 0;
    return layout;
}

std::shared_ptr<CommandSetState> MakeSimulatedPad(const SimPadOptions& options) {
    auto state = std::make_shared<CommandSetState>(SimulatedPadLayout(options));
    std::vector<uint8_t> blocks(SIM_PAD_PROFILES * SIM_PAD_BLOCK_SIZE, 0);
    for (uint32_t p = 0; p < SIM_PAD_PROFILES; ++p) FillBlock(blocks, p, options);
    state->SetMemory(HID_CMD_READ_BLOCK, 0, blocks);
    return state;
}

uint16_t PressPadModeButton(CommandSetState& pad) {
    const std::vector<uint8_t> memory = pad.Memory(HID_CMD_READ_BLOCK);
    const uint32_t profile = memory.empty() ? 0 : memory[0];
    const uint32_t address = profile * SIM_PAD_BLOCK_SIZE + kMode;
    // A profile byte that points past the memory changes nothing, yet the refresh code is still
    // returned. With profile 2 the address is 2 x 128 + 1 = 257, and mode 8 wraps to (8 + 1) % 9 =
    // 0.
    if (address < memory.size()) {
        const uint8_t next = uint8_t((memory[address] + 1) % SIM_PAD_MODE_COUNT);
        pad.SetMemory(HID_CMD_READ_BLOCK, address, std::span<const uint8_t>(&next, 1));
    }
    return kRefreshCode;
}

void RegisterPadModels(ModelRegistry& registry) {
    registry.Register("pad", [] { return std::make_unique<CommandSetFirmware>(MakeSimulatedPad({})); });
    registry.RegisterWithArgument("pad", [](const std::string& profile) -> std::unique_ptr<FirmwareModel> {
        // The length is tested first, so profile[0] is read only from a one-character argument;
        // "4" or "01" gives null.
        if (profile.size() != 1 || profile[0] < '0' || profile[0] >= char('0' + SIM_PAD_PROFILES)) return nullptr;
        SimPadOptions options;
        options.activeProfile = uint8_t(profile[0] - '0');
        return std::make_unique<CommandSetFirmware>(MakeSimulatedPad(options));
    });
}

}  // namespace tolv::sim
