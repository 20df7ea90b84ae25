// Arbitrary bytes as the settings block a mouse pad answers with: decoded with a light-mode
// list of the input's choosing, then encoded back as the bytes written. Bytes 0-127 the block
// (short inputs read as zeros), byte 128 the profile index, each further byte one mode code.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "devices/pad/quandrel_mouse_pad_device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::array<uint8_t, PAD_SETTINGS_BLOCK_SIZE> block{};
    const size_t blockBytes = std::min(size, block.size());
    std::memcpy(block.data(), data, blockBytes);
    const uint8_t profile = size > block.size() ? data[block.size()] : 0;
    std::vector<int> codes;
    for (size_t i = block.size() + 1; i < size; ++i) codes.push_back(data[i]);

    const PadSettingsBlock read = DecodePadSettings(block, profile, codes);
    // The light thread indexes the speed table by this level.
    if (read[PAD_BYTE_PROFILE] != profile || read[PAD_BYTE_SPEED] > PAD_SPEED_MAX) std::abort();
    const PadSettingsBlock written = EncodePadSettings(read, codes);
    // A mode code goes back as it came when the list knew it, or when it names no entry.
    const uint8_t code = block[PAD_BYTE_MODE];
    const auto known = std::find(codes.begin(), codes.end(), int(code));
    const bool matched = known != codes.end() && known - codes.begin() <= 0xFF;
    if ((matched || code >= codes.size()) && written[PAD_BYTE_MODE] != code) std::abort();
    if (written[PAD_BYTE_SPEED] < PAD_SPEED_INVERT - PAD_SPEED_MAX || written[PAD_BYTE_SPEED] > PAD_SPEED_INVERT)
        std::abort();
    if (!std::equal(written.begin() + PAD_BYTE_FX, written.end(), block.begin() + PAD_BYTE_FX)) std::abort();
    return 0;
}
