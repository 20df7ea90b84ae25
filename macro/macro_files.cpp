/*
 * Converts macro data between JSON documents and plain structs, finds the language key an event is
 * shown by and picks free names for macros. Reading starts at ReadMacroInfo or ReadMacroEvents,
 * which walk a list element by element, log what has the wrong kind and still produce a result;
 * writing goes through the Make functions, which build new JSON from the structs. The documents
 * come in already parsed and go out unsaved, so loading and storing them is the caller's part. The
 * two constant mouse tables are parallel: a row number found in one is used as the index into the
 * other, so a row added, moved or removed in one needs the same change in the other.
 */
#include "macro/macro_files.h"

#include <cstdio>

#include "core/diagnostics.h"
#include "core/json_file_store.h"
#include "core/json_value.h"
#include "core/text_util.h"
#include "panels/key_function.h"
#include "panels/key_tables.h"
#include "platform/ui/ui_string.h"
#include "platform/winmsg/messages.h"

namespace {

// Combined with an event type in param2 to mark a press; a row without it stands for the release,
// or for the opposite direction of a move.
constexpr uint8_t kPress = MACRO_EVENT_PRESSED;

// The message is narrowed to the 16-bit id, which the mouse window messages in the table fit. The
// mask becomes param1 and the event param2.
constexpr KeyFunction Row(uint32_t message, uint8_t type, uint8_t mask, uint8_t event) {
    return KeyFunction{static_cast<uint16_t>(message), type, mask, event, 0};
}

// Case is ignored, so a listed "Macro_1" also blocks "macro_1".
bool NameTaken(const std::vector<std::wstring>& names, std::wstring_view name) {
    for (const std::wstring& n : names) {
        if (tolv::ui::EqualsNoCase(n, name)) return true;
    }
    return false;
}

// A member that is there but of another kind than the format's: logged, so a damaged or
// hand-made file can be traced, and then read as the lenient readers read it.
void CheckKind(const Json::Value& object, const char* key, bool (Json::Value::*isKind)() const,
               const char* file, Json::ArrayIndex index) {
    // A null value passes without a log entry. The function changes nothing and returns nothing;
    // the caller reads the member again with a lenient reader, so a failed check never stops the
    // reading.
    const Json::Value& v = JsonMember(object, key);
    if (v.isNull() || (v.*isKind)()) return;
    WriteLog(std::string(file) + ": element " + std::to_string(index) + ": \"" + key +
             "\" of the wrong type, read as empty");
}

}  // namespace

