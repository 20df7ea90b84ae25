// Live recording into the action list (key and mouse events from the input hooks: append,
// insert before, insert after, replace) and the mouse-action inserts of the panel's menu and
// move buttons.
#include <algorithm>
#include <array>
#include <optional>

#include "core/json_value.h"
#include "macro/macro_action_list.h"
#include "macro/macro_action_row.h"
#include "macro/macro_control.h"
#include "macro/macro_files.h"
#include "macro/macro_limits.h"
#include "panels/key_function.h"
#include "panels/key_tables.h"
#include "platform/base/clock.h"
#include "platform/hook/hook.h"
#include "platform/hook/latchkit.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/window.h"

using namespace tolv::ui;

namespace {

// The last event each operation let through, shared by every panel of the process.
struct KeyMemory {
    // Scan code 0 with the extended flag 0 means that nothing is remembered. A cleared entry
    // therefore differs from that of a real key.
    uint32_t scanCode = 0;
    uint32_t extended = 0;
};
// Indexed by the RecordPosition cast to size_t, so each recording position has its own last key. A
// new position needs a larger array here and in gMouseMemory.
std::array<KeyMemory, 4> gKeyMemory{};
// Holds the last button message per position, with 0 for none.
std::array<uint32_t, 4> gMouseMemory{};

// The list first scrolls with its fifteenth row, since the test below asks for more than this
// number.
constexpr size_t kRowsShownBeforeScroll = 14;

// A key event of the hook: its direction, then its row of the scan-code table. Keys whose row
// is no keyboard key (the two swing scan codes) or carries neither a usage nor a modifier
// record nothing.
std::optional<RecordedMacroEvent> LookUpKey(uint32_t scanCode, bool extended, bool pressed) {
    // The table is searched by one-byte codes, so anything above 0xFF is turned away before the
    // loop.
    if (scanCode > 0xFF) return std::nullopt;
    // The index found here also picks the row of KeyboardKeyTable and the name in
    // KeyboardKeyNames. The three tables must keep the same order, or a key would be recorded as
    // another one.
    for (size_t i = 0; i < ScanCodeTable.size(); ++i) {
        const ScanCodeRow& sc = ScanCodeTable[i];
        // The extended flag is part of the match because two keys can share a scan code and differ
        // only in it, such as the main Enter and the one on the number pad.
        if (sc.scanCode != scanCode || sc.extended != (extended ? 1 : 0)) continue;
        const KeyFunction& row = KeyboardKeyTable[i];
        if (row.type != KEYFUNC_KEYBOARD) return std::nullopt;
        RecordedMacroEvent e;
        e.pressed = pressed;
        e.text = std::wstring(KeyboardKeyNames[i]);
        // The usage in param2 goes first. Only a row without one is recorded as a modifier, with
        // param1 as its value.
        if (row.param2 != 0) {
            e.button = row.param2;
            e.type = MACRO_EVENT_KEY;
        } else if (row.param1 != 0) {
            e.button = row.param1;
            e.type = MACRO_EVENT_MODIFIER;
        } else {
            return std::nullopt;
        }
        return e;
    }
    return std::nullopt;
}

// A mouse message of the hook library as one of the ten button events; none for the others.
std::optional<RecordedMacroEvent> LookUpMouse(uint32_t message, const tolv::MOUSEHOOKSTRUCTEX& record) {
    for (size_t i = 0; i < MOUSE_EVENT_BUTTON_ROWS; ++i) {
        const KeyFunction& row = MouseEventTable[i];
        if (row.id != message) continue;
        // Both X buttons send the same message, so the id alone does not tell them apart. The high
        // word of mouseData does: 0x00020000 >> 16 is 2, which is XBUTTON2 and gives mask 16. The
        // row with param1 8 is then skipped and the search goes on to the one with 16.
        if (message == tolv::WM_XBUTTONDOWN || message == tolv::WM_XBUTTONUP) {
            const uint32_t xbutton = record.mouseData >> 16;
            const uint8_t mask = xbutton == tolv::XBUTTON2 ? 16 : xbutton == tolv::XBUTTON1 ? 8 : 0;
            if (row.param1 != mask) continue;
        }
        return RecordedMacroEvent{row.param1, MACRO_EVENT_MOUSE_BUTTON, (row.param2 & MACRO_EVENT_PRESSED) != 0,
                             std::wstring(MouseEventNames[i])};
    }
    return std::nullopt;
}

}  // namespace

