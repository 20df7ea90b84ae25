#pragma once
// The two macro file kinds of a model's macro folder: the index "macro.config" (names,
// identifiers and types in list order) and one event file "<Guid>.mac" per macro. Both
// are outside input (users import ".mac" files), so every reader here takes any document
// without throwing: a member of the wrong type reads as 0 or empty, a refused member is
// logged, and an identifier that is not a time stamp never becomes part of a path.
#include <json/value.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/device_records.h"

class JsonFileStore;

// "Type" of an event.
inline constexpr int MACRO_EVENT_MOUSE_BUTTON = 1;
inline constexpr int MACRO_EVENT_MOVE_X = 4;  // "down" left, "up" right
inline constexpr int MACRO_EVENT_MOVE_Y = 5;  // "down" up, "up" down
inline constexpr int MACRO_EVENT_MODIFIER = 9;
inline constexpr int MACRO_EVENT_KEY = 10;

// Every event file is written with this "Version".
inline constexpr int MACRO_FILE_VERSION = 64;

inline constexpr wchar_t MACRO_CONFIG_FILE[] = L"macro.config";
inline constexpr wchar_t MACRO_FILE_EXTENSION[] = L".mac";

// Mouse window messages and the events they stand for, in the KeyFunction layout: id the
// message (4 and 5 for the two move directions), type the key-function type, param1 the
// "Button" mask, param2 the "Type" with 0x80 for a press.
inline constexpr size_t MOUSE_EVENT_ROWS = 15;
extern const std::array<KeyFunction, MOUSE_EVENT_ROWS> MouseEventTable;
extern const std::array<std::wstring_view, MOUSE_EVENT_ROWS> MouseEventNames;
// Rows 0 to MOUSE_EVENT_BUTTON_ROWS - 1 are the buttons, then four move rows; the wheel row
// is last and never searched.
inline constexpr size_t MOUSE_EVENT_BUTTON_ROWS = MOUSE_EVENT_ROWS - 5;
inline constexpr size_t MOUSE_EVENT_MOVE_ROWS = 4;

// One element of "Events", read leniently.
struct MacroFileEvent {
    bool pressed = false;  // "Action" is exactly "down"
    int button = 0;        // "Button"
    int type = 0;          // "Type"
    uint16_t delay = 0;    // "Delay", by the same parser the device write uses
};
MacroFileEvent ReadMacroFileEvent(const Json::Value& element);
// The element as the editor saves it: "Delay" written as a string of digits.
Json::Value MakeMacroFileEvent(const MacroFileEvent& event);

// The language key an event is shown by; empty when the event has none.
std::wstring MacroEventKeyText(const Json::Value& event);

// "macro_1", "macro_2", ...: the first number whose name no listed name equals, case ignored.
std::wstring MakeNewMacroName(const std::vector<std::wstring>& names);
// The file's title, with "_1", "_2", ... appended one after the other while it is taken.
std::wstring MakeImportedMacroName(std::wstring_view path, const std::vector<std::wstring>& names);

// A macro identifier as the time stamps give them: digits and '_' only, not empty. Only
// such an identifier names a file, so no index entry reaches outside its folder.
bool IsMacroGuid(std::wstring_view guid);
// folder + guid + ".mac"; empty for an identifier that is not a time stamp.
std::wstring MacroEventFilePath(std::wstring_view folder, std::wstring_view guid);

// One element of "MacroInfo", read leniently.
struct MacroInfoEntry {
    std::wstring name;  // "MacroName"
    std::wstring guid;  // "Guid"; empty when the file's value is no time stamp
    int type = 0;       // "MacroType"
};
// The "MacroInfo" of a "macro.config" document. Members of the wrong type read as empty or
// 0, and an identifier that is not a time stamp reads as none; each such member is logged.
std::vector<MacroInfoEntry> ReadMacroInfo(const Json::Value& config);
// The element the panel writes.
Json::Value MakeMacroInfoElement(const MacroInfoEntry& entry);

// The events of an event file's document; an "Events" that is not an array gives none and an
// element that is no object reads as an empty event (logged).
std::vector<MacroFileEvent> ReadMacroEvents(const Json::Value& file);
// A whole event file: "Events", "Guid", "MacroName" and "Version".
Json::Value MakeMacroEventFile(std::wstring_view guid, std::wstring_view name,
                               const std::vector<MacroFileEvent>& events);
