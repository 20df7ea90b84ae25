// Live recording and the mouse-action inserts, driven by key and mouse records fed through the
// input hooks into a window that relays them to the panel as the main window does, on the
// manual clock: auto-repeat, interleaved keys, left and right modifiers, the forward/back
// repeat, the click that stops a recording, the three delay modes, the event limit, insert
// before, after and replace; the button and move inserts; and a macro recorded, saved and
// read back.
#include "macro/device_hook.h"
#include "macro/macro_action_list.h"
#include "macro/macro_action_row.h"
#include "platform/hook/hook_injector.h"
#include "platform/winmsg/registered_messages.h"
#include "platform/winmsg/window.h"
#include "tests/macro/macro_panel_fixture.h"

namespace {

constexpr uint32_t kScanA = 0x1E, kScanB = 0x30, kScanC = 0x2E, kScanD = 0x20, kScanCtrl = 0x1D;

class MacroRecording : public MacroPanel {
protected:
    void SetUp() override {
        MacroPanel::SetUp();
        CMacroControlUI::ResetRecordMemories();
    }
    void TearDown() override {
        hook_.RemoveHooks();
        MacroPanel::TearDown();
    }
    // One macro holding the events, shown, with its window relaying the hook messages.
    void Show(const Json::Value& events = Json::Value(Json::arrayValue)) {
        WriteNames({"m"});
        WriteEvents(0, events);
        Open();
        window_->onCustomMessage = [this](UINT m, WParam w, LParam l, bool& handled) -> LResult {
            handled = true;
            const wchar_t* const names[] = {
                L"WM_HOOK_KEY_KBMACRO_MSG",  L"WM_HOOK_KEY_KBMACROPREVIOUS_MSG", L"WM_HOOK_KEY_KBMACROLATER_MSG",
                L"WM_HOOK_KEY_KBMACROSINGLE_MSG", L"WM_HOOK_KEY_MSMACRO_MSG", L"WM_HOOK_KEY_MSMACROPREVIOUS_MSG",
                L"WM_HOOK_KEY_MSMACROLATER_MSG", L"WM_HOOK_KEY_MSMACROSINGLE_MSG"};
            int which = -1;
            for (int i = 0; i < 8; ++i) {
                if (m == RegisterWindowMessage(names[i])) which = i;
            }
            switch (which) {
            case 0: panel_->RecordKeyEvent(w, l); return 0;
            case 1: panel_->RecordKeyEventBefore(w, l); return 0;
            case 2: panel_->RecordKeyEventAfter(w, l); return 0;
            case 3: panel_->ReplaceActionWithKey(w, l); return 0;
            case 4: panel_->RecordMouseEvent(w, l); return 0;
            case 5: panel_->RecordMouseEventBefore(w, l); return 0;
            case 6: panel_->RecordMouseEventAfter(w, l); return 0;
            case 7: panel_->ReplaceActionWithMouse(w, l); return 0;
            default: break;
            }
            handled = false;
            return 0;
        };
        Row(0)->SetSelected(true);
        panel_->ShowSelectedMacro();
        Pm().UpdateLayout();
    }
    // Starts a recording as the main window does: the options, then both hooks in the mode.
    void Start(int hookMode, int delayMode) {
        panel_->StartRecord(delayMode, 4);
        ASSERT_EQ(hook_.SetHook(0, hookMode, window_->GetHWND(), true, true), 1);
    }
    void Stop() {
        panel_->StopRecord();
        hook_.RemoveHooks();
    }
    void Key(uint32_t scan, bool down, bool extended = false) {
        KBDLLHOOKSTRUCT record;
        record.scanCode = scan;
        record.vkCode = 0x41;
        record.flags = (extended ? LLKHF_EXTENDED : 0) | (down ? 0 : LLKHF_UP);
        InjectKeyboardEvent(down ? WM_KEYDOWN : WM_KEYUP, record);
    }
    void Mouse(uint32_t message, POINT at = {-1, -1}, uint32_t xbutton = 0) {
        MOUSEHOOKSTRUCTEX record;
        record.x = at.x;
        record.y = at.y;
        record.mouseData = xbutton << 16;
        InjectMouseEvent(message, record);
    }
    CMacroActionControlUI* A(int i) { return panel_->GetActionRow(i); }
    Json::Value EventOf(int i) { return ParseEventUserData(A(i)->GetUserData()); }
    // Rows as "text action button/type delay", e.g. "keyboard_key_A down 4/10 120ms".
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        for (int i = 0; i < panel_->GetActionCount(); ++i) {
            const Json::Value e = EventOf(i);
            rows.push_back(DuiStringToUtf8(A(i)->GetKeyText()) + " " + e["Action"].asString() + " " +
                           std::to_string(e["Button"].asInt()) + "/" + std::to_string(e["Type"].asInt()) + " " +
                           DuiStringToUtf8(A(i)->GetDelay()));
        }
        return rows;
    }