// Each button has its press row directly before its release row. WM_XBUTTONDOWN and WM_XBUTTONUP
// appear twice, with mask 16 and mask 8, so the message alone does not identify a side button: the
// mask has to be compared as well. The first ten rows must stay buttons and the next four moves,
// because the searches rely on the row-range constants instead of checking the type column.
const std::array<KeyFunction, MOUSE_EVENT_ROWS> MouseEventTable = {{
    Row(tolv::WM_LBUTTONDOWN, KEYFUNC_MOUSE_BUTTON, 1, kPress | MACRO_EVENT_MOUSE_BUTTON),
    Row(tolv::WM_LBUTTONUP, KEYFUNC_MOUSE_BUTTON, 1, MACRO_EVENT_MOUSE_BUTTON),
    Row(tolv::WM_RBUTTONDOWN, KEYFUNC_MOUSE_BUTTON, 2, kPress | MACRO_EVENT_MOUSE_BUTTON),
    Row(tolv::WM_RBUTTONUP, KEYFUNC_MOUSE_BUTTON, 2, MACRO_EVENT_MOUSE_BUTTON),
    Row(tolv::WM_MBUTTONDOWN, KEYFUNC_MOUSE_BUTTON, 4, kPress | MACRO_EVENT_MOUSE_BUTTON),
    Row(tolv::WM_MBUTTONUP, KEYFUNC_MOUSE_BUTTON, 4, MACRO_EVENT_MOUSE_BUTTON),
    Row(tolv::WM_XBUTTONDOWN, KEYFUNC_MOUSE_BUTTON, 16, kPress | MACRO_EVENT_MOUSE_BUTTON),
    Row(tolv::WM_XBUTTONUP, KEYFUNC_MOUSE_BUTTON, 16, MACRO_EVENT_MOUSE_BUTTON),
    Row(tolv::WM_XBUTTONDOWN, KEYFUNC_MOUSE_BUTTON, 8, kPress | MACRO_EVENT_MOUSE_BUTTON),
    Row(tolv::WM_XBUTTONUP, KEYFUNC_MOUSE_BUTTON, 8, MACRO_EVENT_MOUSE_BUTTON),
    Row(MACRO_EVENT_MOVE_X, KEYFUNC_POINTER_MOVE, 0, kPress | MACRO_EVENT_MOVE_X),
    Row(MACRO_EVENT_MOVE_X, KEYFUNC_POINTER_MOVE, 0, MACRO_EVENT_MOVE_X),
    Row(MACRO_EVENT_MOVE_Y, KEYFUNC_POINTER_MOVE, 0, kPress | MACRO_EVENT_MOVE_Y),
    Row(MACRO_EVENT_MOVE_Y, KEYFUNC_POINTER_MOVE, 0, MACRO_EVENT_MOVE_Y),
    Row(tolv::WM_MOUSEWHEEL, KEYFUNC_SWING_VERTICAL, 0, 0),
}};

// Press and release of a button share one key, as the name only tells which button it is. The move
// rows have a key each, because there press and release mean opposite directions.
const std::array<std::wstring_view, MOUSE_EVENT_ROWS> MouseEventNames = {
    L"mouse_key_left",          L"mouse_key_left",           L"mouse_key_right",
    L"mouse_key_right",         L"mouse_key_middle",         L"mouse_key_middle",
    L"mouse_key_forward",       L"mouse_key_forward",        L"mouse_key_back",
    L"mouse_key_back",          L"mouse_move_to_left_text",  L"mouse_move_to_right_text",
    L"mouse_move_to_up_text",   L"mouse_move_to_down_text",  L"mouse_cursor_text",
};

// An "Action" of "Down", "up" or anything else that is not exactly "down" gives a release, so a
// damaged element still yields a usable event.
MacroFileEvent ReadMacroFileEvent(const Json::Value& element) {
    MacroFileEvent event;
    event.pressed = JsonString(element, "Action") == "down";
    event.button = JsonInt(element, "Button");
    event.type = JsonInt(element, "Type");
    // The raw JSON value is passed on, so ParseMacroDelay itself has to deal with the digit string
    // that MakeMacroFileEvent writes.
    event.delay = ParseMacroDelay(JsonMember(element, "Delay"));
    return event;
}

// A press of button 2 with type 1 and delay 50 becomes "Action" "down", "Button" 2, "Delay" "50"
// and "Type" 1.
Json::Value MakeMacroFileEvent(const MacroFileEvent& event) {
    Json::Value element(Json::objectValue);
    element["Action"] = event.pressed ? "down" : "up";
    element["Button"] = event.button;
    element["Delay"] = std::to_string(event.delay);
    element["Type"] = event.type;
    return element;
}

