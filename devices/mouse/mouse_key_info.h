#pragma once
// What the mouse page shows for each key: the text of the key's current function (on its
// button and in the key-info list) and the language keys that name the mouse's keys.
#include <array>
#include <functional>
#include <span>
#include <string_view>

#include "core/device_records.h"
#include "platform/ui/ui_types.h"

// The mouse's keys by key index (the logical keys of DefaultMouseKeyCodes).
extern const std::array<std::wstring_view, 13> KeyButtonNames;

// The text shown for the key's function; empty when the function gives none, and the key
// then keeps what it showed. Language keys go through translate; macro names and the
// fall-back text for a type without a page are shown as they are.
using KeyTextTranslator = std::function<tolv::ui::CDuiString(std::wstring_view key)>;
tolv::ui::CDuiString MouseKeyInfoText(const KeyFunction& fn, std::span<const tolv::ui::CDuiString> macroNames,
                                      const KeyTextTranslator& translate);

// Shown, untranslated, for a function type that no page of the key-assignment panel offers.
inline constexpr wchar_t KEY_TEXT_UNKNOWN_FUNCTION[] = L"关闭";
// Types that no page shows: a key of such a type keeps the texts it showed.
bool KeepsShownKeyText(uint8_t type);

// The text of a keyboard function (types 0x00 and 0x20): the key's own name, nothing, a
// combination of modifier and key names joined by "+", or the shortcut's name.
tolv::ui::CDuiString KeyboardKeyInfoText(const KeyFunction& fn, const KeyTextTranslator& translate);