    CDeviceHook hook_;
};

TEST_F(MacroRecording, AutoRepeatAndInterleavedKeys) {
    Show();
    Start(HOOK_MODE_KBMACRO, MACRO_DELAY_IGNORE_TIME);
    Key(kScanA, true);
    Key(kScanA, true);  // auto-repeat
    Key(kScanA, true);
    Key(kScanB, true);
    Key(kScanB, false);  // empties the memory
    Key(kScanA, true);   // A's next repeat is taken again
    Key(kScanA, true);
    Key(kScanA, false);
    Key(kScanC, false);  // released after the start, pressed before: an up alone
    Stop();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"keyboard_key_A down 4/10 0ms", "keyboard_key_B down 5/10 0ms",
                                                "keyboard_key_B up 5/10 0ms", "keyboard_key_A down 4/10 0ms",
                                                "keyboard_key_A up 4/10 0ms", "keyboard_key_C up 6/10 0ms"}));
}

TEST_F(MacroRecording, LeftAndRightModifiersAndKeysThatRecordNothing) {
    Show();
    Start(HOOK_MODE_KBMACRO, MACRO_DELAY_IGNORE_TIME);
    Key(kScanCtrl, true);
    Key(kScanCtrl, true, true);  // the same key with the extended flag: right Ctrl
    Key(0x7D, true);             // the two swing scan codes are no keys
    Key(0x7E, true);
    Key(0x1FF, true);            // no scan code of the table
    Stop();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"keyboard_key_LCtrl down 1/9 0ms", "keyboard_key_RCtrl down 16/9 0ms"}));
}

TEST_F(MacroRecording, MouseButtonsForwardBackAndTheStoppingClick) {
    Show();
    Start(HOOK_MODE_KBMACRO, MACRO_DELAY_IGNORE_TIME);
    Mouse(WM_XBUTTONDOWN, {5, 5}, XBUTTON2);  // forward
    Mouse(WM_XBUTTONDOWN, {5, 5}, XBUTTON1);  // back: the same message, a repeat
    Mouse(WM_XBUTTONUP, {5, 5}, XBUTTON1);
    Mouse(WM_MOUSEWHEEL, {5, 5});             // not a button
    Mouse(WM_XBUTTONDOWN, {5, 5}, 3);         // no such X button
    // A click on the record switch stops the recording and is not part of it; a right click is.
    const POINT sw = Driver().PointIn(L"macro_redio_checkbox");
    const RECT outer = window_->GetWindowRect();
    const POINT screen{sw.x + outer.left, sw.y + outer.top};
    Mouse(WM_RBUTTONDOWN, screen);
    Mouse(WM_RBUTTONUP, screen);
    Mouse(WM_LBUTTONDOWN, screen);
    Mouse(WM_LBUTTONUP, screen);
    Stop();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"mouse_key_forward down 16/1 0ms", "mouse_key_back up 8/1 0ms",
                                                "mouse_key_right down 2/1 0ms", "mouse_key_right up 2/1 0ms"}));
    EXPECT_TRUE(A(0)->IsDown());
    EXPECT_FALSE(A(1)->IsDown());
}

