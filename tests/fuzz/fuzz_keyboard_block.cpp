// Arbitrary bytes as the settings block a keyboard answers with: decoded with a light-mode list
// of the input's choosing, then written back as the host writes it. Bytes 0-127 the block
// (short inputs read as zeros), byte 128 the profile index, byte 129 whether the keyboard is the
// remote model, each further byte one mode code.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "devices/keyboard/keyboard_settings_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KeyboardSettingsBlock block{};
    std::memcpy(block.data(), data, std::min(size, block.size()));
    const uint8_t profile = size > 128 ? data[128] : 0;
    const bool remote = size > 129 && (data[129] & 1);
    std::vector<int> codes;
    for (size_t i = 130; i < size; ++i) codes.push_back(data[i]);

    const KeyboardBlockReading r = DecodeKeyboardSettingsBlock(block, profile, codes);
    if (r.record[KB_RECORD_PROFILE] != profile || r.kept[KB_BYTE_PROFILE] != profile) std::abort();
    if (r.record[3] > KB_SPEED_INVERT || r.kept[KB_BYTE_CLEARED] != 0) std::abort();
    if (r.remoteHorizontal > KB_REMOTE_LIMIT_PLUS || r.remoteUpward > KB_REMOTE_LIMIT_PLUS ||
        r.remoteVertical > KB_REMOTE_LIMIT_MINUS || r.remoteDownward > KB_REMOTE_LIMIT_MINUS) {
        std::abort();
    }

    LightInfo light{};
    light.mode = KeyboardBlockMode(r.record, 0);
    light.brightness = r.record[2];
    light.speed = r.record[3];
    light.direction = r.record[4];
    light.multiColor = r.record[5];
    light.red = r.record[6], light.green = r.record[7], light.blue = r.record[8];
    light.qrlxMode = r.record[KB_RECORD_QRLX_MODE];
    light.customGroup = r.record[KB_RECORD_CUSTOM_GROUP];
    KeyboardSystemStages stages{};
    TakeKeyboardBlockStages(r, stages);
    const KeyboardSettingsBlock written = EncodeKeyboardSettingsBlock(r.kept, light, stages, codes, remote);

    // What the host read goes back as the keyboard gave it: every byte but the profile index,
    // the cleared byte, a mode code the list does not know or that the keyboard keeps itself,
    // a speed byte beyond the levels, and on the remote model its positioning words.
    for (size_t i = 0; i < block.size(); ++i) {
        if (i == KB_BYTE_PROFILE || i == KB_BYTE_CLEARED || i == KB_BYTE_MODE || i == KB_BYTE_SPEED) continue;
        if (remote && i >= KB_BYTE_REMOTE_HORIZONTAL && i < KB_BYTE_REMOTE_DOWNWARD + 2) continue;
        if (written[i] != block[i]) std::abort();
    }
    const uint8_t code = block[KB_BYTE_MODE];
    const bool known = std::find(codes.begin(), codes.end(), int(code)) - codes.begin() < KB_LIGHT_KEEP &&
                       std::find(codes.begin(), codes.end(), int(code)) != codes.end();
    const bool streamed = code == KB_LIGHT_HELPER_COLOUR || code == KB_LIGHT_MUSIC;
    if (known && code != KB_LIGHT_KEEP && !streamed && written[KB_BYTE_MODE] != code) std::abort();
    if (block[KB_BYTE_SPEED] <= KB_SPEED_INVERT && written[KB_BYTE_SPEED] != block[KB_BYTE_SPEED]) std::abort();
    return 0;
}
