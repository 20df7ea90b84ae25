// Arbitrary bytes as the settings block a mouse answers with: decode it in the layout the
// first byte picks, with a light-mode list and a stage list of the input's choosing, then build
// the block written back from the image of that read. Byte 0: bit 0 layout B, bit 1 no XY flag,
// bits 4-7 the stage count (0-15); bytes 1-128 the block (short inputs read as zeros); each
// further byte one light-mode code.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "devices/mouse/mouse_settings_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    const MouseBlockLayout layout = flags & 1 ? MouseBlockLayout::B : MouseBlockLayout::A;
    MouseSettingsBlock block{};
    const size_t blockBytes = std::min(size - 1, block.size());
    std::memcpy(block.data(), data + 1, blockBytes);
    std::vector<int> codes;
    for (size_t i = 1 + blockBytes; i < size; ++i) codes.push_back(data[i]);

    std::vector<DpiStage> stages(flags >> 4, DpiStage{});
    MouseSystemStages system{};
    const MouseBlockReading read =
        DecodeMouseSettingsBlock(layout, block, block[0], codes, (flags & 2) == 0, stages, system);
    if (read.image.size() != MouseImageSize(layout)) std::abort();

    LightInfo light{};
    light.mode = read.mode;
    light.brightness = read.brightness;
    light.speed = read.speed;
    const auto written = EncodeMouseSettingsBlock(layout, read.image, light, read.activeStage, stages, stages.size(),
                                                  system, codes);
    // Nothing is ever sent past the image, and the host's cleared byte stays cleared.
    for (size_t i = MouseImageSize(layout); i < written.size(); ++i) {
        if (written[i] != 0) std::abort();
    }
    if (written[9] != 0 || written[0] != block[0]) std::abort();
    return 0;
}
