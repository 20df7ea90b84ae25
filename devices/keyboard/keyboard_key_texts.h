#pragma once
// What the keyboard page shows on each key button: the text of the key's assignment and the
// name of the physical key at the button's position.
#include <cstddef>
#include <span>
#include <string_view>

#include "core/device_records.h"
#include "devices/mouse/mouse_key_info.h"
#include "platform/ui/ui_types.h"

// The text of an assignment; empty when the function gives none (the button then keeps its
// texts). Language keys go through translate; macro names (of macroNames, by param1) and the
// text of a type that no page offers are shown as they are.
tolv::ui::CDuiString KeyboardAssignmentText(const KeyFunction& fn, std::span<const tolv::ui::CDuiString> macroNames,
                                            const KeyTextTranslator& translate);

// The language key that names the physical key at a position of the keyboard (remote: of the
// remote's keys); empty when the position has no named key.
std::wstring_view KeyPositionNameKey(size_t position, bool remote);
