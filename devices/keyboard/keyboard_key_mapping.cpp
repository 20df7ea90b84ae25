/*
 * Turns a position map into pairs of position and device key, then copies a layer's codes into the
 * table entries of those pairs, finding each code at three times its key number.
 */
#include "devices/keyboard/keyboard_key_mapping.h"

#include "panels/key_function.h"

std::map<int, int> KeyLayerPositions(const KeyIndexMap& map, size_t positions) {
    std::map<int, int> result;
    for (size_t p = 0; p < positions && p < map.size(); ++p) {
        if (map[p] != KEY_INDEX_NONE) result[int(p)] = map[p];
    }
    return result;
}

void TakeDeviceKeys(std::vector<KeyEntry>& table, size_t positions, const KeyIndexMap& map,
                    std::span<const uint8_t> layer) {
    for (const auto& [p, k] : KeyLayerPositions(map, std::min(positions, table.size()))) {
        const size_t at = size_t(k) * KEY_CODE_SIZE;
        // Key 170 starts at byte 510 and would end past a 512-byte layer.
        if (at + KEY_CODE_SIZE > layer.size()) continue;
        if (IsMacroKeyFunction(layer[at])) continue;
        KeyFunction& current = table[size_t(p)].current;
        current.type = layer[at];
        current.param1 = layer[at + 1];
        current.param2 = layer[at + 2];
    }
}