// Clears all four positions, and does so for each panel, as the memories are shared. A key whose
// release was never seen would otherwise still be remembered, and its next press in that position
// would be dropped as an auto-repeat.
void CMacroControlUI::ResetRecordMemories() {
    gKeyMemory.fill({});
    gMouseMemory.fill(0);
}

// Compares the event with the one key remembered for this position. Releases pass in any case, and
// a press is dropped only when it repeats the remembered key. With A down, A down, B down, A up, B
// up, the second A down is dropped. B then takes A's place, A up leaves the memory alone, and B up
// empties it.
bool CMacroControlUI::PassesKeyRepeatFilter(RecordPosition position, bool pressed, uint32_t scanCode, uint32_t extended) {
    KeyMemory& memory = gKeyMemory[static_cast<size_t>(position)];
    const bool same = memory.scanCode == scanCode && memory.extended == extended;
    if (pressed) {
        if (same) return false;  // the key's auto-repeat
        memory = {scanCode, extended};
    } else if (same) {
        // Forgetting the released key lets its next press through. A release of some other key
        // must not do this, or the key still held would record its repeats.
        memory = {};
    }
    return true;
}

// Drops a repeated message first, then a left click on the control that ends the recording. Two
// clicks of one button still pass, because the release between them changes the remembered
// message.
bool CMacroControlUI::PassesMouseFilters(RecordPosition position, uint32_t message, const tolv::MOUSEHOOKSTRUCTEX& record) {
    uint32_t& memory = gMouseMemory[static_cast<size_t>(position)];
    if (memory == message) return false;  // only the message counts: forward and back alike
    // Stored before the position test, so a click left out below still counts as the last message.
    memory = message;
    if (message != tolv::WM_LBUTTONDOWN && message != tolv::WM_LBUTTONUP) return true;
    // The click that stops the recording is not part of it.
    const wchar_t* name = position == RecordPosition::Append || position == RecordPosition::After
                              ? L"macro_redio_checkbox"
                              : L"macro_btn_stopredio";
    CControlUI* exclusion = Part(name);
    // Without the control or its manager there is no area to leave out, and the click is recorded.
    if (!exclusion || !m_pManager) return true;
    RECT rc = exclusion->GetPos();
    if (CWindowWnd* window = CWindowWnd::FromHandle(m_pManager->GetPaintWindow())) {
        // The control's rectangle is relative to its window, while the hook reports screen
        // coordinates. With the window at 300,200, a control at 10,20,110,50 becomes
        // 310,220,410,250.
        const RECT outer = window->GetWindowRect();
        rc = {rc.left + outer.left, rc.top + outer.top, rc.right + outer.left, rc.bottom + outer.top};
    }
    // Right and bottom edges lie outside: in a rectangle from 310 to 410, x 409 is inside and x
    // 410 is not.
    const bool inside = record.x >= rc.left && record.x < rc.right && record.y >= rc.top && record.y < rc.bottom;
    return !inside;
}

