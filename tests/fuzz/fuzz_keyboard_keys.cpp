// Arbitrary bytes as a keyboard's key tables and a profile's key list: byte 0 the key count
// the keyboard reports, byte 1 the number of macros the host lists, then the factory layer and
// the current layer (512 bytes each; short inputs read as zeros), then 6 bytes per key-list
// entry (current type, param1, param2, default type, param1, param2). The positions are mapped,
// the keyboard's codes taken into the list, the layer built back and every entry's text made.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devices/keyboard/keyboard_key_mapping.h"
#include "devices/keyboard/keyboard_key_tables.h"
#include "devices/keyboard/keyboard_key_texts.h"
#include "devices/mouse/mouse_device_writes.h"
#include "panels/key_function.h"

namespace {

std::array<uint8_t, KEY_LAYER_BYTES> LayerAt(const uint8_t* data, size_t size, size_t at) {
    std::array<uint8_t, KEY_LAYER_BYTES> layer{};
    if (at < size) std::memcpy(layer.data(), data + at, std::min(size - at, layer.size()));
    return layer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int keyCount = size > 0 ? data[0] : 0;
    const size_t macroCount = size > 1 ? data[1] : 0;
    const auto factory = LayerAt(data, size, 2);
    const auto current = LayerAt(data, size, 2 + KEY_LAYER_BYTES);
    std::vector<KeyEntry> table;
    for (size_t at = 2 + 2 * KEY_LAYER_BYTES; at + 6 <= size; at += 6) {
        const uint16_t id = uint16_t(table.size());
        table.push_back({{id, data[at], data[at + 1], data[at + 2], 0}, {id, data[at + 3], data[at + 4], data[at + 5], 0}});
    }

    const KeyIndexMap map = MapKeyPositions(factory, keyCount, KeyPositionTable);
    for (size_t p = 0; p < map.size(); ++p) {
        if (map[p] == KEY_INDEX_NONE) continue;
        // A position finds only a key the keyboard has, carrying the position's function.
        const size_t k = map[p];
        if (!HasKey(KeyPositionTable[p]) || k >= size_t(keyCount) || 3 * k + 3 > factory.size()) std::abort();
        if (factory[3 * k] != KeyPositionTable[p].type || factory[3 * k + 1] != KeyPositionTable[p].param1 ||
            factory[3 * k + 2] != KeyPositionTable[p].param2)
            std::abort();
    }

    const std::vector<KeyEntry> before = table;
    TakeDeviceKeys(table, KEYBOARD_KEY_POSITIONS, map, current);
    for (size_t i = 0; i < table.size(); ++i) {
        if (!table[i].defaults.Equals(before[i].defaults) || table[i].current.id != before[i].current.id) std::abort();
        // The keyboard's macro numbers never reach the host's list.
        if (IsMacroKeyFunction(table[i].current.type) && !table[i].current.Equals(before[i].current)) std::abort();
    }

    const KeyLayerImage image = EncodeKeyLayer(factory, keyCount, KeyLayerPositions(map, KEYBOARD_KEY_POSITIONS), table,
                                               macroCount);
    std::vector<int> seen;
    for (const int m : image.usedMacros) {
        if (m < 0 || size_t(m) >= macroCount || std::find(seen.begin(), seen.end(), m) != seen.end()) std::abort();
        seen.push_back(m);
    }

    std::vector<tolv::ui::CDuiString> names;
    for (size_t m = 0; m < macroCount; ++m) names.push_back(L"macro " + std::to_wstring(m));
    const KeyTextTranslator translate = [](std::wstring_view key) { return tolv::ui::CDuiString(key); };
    for (const KeyEntry& entry : table) KeyboardAssignmentText(entry.current, names, translate);
    for (size_t p = 0; p <= KEY_POSITION_COUNT; ++p) KeyPositionNameKey(p, (p & 1) != 0);
    return 0;
}