std::wstring MacroEventKeyText(const Json::Value& element) {
    const MacroFileEvent event = ReadMacroFileEvent(element);
    // Searches the rows from first up to, but not including, last and returns the name at the same
    // index, so the first match wins. Rows of another type than KEYFUNC_KEYBOARD are skipped, and
    // an empty string means no match.
    auto keyboardRow = [&](size_t first, size_t last, auto matches) -> std::wstring {
        for (size_t i = first; i < last && i < KeyboardKeyTable.size(); ++i) {
            const KeyFunction& row = KeyboardKeyTable[i];
            if (row.type == KEYFUNC_KEYBOARD && matches(row)) return std::wstring(KeyboardKeyNames[i]);
        }
        return {};
    };
    switch (event.type) {
        case MACRO_EVENT_KEY:
            // Plain keys come after the modifier rows and carry their code in param2. Requiring
            // param1 to be 0 keeps out rows that combine a key with a modifier.
            return keyboardRow(KEYBOARD_MODIFIER_ROWS, KeyboardKeyTable.size(), [&](const KeyFunction& r) {
                return r.param1 == 0 && r.param2 == event.button;
            });
        case MACRO_EVENT_MODIFIER:
            // Modifiers are the mirror image: they fill the front of the table, with their code in
            // param1 and param2 at 0.
            return keyboardRow(0, KEYBOARD_MODIFIER_ROWS, [&](const KeyFunction& r) {
                return r.param1 == event.button && r.param2 == 0;
            });
        case MACRO_EVENT_MOUSE_BUTTON:
            for (size_t i = 0; i < MOUSE_EVENT_BUTTON_ROWS; ++i) {
                // Only the mask is compared, since press and release have the same name: button 16
                // stops at row 6 and gives "mouse_key_forward" for both. A mask that combines
                // several buttons matches no row.
                if (MouseEventTable[i].param1 == event.button) return std::wstring(MouseEventNames[i]);
            }
            return {};
        case MACRO_EVENT_MOVE_X:
        case MACRO_EVENT_MOVE_Y: {
            // The direction is part of the search value: a horizontal move with "down" looks for 4
            // + 0x80 = 0x84 and finds row 10, the move to the left, while "up" looks for 4 and
            // finds row 11. The event's button plays no part.
            const int kind = event.type + (event.pressed ? kPress : 0);
            for (size_t i = MOUSE_EVENT_BUTTON_ROWS; i < MOUSE_EVENT_BUTTON_ROWS + MOUSE_EVENT_MOVE_ROWS; ++i) {
                if (MouseEventTable[i].param2 == kind) return std::wstring(MouseEventNames[i]);
            }
            return {};
        }
        default:
            return {};
    }
}

// Gaps are filled first: with "macro_1" and "macro_3" listed the result is "macro_2".
std::wstring MakeNewMacroName(const std::vector<std::wstring>& names) {
    // At most names.size() numbers can be taken, so the loop ends by then.
    for (size_t n = 1;; ++n) {
        std::wstring name = L"macro_" + std::to_wstring(n);
        if (!NameTaken(names, name)) return name;
    }
}

std::wstring MakeImportedMacroName(std::wstring_view path, const std::vector<std::wstring>& names) {
    std::wstring name = JsonFileStore().GetFileTitle(path);
    // The suffixes pile up, as each pass extends the name of the pass before: with "a" and "a_1"
    // taken the result is "a_1_2", not "a_2". The name grows with each pass, so the loop must
    // leave the finite list behind.
    for (size_t k = 1; NameTaken(names, name); ++k) name += L"_" + std::to_wstring(k);
    return name;
}

// Macro identifiers are the program's time stamps, as profile identifiers are.
bool IsMacroGuid(std::wstring_view guid) { return IsTimeStampName(guid); }

// The folder is joined as it stands, so it must already end with a separator. Callers have to test
// for the empty result before they use it as a file path.
std::wstring MacroEventFilePath(std::wstring_view folder, std::wstring_view guid) {
    if (!IsMacroGuid(guid)) return {};
    std::wstring path(folder);
    path += guid;
    path += MACRO_FILE_EXTENSION;
    return path;
}

