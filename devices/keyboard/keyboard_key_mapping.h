#pragma once
// Between the keyboard's key layers (3 bytes per device key) and the host's key tables (one
// KeyEntry per key position): which entries a layer carries, and the device's codes taken
// into a table. The layer written back is built by EncodeKeyLayer, as for the mouse.
#include <cstddef>
#include <map>
#include <span>
#include <vector>

#include "core/device_records.h"
#include "devices/keyboard/keyboard_key_tables.h"

// Table entry (key position) -> device key, for the first `positions` positions that have a
// key on the keyboard.
std::map<int, int> KeyLayerPositions(const KeyIndexMap& map, size_t positions);

// The device's current codes into the first `positions` entries of the table: type, param1
// and param2 of each entry whose position has a key within the layer's bytes. Ids, param3 and
// the default functions stay. A device key that plays a macro names it in the device's own
// numbering (first use first), not the host's macro list, so such an entry keeps the host's
// function.
void TakeDeviceKeys(std::vector<KeyEntry>& table, size_t positions, const KeyIndexMap& map,
                    std::span<const uint8_t> layer);