// Inserts one row and, when it can, completes the row above it. The time between two events is
// known only when the second arrives, so a measured delay goes to the earlier row and not to the
// new one.
void CMacroControlUI::AddRecordedRow(RecordPosition position, const RecordedMacroEvent& e) {
    CContainerUI* list = ActionList();
    if (!list) return;
    const int count = list->GetCount();
    // Limits: a recording never grows the list beyond what the device holds.
    if (count >= MAX_RECORDED_ROWS || count >= GetMacroEventLimit()) return;
    const int selected = GetSelectedActionIndex();
    // Before and After are relative to the selected row and add nothing without one.
    if (position != RecordPosition::Append && selected < 0) return;

    // A. Where the row goes.
    int index = count;
    if (position == RecordPosition::Before) {
        index = selected;
    } else if (position == RecordPosition::After) {
        // A negative position means that no row has been added after the selection yet. With row 4
        // selected, the first event goes to 5 and leaves 6 here, so the next one follows it and
        // the events keep their order. The minimum holds the index within a list that has become
        // shorter.
        index = m_insertAfterPosition >= 0 ? std::min(m_insertAfterPosition, count) : selected + 1;
        m_insertAfterPosition = index + 1;
    }
    // B. The measured delay of the row above.
    unsigned int measured = 0;
    // A mode other than these two leaves the measured delay at 0.
    if (m_MacroRedioTime == MACRO_DELAY_CONSTANT_TIME) {
        measured = m_MacroFixedTime;
    } else if (m_MacroRedioTime == MACRO_DELAY_RECORD_TIME) {
        const uint32_t now = tolv::GetTickCount();
        // Unsigned subtraction stays right across the wrap: from 0xFFFFFFF0 to 0x00000010 it gives
        // 32.
        const uint32_t elapsed = now - m_MacroLastTick;  // wraps like the tick count
        m_MacroLastTick = now;
        // A gap of 0 is raised to 1, and a long one is cut to the largest delay shown.
        measured = elapsed >= MACRO_SHOWN_DELAY_MAX ? MACRO_SHOWN_DELAY_MAX : elapsed == 0 ? 1 : elapsed;
    }
    // C. The row's own delay until the next event arrives.
    const unsigned int own = index == 0 || m_MacroRedioTime != MACRO_DELAY_CONSTANT_TIME ? 0 : m_MacroFixedTime;
    Json::Value event(Json::objectValue);
    event["Action"] = e.pressed ? "down" : "up";
    event["Button"] = e.button;
    // The delay is stored as decimal text, while the button and type are stored as numbers.
    event["Delay"] = std::to_string(own);
    event["Type"] = e.type;
    CMacroActionControlUI* row = InsertActionRow(index, event);
    if (!row) return;
    row->SetKeyText(e.text);
    row->SetDelay(static_cast<int>(own));
    // D. The row above takes the delay measured up to this event.
    if (index > 0 && m_MacroHasPrevious) {
        if (CMacroActionControlUI* above = GetActionRow(index - 1)) {
            above->SetDelay(static_cast<int>(measured));
            // The delay lives twice, in the shown text and in the row's user data, and both must
            // agree. User data that does not parse is left as it is.
            Json::Value record = ParseEventUserData(above->GetUserData());
            if (!record.isNull()) {
                record["Delay"] = std::to_string(measured);
                above->SetUserData(EventUserData(record));
            }
        }
    }
    // E.
    m_MacroHasPrevious = true;
    if (position == RecordPosition::Before) {
        // Before does not scroll here but leaves that to the timer. The other positions scroll at
        // once.
        if (m_pManager) m_pManager->SetTimer(this, MACRO_SCROLL_TIMER_ID, 50);
    } else if (list->GetCount() > static_cast<int>(kRowsShownBeforeScroll)) {
        // The layout is brought up to date before the scroll range is read, so that the range can
        // take in the new row.
        if (m_pManager) m_pManager->UpdateLayout();
        list->SetScrollPos(list->GetScrollRange());
    }
}

// Rewrites the button and type in the selected row's user data, then brings its texts in line. No
// row is added and no delay is measured.
void CMacroControlUI::ReplaceSelectedAction(const RecordedMacroEvent& e) {
    const int selected = GetSelectedActionIndex();
    CMacroActionControlUI* row = selected >= 0 ? GetActionRow(selected) : nullptr;
    if (!row) return;
    Json::Value record = ParseEventUserData(row->GetUserData());
    // Unreadable user data is replaced by an empty object, so the new button and type still have a
    // place.
    if (record.isNull()) record = Json::Value(Json::objectValue);
    // The row keeps its direction and delay; only what is pressed changes.
    record["Button"] = e.button;
    record["Type"] = e.type;
    row->SetUserData(EventUserData(record));
    row->SetKeyText(e.text);
    // The old row may have been a mouse move, whose distance means nothing for a key or button.
    row->SetDistanceText(L"");
    row->SetUpDown(JsonString(record, "Action") == "down");
}

// Takes the hook's arguments as they come: wParam is the message and lParam points to the key
// record, which is read only during the call.
void CMacroControlUI::RecordKey(RecordPosition position, tolv::WParam wParam, tolv::LParam lParam) {
    if (!ActionList() || lParam == 0) return;
    // Tested before the filter, so an event that has no row to replace does not enter the key
    // memory.
    if (position == RecordPosition::Replace && GetSelectedActionIndex() < 0) return;
    const auto* record = reinterpret_cast<const tolv::KBDLLHOOKSTRUCT*>(lParam);
    // With Alt held, Windows sends WM_SYSKEYDOWN instead of WM_KEYDOWN. Testing only the latter
    // would record those presses as releases.
    const bool pressed = wParam == tolv::WM_KEYDOWN || wParam == tolv::WM_SYSKEYDOWN;
    const uint32_t extended = record->flags & tolv::LLKHF_EXTENDED;
    if (!PassesKeyRepeatFilter(position, pressed, record->scanCode, extended)) return;
    const std::optional<RecordedMacroEvent> e = LookUpKey(record->scanCode, extended != 0, pressed);
    if (!e) return;
    if (position == RecordPosition::Replace) ReplaceSelectedAction(*e);
    else AddRecordedRow(position, *e);
}