TEST_F(MacroRecording, MeasuredDelays) {
    Show();
    Start(HOOK_MODE_KBMACRO, MACRO_DELAY_RECORD_TIME);
    clock_.Advance(10);
    Key(kScanA, true);
    EXPECT_EQ(A(0)->GetDelay(), L"0ms");
    clock_.Advance(120);
    Key(kScanB, true);
    clock_.Advance(70000);
    Key(kScanC, true);
    Key(kScanD, true);  // the same millisecond
    Stop();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"keyboard_key_A down 4/10 120ms", "keyboard_key_B down 5/10 65535ms",
                                                "keyboard_key_C down 6/10 1ms", "keyboard_key_D down 7/10 0ms"}));
    EXPECT_EQ(EventOf(0)["Delay"], "120");

    // Appending to rows already there: the last one takes the time since the start.
    Start(HOOK_MODE_KBMACRO, MACRO_DELAY_RECORD_TIME);
    clock_.Advance(300);
    Key(kScanA, false);
    Stop();
    EXPECT_EQ(A(3)->GetDelay(), L"300ms");
    EXPECT_EQ(A(4)->GetDelay(), L"0ms");
}

TEST_F(MacroRecording, ConstantDelays) {
    Show();
    Pm().FindControl(L"macro_fixed_time_edit")->SetText(L"50");
    Start(HOOK_MODE_KBMACRO, MACRO_DELAY_CONSTANT_TIME);
    Key(kScanA, true);
    EXPECT_EQ(A(0)->GetDelay(), L"0ms");  // the only row of the list, until a second comes
    Key(kScanA, false);
    Key(kScanB, true);
    Stop();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"keyboard_key_A down 4/10 50ms", "keyboard_key_A up 4/10 50ms",
                                                "keyboard_key_B down 5/10 50ms"}));
}

TEST_F(MacroRecording, TheEventLimitOfTheModel) {
    struct Case {
        int model;
        int rows;
        int after;
    };
    for (const Case c : {Case{4, 61, 62}, Case{5, 251, 252}}) {
        SCOPED_TRACE(c.model);
        model_ = c.model;
        Json::Value events(Json::arrayValue);
        for (int i = 0; i < c.rows; ++i) events.append(ParseJson(R"({"Action":"down","Button":4,"Delay":"5","Type":10})"));
        Show(events);
        CMacroControlUI::ResetRecordMemories();
        Start(HOOK_MODE_KBMACRO, MACRO_DELAY_IGNORE_TIME);
        Key(kScanA, true);
        Key(kScanA, false);
        Key(kScanB, true);
        Stop();
        EXPECT_EQ(panel_->GetActionCount(), c.after);
        // Inserts of the menu are not held to the limit.
        panel_->InsertLeftButtonDown();
        EXPECT_EQ(panel_->GetActionCount(), c.after + 1);
    }
}

TEST_F(MacroRecording, InsertBeforeAndAfterTheSelectedRow) {
    Json::Value events(Json::arrayValue);
    events.append(ParseJson(R"({"Action":"down","Button":30,"Delay":"40","Type":10})"));  // S: key 1
    events.append(ParseJson(R"({"Action":"up","Button":30,"Delay":"40","Type":10})"));
    Show(events);
    panel_->SelectAction(0);
    Start(HOOK_MODE_KBMACROLATER, MACRO_DELAY_RECORD_TIME);
    clock_.Advance(100);
    Key(kScanA, true);
    clock_.Advance(20);
    Key(kScanB, true);
    clock_.Advance(30);
    Key(kScanC, true);
    Stop();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"keyboard_key_1 down 30/10 100ms", "keyboard_key_A down 4/10 20ms",
                                                "keyboard_key_B down 5/10 30ms", "keyboard_key_C down 6/10 0ms",
                                                "keyboard_key_1 up 30/10 40ms"}));
    EXPECT_EQ(panel_->GetSelectedActionIndex(), 0);

    // Before the first row: the new row is row 0 with delay 0; the old first row keeps its own.
    Start(HOOK_MODE_KBMACROPREVIOUS, MACRO_DELAY_RECORD_TIME);
    clock_.Advance(70);
    Key(kScanD, true);
    EXPECT_EQ(Rows()[0], "keyboard_key_D down 7/10 0ms");
    EXPECT_EQ(A(1)->GetDelay(), L"100ms");
    EXPECT_EQ(panel_->GetSelectedActionIndex(), 1);  // the selection stays on its row
    Key(kScanD, false);  // goes between the new row and the selected one
    Stop();
    EXPECT_EQ(Rows()[1], "keyboard_key_D up 7/10 0ms");
    EXPECT_EQ(A(0)->GetDelay(), L"1ms");
    EXPECT_EQ(panel_->GetSelectedActionIndex(), 2);
    // The scroll timer brings the selection into view once it fires.
    Driver().StepTimers(clock_, 50);
}

