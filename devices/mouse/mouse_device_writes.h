#pragma once
// What the mouse's writers of key maps, macros and shoot patterns build before they send it.
#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "core/device_records.h"
#include "core/json_file_store.h"
#include "devices/mouse/quandrel_mouse_device.h"

// Results of WriteMacros: written (or nothing to write), not sent; a positive number tells by
// how many events the macros are too large.
inline constexpr int MACROS_WRITTEN = 0;
inline constexpr int MACROS_NOT_SENT = -1;
// Each macro slot the device reports holds this many bytes of the macro image.
inline constexpr size_t MACRO_SLOT_BYTES = 128;

// A key layer as the device stores it, and the macros it plays in the device's numbering.
struct KeyLayerImage {
    std::array<uint8_t, MOUSE_KEY_BLOCK_SIZE> block;  // 3 bytes per position
    std::vector<int> usedMacros;                      // "MacroInfo" indices, first use first
};

// The layer of a key table, for mice and keyboards alike: the factory codes of the keyCount
// keys, then for each table entry with a device key (positions: entry -> key), in entry order,
// its current code. A macro key's macro (of macroCount) becomes its place in usedMacros; a key
// naming a macro beyond them goes out with its default function.
KeyLayerImage EncodeKeyLayer(std::span<const uint8_t> factoryBlock, int keyCount, const std::map<int, int>& positions,
                             const std::vector<KeyEntry>& table, size_t macroCount);

// The macros of the rows (indices of "MacroInfo" of the folder's macro list, in upload order)
// as the entries of a packed event image, with the image's length. A row that is not listed,
// or whose identifier names no file or whose file has no events, is a macro without events.
struct MacroUpload {
    std::vector<std::vector<MacroEvent>> entries;
    size_t length = 0;
};
MacroUpload ReadMacroUpload(JsonFileStore& store, const std::wstring& folder, const Json::Value& config,
                            const std::vector<int>& rows);
// MACROS_WRITTEN when an image of that length fits the device's macro slots; otherwise how
// many 4-byte events are too many, plus one.
int MacroOverflow(size_t length, size_t slotCount);

// The number of macros "macro.config" of the folder lists; 0 when it is missing.
size_t MacroListCount(JsonFileStore& store, const std::wstring& folder);

// What the mice and keyboards write, each in a batch of its own, after the device's
// information was read again (info receives it). The key layer: the table encoded on the
// factory codes (EncodeKeyLayer) into the layer; 1 when the device took it, then
// WM_DEVICE_SETTINGS_WRITTEN (1, 0) to the main window; otherwise 0, traced, and no message.
int SendKeyLayer(CUsbHidComm& channel, DeviceInfoBlock& info, int layer, std::span<const uint8_t> factoryBlock,
                 const std::map<int, int>& positions, const std::vector<KeyEntry>& table, size_t macroCount,
                 tolv::Hwnd mainWindow);
// The macro area: the image of the rows of the folder's macro list. MACROS_WRITTEN when there
// was nothing to write (no list, no rows) or the device took it; MACROS_NOT_SENT when it did
// not (closed channel, device away, failed exchange); a positive MacroOverflow when it would
// not fit the slots the device reports, and nothing is sent.
int SendMacroArea(CUsbHidComm& channel, DeviceInfoBlock& info, JsonFileStore& store, const std::wstring& folder,
                  const std::vector<int>& rows);