void CMacroControlUI::RecordMouse(RecordPosition position, tolv::WParam wParam, tolv::LParam lParam) {
    if (!ActionList() || lParam == 0) return;
    if (position == RecordPosition::Replace && GetSelectedActionIndex() < 0) return;
    const auto& record = *reinterpret_cast<const tolv::MOUSEHOOKSTRUCTEX*>(lParam);
    const auto message = static_cast<uint32_t>(wParam);
    const std::optional<RecordedMacroEvent> e = LookUpMouse(message, record);
    // The lookup comes before the filter, so a message that is no button event, such as a move,
    // does not replace the remembered one.
    if (!e || !PassesMouseFilters(position, message, record)) return;
    if (position == RecordPosition::Replace) ReplaceSelectedAction(*e);
    else AddRecordedRow(position, *e);
}

void CMacroControlUI::RecordKeyEvent(tolv::WParam w, tolv::LParam l) { RecordKey(RecordPosition::Append, w, l); }
void CMacroControlUI::RecordKeyEventBefore(tolv::WParam w, tolv::LParam l) { RecordKey(RecordPosition::Before, w, l); }
void CMacroControlUI::RecordKeyEventAfter(tolv::WParam w, tolv::LParam l) { RecordKey(RecordPosition::After, w, l); }
void CMacroControlUI::ReplaceActionWithKey(tolv::WParam w, tolv::LParam l) { RecordKey(RecordPosition::Replace, w, l); }
void CMacroControlUI::RecordMouseEvent(tolv::WParam w, tolv::LParam l) { RecordMouse(RecordPosition::Append, w, l); }
void CMacroControlUI::RecordMouseEventBefore(tolv::WParam w, tolv::LParam l) { RecordMouse(RecordPosition::Before, w, l); }
void CMacroControlUI::RecordMouseEventAfter(tolv::WParam w, tolv::LParam l) { RecordMouse(RecordPosition::After, w, l); }
void CMacroControlUI::ReplaceActionWithMouse(tolv::WParam w, tolv::LParam l) { RecordMouse(RecordPosition::Replace, w, l); }

// ---- mouse-action inserts ----

namespace {

struct InsertEntry {
    uint32_t message;
    int parameter;  // -1: any
    int button;     // -1: the distance of the edit
    int type;
    // In the move rows this is the direction: left and up are true, right and down are false.
    bool pressed;
    const wchar_t* text;
    const wchar_t* distanceEdit;
};

constexpr InsertEntry kInserts[] = {
    {tolv::WM_LBUTTONDOWN, -1, 1, MACRO_EVENT_MOUSE_BUTTON, true, L"mouse_key_left", nullptr},
    {tolv::WM_LBUTTONUP, -1, 1, MACRO_EVENT_MOUSE_BUTTON, false, L"mouse_key_left", nullptr},
    {tolv::WM_RBUTTONDOWN, -1, 2, MACRO_EVENT_MOUSE_BUTTON, true, L"mouse_key_right", nullptr},
    {tolv::WM_RBUTTONUP, -1, 2, MACRO_EVENT_MOUSE_BUTTON, false, L"mouse_key_right", nullptr},
    {tolv::WM_MBUTTONDOWN, -1, 4, MACRO_EVENT_MOUSE_BUTTON, true, L"mouse_key_middle", nullptr},
    {tolv::WM_MBUTTONUP, -1, 4, MACRO_EVENT_MOUSE_BUTTON, false, L"mouse_key_middle", nullptr},
    {tolv::WM_XBUTTONDOWN, 0, 16, MACRO_EVENT_MOUSE_BUTTON, true, L"mouse_key_forward", nullptr},
    {tolv::WM_XBUTTONUP, 0, 16, MACRO_EVENT_MOUSE_BUTTON, false, L"mouse_key_forward", nullptr},
    {tolv::WM_XBUTTONDOWN, 1, 8, MACRO_EVENT_MOUSE_BUTTON, true, L"mouse_key_back", nullptr},
    {tolv::WM_XBUTTONUP, 1, 8, MACRO_EVENT_MOUSE_BUTTON, false, L"mouse_key_back", nullptr},
    {tolv::WM_MOUSEMOVE, 0, -1, MACRO_EVENT_MOVE_X, true, L"mouse_move_to_left_text", L"mouse_x_left_edit"},
    {tolv::WM_MOUSEMOVE, 1, -1, MACRO_EVENT_MOVE_X, false, L"mouse_move_to_right_text", L"mouse_x_right_edit"},
    {tolv::WM_MOUSEMOVE, 2, -1, MACRO_EVENT_MOVE_Y, true, L"mouse_move_to_up_text", L"mouse_y_up_edit"},
    {tolv::WM_MOUSEMOVE, 3, -1, MACRO_EVENT_MOVE_Y, false, L"mouse_move_to_down_text", L"mouse_y_down_edit"},
};

// Returns the first row that fits. WM_XBUTTONDOWN with 5 passes over the forward row, which wants
// 0, and ends at the back row. WM_MOUSEMOVE with 4 finds nothing and gives null.
const InsertEntry* FindInsert(uint32_t message, int parameter) {
    for (const InsertEntry& e : kInserts) {
        if (e.message != message) continue;
        // The X buttons: 0 is forward, any other value back.
        const bool xButton = message == tolv::WM_XBUTTONDOWN || message == tolv::WM_XBUTTONUP;
        if (e.parameter < 0 || e.parameter == parameter || (xButton && e.parameter == 1 && parameter != 0)) return &e;
    }
    return nullptr;
}

}  // namespace