TEST_F(MacroRecording, ReplaceKeepsTheDirectionAndDelay) {
    Json::Value events(Json::arrayValue);
    events.append(ParseJson(R"({"Action":"down","Button":4,"Delay":"77","Type":10})"));
    events.append(ParseJson(R"({"Action":"up","Button":40,"Delay":"5","Type":4})"));
    Show(events);
    panel_->SelectAction(0);
    Start(HOOK_MODE_KBMACROSINGLE, MACRO_DELAY_IGNORE_TIME);
    Key(kScanB, false);
    Stop();
    EXPECT_EQ(Rows()[0], "keyboard_key_B down 5/10 77ms");
    EXPECT_TRUE(A(0)->IsDown());
    EXPECT_EQ(panel_->GetActionCount(), 2);
    panel_->SelectAction(1);
    Start(HOOK_MODE_KBMACROSINGLE, MACRO_DELAY_IGNORE_TIME);
    Mouse(WM_MBUTTONDOWN);
    Stop();
    EXPECT_EQ(Rows()[1], "mouse_key_middle up 4/1 5ms");
    EXPECT_EQ(A(1)->GetDistanceText(), L"");
}

TEST_F(MacroRecording, InsertsAndReplaceNeedASelection) {
    Json::Value events(Json::arrayValue);
    events.append(ParseJson(R"({"Action":"down","Button":4,"Delay":"77","Type":10})"));
    Show(events);
    for (int mode : {HOOK_MODE_KBMACROPREVIOUS, HOOK_MODE_KBMACROLATER, HOOK_MODE_KBMACROSINGLE}) {
        SCOPED_TRACE(mode);
        Start(mode, MACRO_DELAY_IGNORE_TIME);
        Key(kScanB, true);
        Key(kScanB, false);
        Mouse(WM_RBUTTONDOWN);
        Mouse(WM_RBUTTONUP);
        Stop();
        EXPECT_EQ(Rows(), (std::vector<std::string>{"keyboard_key_A down 4/10 77ms"}));
    }
}

TEST_F(MacroRecording, ButtonInsertsGoBelowTheSelectionWithTheConstantDelay) {
    Show();
    panel_->InsertLeftButtonDown();  // an empty list: the only row, selected
    EXPECT_EQ(panel_->GetActionCount(), 1);
    EXPECT_EQ(panel_->GetSelectedActionIndex(), 0);
    panel_->SelectAction(-1);
    panel_->InsertRightButtonDown();  // none selected: below the first row
    EXPECT_EQ(Rows()[1], "mouse_key_right down 2/1 50ms");
    panel_->SelectAction(0);
    // "left_click" of the menu: the down insert, then the up insert.
    panel_->InsertLeftButtonDown();
    panel_->InsertLeftButtonUp();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"mouse_key_left down 1/1 50ms", "mouse_key_left down 1/1 50ms",
                                                "mouse_key_left up 1/1 50ms", "mouse_key_right down 2/1 50ms"}));
    EXPECT_EQ(panel_->GetSelectedActionIndex(), 2);
    panel_->InsertForwardButtonUp();
    panel_->InsertBackButtonDown();
    EXPECT_EQ(Rows()[3], "mouse_key_forward up 16/1 50ms");
    EXPECT_EQ(Rows()[4], "mouse_key_back down 8/1 50ms");
    panel_->InsertMouseAction(WM_MOUSEWHEEL, 0);  // no such insert: nothing
    panel_->InsertMouseAction(WM_MOUSEMOVE, 7);
    EXPECT_EQ(panel_->GetActionCount(), 6);

    // After a recording in constant-time mode took 80, the inserts use 80.
    Pm().FindControl(L"macro_fixed_time_edit")->SetText(L"80");
    panel_->StartRecord(MACRO_DELAY_CONSTANT_TIME, 4);
    panel_->StopRecord();
    panel_->InsertMiddleButtonUp();
    EXPECT_EQ(Rows()[5], "mouse_key_middle up 4/1 80ms");
}

