#include "devices/keyboard/keyboard_key_texts.h"

#include "devices/keyboard/keyboard_key_tables.h"
#include "panels/key_function.h"
#include "panels/key_tables.h"

using tolv::ui::CDuiString;

namespace {

// Keyboard pages name these types their own way; every other named type as the mouse's do.
CDuiString SwingText(const KeyFunction& fn, const KeyTextTranslator& translate) {
    // By the table's direction only: 1 up, 0xFF down.
    const auto row = FindKeyRow(SwingKeyTable, fn, KEY_MATCH_PARAM1);
    if (!row) return {};
    return translate(MouseSpecialNames[*row == 0 ? MOUSE_SPECIAL_SWING_UP : MOUSE_SPECIAL_SWING_DOWN]);
}

CDuiString SpecialText(const KeyFunction& fn, const KeyTextTranslator& translate) {
    // Matched by its parameters: the table's volume rows carry the media type.
    const auto row = FindKeyRow(SpecialKeyTable, fn, KEY_MATCH_PARAM1 | KEY_MATCH_PARAM2);
    return row ? translate(SpecialKeyNames[*row]) : CDuiString();
}

}  // namespace

CDuiString KeyboardAssignmentText(const KeyFunction& fn, std::span<const CDuiString> macroNames,
                                  const KeyTextTranslator& translate) {
    switch (fn.type) {
    case KEYFUNC_NONE:
    case KEYFUNC_KEYBOARD:
        return KeyboardKeyInfoText(fn, translate);
    case KEYFUNC_SWING_VERTICAL:
    case KEYFUNC_MOUSE_EXTRA:
        return SwingText(fn, translate);
    case KEYFUNC_SPECIAL:
        return SpecialText(fn, translate);
    case KEYFUNC_MACRO:
    case KEYFUNC_MACRO_REPEAT:
        return CDuiString(KeyFunctionNameKey(fn, KeyPages::Keyboard, macroNames));
    case KEYFUNC_MOUSE_BUTTON:
    case KEYFUNC_SWING_HORIZONTAL:
    case KEYFUNC_DPI:
    case KEYFUNC_FIRE:
    case KEYFUNC_SHOW_WINDOW:
    case KEYFUNC_MEDIA:
    case KEYFUNC_SYSTEM:
    case KEYFUNC_DEVICE_KEY:
    case KEYFUNC_M_KEY: {
        const std::wstring_view key = KeyFunctionNameKey(fn, KeyPages::Mouse);
        return key.empty() ? CDuiString() : translate(key);
    }
    default:
        return KeepsShownKeyText(fn.type) ? CDuiString() : CDuiString(KEY_TEXT_UNKNOWN_FUNCTION);
    }
}

std::wstring_view KeyPositionNameKey(size_t position, bool remote) {
    if (position >= KEY_POSITION_COUNT) return {};
    if (remote) {
        const auto row = FindKeyRow(SpecialKeyTable, RemoteKeyPositionTable[position], KEY_MATCH_FUNCTION);
        return row ? SpecialKeyNames[*row] : std::wstring_view{};
    }
    const KeyFunction& key = KeyPositionTable[position];
    if (const auto row = FindKeyRow(KeyboardKeyTable, key, KEY_MATCH_FUNCTION)) return KeyboardKeyNames[*row];
    // The voice key is no key stroke of the table.
    constexpr KeyFunction kVoiceKey{0, 0x20, 0x08, 0x0B, 0};
    return key.Equals(kVoiceKey) ? KeyboardKeyNames[KEYBOARD_NAME_RIDO] : std::wstring_view{};
}
