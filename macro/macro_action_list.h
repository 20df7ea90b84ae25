#pragma once
// What the action list shows of an event file and what it writes back, apart from the rows
// that show it: a row's content from an event, and the "Events" built from the rows' shown
// delays and event records. Event files are outside input (users import them), so both
// sides take any document without throwing and without losing a good row for a bad one.
#include <json/value.h>

#include <span>
#include <string>
#include <vector>

// The delays a loaded event is shown with.
inline constexpr int MACRO_SHOWN_DELAY_MIN = 1;
inline constexpr int MACRO_SHOWN_DELAY_MAX = 65535;

// One action row as filled from an event.
struct MacroActionRowContent {
    bool pressed = false;   // "Action" is exactly "down"
    std::wstring keyText;   // language key; empty when the event has none
    std::wstring distance;  // a pointer move's "Button" in decimal; empty for other kinds
    int delay = MACRO_SHOWN_DELAY_MIN;
    std::wstring userData;  // the event's styled JSON text
};

// The row of an event. An element that is no object stands for an empty event (a release
// of nothing), so every row carries an object its save can update.
MacroActionRowContent MakeActionRowContent(const Json::Value& event);
// The rows of an event file's document, in order; none when "Events" is no array.
std::vector<MacroActionRowContent> ReadActionRows(const Json::Value& file);
// The shown delay of an event's "Delay": above 65534 it is 65535, 0 becomes 1.
int ShownMacroDelay(const Json::Value& delay);

// The styled JSON text a row keeps its event in, and its reading back: null for a text
// that is not a JSON object.
std::wstring EventUserData(const Json::Value& event);
Json::Value ParseEventUserData(const std::wstring& userData);

// "%dms" of a delay, and the delay a shown text stands for (its leading decimal number).
std::wstring FormatShownDelay(int delay);
int ParseShownDelay(const std::wstring& shown);

// What a row gives its save: its shown delay and its event record.
struct MacroActionRowState {
    std::wstring shownDelay;
    std::wstring userData;
};
// The saved "Events": each row's event with "Delay" the decimal text of the row's shown delay
// (an empty shown delay counts as 0). A row whose record is empty or is not an event object is
// left out, logged, and the rows after it are still written, so "Events" has no holes.
// savedUserData (when given) gets per row the record to keep: the updated event's text, or
// the old record for a row left out.
Json::Value BuildSavedEvents(std::span<const MacroActionRowState> rows, std::vector<std::wstring>* savedUserData);
