/*
 * Converts between event-file JSON and the plain values of action rows, without touching a
 * control. On loading, MakeActionRowContent normalises an element and keeps its whole JSON text in
 * the row. On saving, BuildSavedEvents parses that text again and replaces nothing but "Delay", so
 * members the list does not show survive a load and a save.
 */
#include "macro/macro_action_list.h"

#include <json/reader.h>
#include <json/writer.h>

#include <algorithm>
#include <string>

#include "core/device_records.h"
#include "core/diagnostics.h"
#include "core/json_value.h"
#include "macro/macro_files.h"
#include "panels/key_function.h"
#include "core/text_util.h"

int ShownMacroDelay(const Json::Value& delay) {
    const uint32_t value = MacroDelayValue(delay);
    if (value == 0) return MACRO_SHOWN_DELAY_MIN;
    // The limit is applied while the value is still unsigned, so the cast to int cannot turn a
    // huge delay negative.
    return static_cast<int>(std::min<uint32_t>(value, MACRO_SHOWN_DELAY_MAX));
}

std::wstring EventUserData(const Json::Value& event) {
    return Utf8ToDuiString(Json::StyledWriter().write(event));
}

Json::Value ParseEventUserData(const std::wstring& userData) {
    Json::Value event;
    Json::Reader reader;
    const std::string text = DuiStringToUtf8(userData);
    // Valid JSON such as "[1]" or "5" is refused too, because BuildSavedEvents sets a member on
    // the result and that needs an object.
    if (text.empty() || !reader.parse(text, event, false) || !event.isObject()) return Json::Value();
    return event;
}

MacroActionRowContent MakeActionRowContent(const Json::Value& element) {
    // A non-object is rebuilt as an object here; kept as it is, its text would fail
    // ParseEventUserData and the row would be left out of the next save.
    const Json::Value event = element.isObject() ? element : MakeMacroFileEvent(ReadMacroFileEvent(element));
    MacroActionRowContent row;
    const MacroFileEvent read = ReadMacroFileEvent(event);
    row.pressed = read.pressed;
    row.keyText = MacroEventKeyText(event);
    if (read.type == MACRO_EVENT_MOVE_X || read.type == MACRO_EVENT_MOVE_Y) row.distance = std::to_wstring(read.button);
    row.delay = ShownMacroDelay(JsonMember(event, "Delay"));
    row.userData = EventUserData(event);
    return row;
}

std::vector<MacroActionRowContent> ReadActionRows(const Json::Value& file) {
    std::vector<MacroActionRowContent> rows;
    const Json::Value& list = JsonMember(file, "Events");
    if (!list.isArray()) {
        // A missing "Events" is an ordinary empty macro and stays out of the log.
        if (!list.isNull()) WriteLog("macro file: \"Events\" is not a list, shown as no events");
        return rows;
    }
    rows.reserve(list.size());
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        if (!list[i].isObject()) WriteLog("macro file: event " + std::to_string(i) + " is not an object, shown as empty");
        rows.push_back(MakeActionRowContent(list[i]));
    }
    return rows;
}

std::wstring FormatShownDelay(int delay) { return std::to_wstring(delay) + L"ms"; }

int ParseShownDelay(const std::wstring& shown) {
    // Capped before the cast: a leading number of 4000000000 becomes 2147483647, not a negative
    // delay.
    return static_cast<int>(std::min<uint32_t>(LeadingNumber(shown), INT32_MAX));
}

Json::Value BuildSavedEvents(std::span<const MacroActionRowState> rows, std::vector<std::wstring>* savedUserData) {
    Json::Value events(Json::arrayValue);
    if (savedUserData) savedUserData->clear();
    for (size_t i = 0; i < rows.size(); ++i) {
        const MacroActionRowState& row = rows[i];
        Json::Value event = ParseEventUserData(row.userData);
        if (event.isNull()) {
            // Only a row made outside the editor's own paths can get here; its neighbours
            // are kept, so the file loses this row and nothing else.
            WriteLog("macro save: action row " + std::to_string(i) + " has no event record, left out");
            // The entry is pushed for a skipped row as well, since SaveMacroFile matches records
            // to rows by position.
            if (savedUserData) savedUserData->push_back(row.userData);
            continue;
        }
        event["Delay"] = std::to_string(ParseShownDelay(row.shownDelay));
        // The text has to be taken before the event is moved into the array below.
        if (savedUserData) savedUserData->push_back(EventUserData(event));
        events.append(std::move(event));
    }
    return events;
}