// Adds one row from kInserts below the selected one, with the fixed time as its delay. It uses
// neither the recording filters nor the tick count.
void CMacroControlUI::InsertMouseAction(uint32_t message, int parameter) {
    const InsertEntry* entry = FindInsert(message, parameter);
    CContainerUI* list = ActionList();
    if (!entry || !list) return;  // a pair outside the table adds nothing
    int button = entry->button;
    if (button < 0) {
        CControlUI* edit = Part(entry->distanceEdit);
        // The distance is kept in one byte, 0 to 255.
        button = static_cast<int>(LeadingNumber(edit ? edit->GetText() : CDuiString()) & 0xFF);
    }
    // No selection counts as row 0, so the new row goes to index 1 in a filled list. An empty list
    // takes it at index 0.
    const int selected = std::max(GetSelectedActionIndex(), 0);
    const int index = list->GetCount() == 0 ? 0 : selected + 1;
    Json::Value event(Json::objectValue);
    event["Action"] = entry->pressed ? "down" : "up";
    event["Button"] = button;
    event["Delay"] = std::to_string(m_MacroFixedTime);
    event["Type"] = entry->type;
    CMacroActionControlUI* row = InsertActionRow(index, event);
    if (!row) return;
    row->SetKeyText(entry->text);
    row->SetDelay(static_cast<int>(m_MacroFixedTime));
    // The new row becomes the selection, so the next insert lands below it: a button down at 5 is
    // followed by its up at 6.
    SelectAction(index);
    list->LineDown();
}

// The numbers 0 to 3 are the parameters of the four move rows in kInserts and must change together
// with them.
void CMacroControlUI::InsertMouseMoveX(bool left) { InsertMouseAction(tolv::WM_MOUSEMOVE, left ? 0 : 1); }
void CMacroControlUI::InsertMouseMoveY(bool up) { InsertMouseAction(tolv::WM_MOUSEMOVE, up ? 2 : 3); }
// The left, right and middle rows accept any parameter, so the 0 has no effect.
void CMacroControlUI::InsertLeftButtonDown() { InsertMouseAction(tolv::WM_LBUTTONDOWN, 0); }
void CMacroControlUI::InsertLeftButtonUp() { InsertMouseAction(tolv::WM_LBUTTONUP, 0); }
void CMacroControlUI::InsertRightButtonDown() { InsertMouseAction(tolv::WM_RBUTTONDOWN, 0); }
void CMacroControlUI::InsertRightButtonUp() { InsertMouseAction(tolv::WM_RBUTTONUP, 0); }
void CMacroControlUI::InsertMiddleButtonDown() { InsertMouseAction(tolv::WM_MBUTTONDOWN, 0); }
void CMacroControlUI::InsertMiddleButtonUp() { InsertMouseAction(tolv::WM_MBUTTONUP, 0); }
// For the X buttons the parameter decides: 0 is forward and 1 is back.
void CMacroControlUI::InsertForwardButtonDown() { InsertMouseAction(tolv::WM_XBUTTONDOWN, 0); }
void CMacroControlUI::InsertForwardButtonUp() { InsertMouseAction(tolv::WM_XBUTTONUP, 0); }
void CMacroControlUI::InsertBackButtonDown() { InsertMouseAction(tolv::WM_XBUTTONDOWN, 1); }
void CMacroControlUI::InsertBackButtonUp() { InsertMouseAction(tolv::WM_XBUTTONUP, 1); }