std::vector<MacroInfoEntry> ReadMacroInfo(const Json::Value& config) {
    std::vector<MacroInfoEntry> entries;
    const Json::Value& list = JsonMember(config, "MacroInfo");
    // A null document gives no macros without a log entry; only a document with content but no
    // proper list is reported.
    if (!config.isNull() && !list.isArray()) {
        WriteLog("macro.config: \"MacroInfo\" is not a list, read as no macros");
        return entries;
    }
    // A null config gets past the check above, so the list may still be no array here; a count of
    // 0 then skips the loop.
    const Json::ArrayIndex count = list.isArray() ? list.size() : 0;
    for (Json::ArrayIndex i = 0; i < count; ++i) {
        const Json::Value& element = list[i];
        if (!element.isObject()) {
            WriteLog("macro.config: element " + std::to_string(i) + " is not an object, read as empty");
        }
        CheckKind(element, "MacroName", &Json::Value::isString, "macro.config", i);
        CheckKind(element, "MacroType", &Json::Value::isNumeric, "macro.config", i);
        MacroInfoEntry entry;
        entry.name = Utf8ToDuiString(JsonString(element, "MacroName"));
        entry.type = JsonInt(element, "MacroType");
        const Json::Value& guid = JsonMember(element, "Guid");
        const std::wstring text = Utf8ToDuiString(JsonScalarText(guid));
        // A refused identifier leaves entry.guid empty: the macro keeps its place, name and type
        // but has no event file path.
        if (IsMacroGuid(text)) {
            entry.guid = text;
        } else if (!guid.isNull()) {
            // The log shows the start of the value only: the file may hold anything.
            WriteLog("macro.config: element " + std::to_string(i) + ": \"Guid\" \"" +
                     DuiStringToUtf8(text.substr(0, 40)) + "\" is not a time stamp, ignored");
        }
        // Damaged elements are added too, so entry i belongs to element i of the file. Skipping
        // one would shift the entries after it.
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Reverses ReadMacroInfo for one element: texts return to UTF-8 and the type is stored as a
// number, the kinds the checks there expect.
Json::Value MakeMacroInfoElement(const MacroInfoEntry& entry) {
    Json::Value element(Json::objectValue);
    element["Guid"] = DuiStringToUtf8(entry.guid);
    element["MacroName"] = DuiStringToUtf8(entry.name);
    element["MacroType"] = entry.type;
    return element;
}

std::vector<MacroFileEvent> ReadMacroEvents(const Json::Value& file) {
    std::vector<MacroFileEvent> events;
    const Json::Value& list = JsonMember(file, "Events");
    if (!list.isArray()) {
        // A missing "Events" counts as an empty macro and is not logged.
        if (!list.isNull()) WriteLog("macro file: \"Events\" is not a list, read as no events");
        return events;
    }
    events.reserve(list.size());
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        const Json::Value& element = list[i];
        if (!element.isObject()) {
            WriteLog("macro file: event " + std::to_string(i) + " is not an object, read as empty");
        }
        CheckKind(element, "Action", &Json::Value::isString, "macro file", i);
        CheckKind(element, "Button", &Json::Value::isNumeric, "macro file", i);
        CheckKind(element, "Type", &Json::Value::isNumeric, "macro file", i);
        // As in ReadMacroInfo, a damaged element still takes its place, so the number of events
        // equals the length of the list.
        events.push_back(ReadMacroFileEvent(element));
    }
    return events;
}

Json::Value MakeMacroEventFile(std::wstring_view guid, std::wstring_view name,
                               const std::vector<MacroFileEvent>& events) {
    Json::Value file(Json::objectValue);
    // Set to an array before the loop, so a macro without events is stored with an empty list and
    // not with null. The reference points into file, so the appends below fill the document
    // directly.
    Json::Value& list = file["Events"] = Json::Value(Json::arrayValue);
    for (const MacroFileEvent& e : events) list.append(MakeMacroFileEvent(e));
    file["Guid"] = DuiStringToUtf8(guid);
    file["MacroName"] = DuiStringToUtf8(name);
    file["Version"] = MACRO_FILE_VERSION;
    return file;
}