TEST_F(MacroRecording, MoveInsertsTakeTheirDistance) {
    Show();
    struct Case {
        const wchar_t* edit;
        const wchar_t* typed;
        bool x;  // InsertMouseMoveX, else InsertMouseMoveY
        bool flag;
        const char* row;
        const wchar_t* distance;
    };
    const Case cases[] = {
        {L"mouse_x_left_edit", L"300", true, true, "mouse_move_to_left_text down 44/4 50ms", L"44"},
        {L"mouse_x_right_edit", L"12ab", true, false, "mouse_move_to_right_text up 12/4 50ms", L"12"},
        {L"mouse_y_up_edit", L"", false, true, "mouse_move_to_up_text down 0/5 50ms", L"0"},
        {L"mouse_y_down_edit", L"255", false, false, "mouse_move_to_down_text up 255/5 50ms", L"255"},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(DuiStringToUtf8(c.edit));
        Pm().FindControl(c.edit)->SetText(c.typed);
        if (c.x) panel_->InsertMouseMoveX(c.flag);
        else panel_->InsertMouseMoveY(c.flag);
        EXPECT_EQ(Rows()[i], c.row);
        EXPECT_EQ(A(i)->GetDistanceText(), c.distance);
        EXPECT_EQ(panel_->GetSelectedActionIndex(), i);
        ++i;
    }
}

TEST_F(MacroRecording, ARecordedMacroIsSavedAndReadBack) {
    Show();
    Start(HOOK_MODE_KBMACRO, MACRO_DELAY_RECORD_TIME);
    clock_.Advance(5);
    Key(kScanCtrl, true);
    clock_.Advance(40);
    Key(kScanA, true);
    clock_.Advance(60);
    Key(kScanA, false);
    clock_.Advance(25);
    Mouse(WM_LBUTTONDOWN);
    clock_.Advance(90);
    Mouse(WM_LBUTTONUP);
    Key(kScanCtrl, false);
    Stop();
    panel_->SaveSelectedMacro();
    const std::vector<std::string> recorded = Rows();

    const Json::Value file = store_.ReadJsonFile(FromFsPath(EventFile(0)));
    const char* want[][4] = {{"down", "1", "9", "40"}, {"down", "4", "10", "60"}, {"up", "4", "10", "25"},
                             {"down", "1", "1", "90"}, {"up", "1", "1", "1"},     {"up", "1", "9", "0"}};
    ASSERT_EQ(file["Events"].size(), 6u);
    for (Json::ArrayIndex i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const Json::Value& e = file["Events"][i];
        EXPECT_EQ(e["Action"], want[i][0]);
        EXPECT_EQ(std::to_string(e["Button"].asInt()), want[i][1]);
        EXPECT_EQ(std::to_string(e["Type"].asInt()), want[i][2]);
        EXPECT_EQ(e["Delay"], want[i][3]);
    }
    // Read back by a fresh panel, the same events show (the last delay 0 shows as 1).
    window_.reset();
    Open();
    Row(0)->SetSelected(true);
    panel_->ShowSelectedMacro();
    std::vector<std::string> again = Rows();
    ASSERT_EQ(again.size(), recorded.size());
    EXPECT_EQ(again.back(), "keyboard_key_LCtrl up 1/9 1ms");
    again.back() = recorded.back();
    EXPECT_EQ(again, recorded);
}

}  // namespace
