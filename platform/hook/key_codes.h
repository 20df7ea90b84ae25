#pragma once
// The codes the system gives a key of the keyboard: its virtual-key code and its set-1 scan
// code with the extended (E0 prefix) flag, as a low-level keyboard hook reports them. Keys are
// found by their USB HID usage (keyboard page 0x07, 0x04-0xE7), the numbering a key reader
// gets from the input layer (SDL's scancodes are these usages).
#include <cstdint>
#include <optional>

namespace tolv {

struct KeyCodes {
    uint32_t vkCode = 0;    // left and right modifiers apart (VK_LSHIFT ...), as the hook sees them
    uint32_t scanCode = 0;  // without the prefix
    bool extended = false;
    bool operator==(const KeyCodes&) const = default;
};

// The codes of the key with that usage; none for a usage no key of a PC keyboard has. With
// Num Lock off the numeric pad's digits and decimal point are the navigation keys they
// stand for (same scan codes, not extended), as the system reports them.
std::optional<KeyCodes> KeyCodesOfUsage(uint32_t usage, bool numLock);

// The virtual-key code a key message (WM_KEYDOWN ...) carries: the modifiers without
// their side (VK_SHIFT, VK_CONTROL, VK_MENU); every other key as the hook sees it.
uint32_t MessageVirtualKey(uint32_t vkCode);

}  // namespace tolv
