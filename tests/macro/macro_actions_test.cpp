// The action list of the macro panel: rows filled from an event file, the moves at the ends of
// the list, revoke and delete, selection, saving the shown delays, export and import byte for
// byte, the event limit of imported files, and the recording options and macro type list.
#include "app/message_box.h"
#include "macro/macro_action_list.h"
#include "macro/macro_action_row.h"
#include "tests/macro/macro_panel_fixture.h"

namespace {

// An event element as the files hold it.
Json::Value Ev(const char* action, int button, int type, Json::Value delay) {
    // The delay is a Json::Value so that a test can store it as text, "35", or as a number, 35;
    // the loader has to accept both.
    Json::Value e;
    e["Action"] = action;
    e["Button"] = button;
    e["Delay"] = std::move(delay);
    e["Type"] = type;
    return e;
}

// n key events A, B, C ... with the delays 10, 20, 30 ...
Json::Value Keys(int n) {
    Json::Value list(Json::arrayValue);
    // Keys(3) gives down 4 "10", up 5 "20", down 6 "30". Even places are presses and odd ones
    // releases, and the buttons start again at 4 after 26 events. Later checks rely on this, for
    // example that row 1 is a release and row 3 has button 7.
    for (int i = 0; i < n; ++i) list.append(Ev(i % 2 ? "up" : "down", 4 + i % 26, 10, std::to_string(10 * (i + 1))));
    return list;
}

// Extends the panel fixture with a caught message box and with Show(), which writes one macro to
// disk, opens the panel and fills the action list from the file. Tests then work on the panel and
// check the rows through A() and Tags(), or the file through Saved(). Row numbers change with
// moves and deletions while tags stay with their rows, so tags tell which event ended up where.
class MacroActions : public MacroPanel {
protected:
    void SetUp() override {
        MacroPanel::SetUp();
        SetMessageBoxHandler([this](const MessageBoxRequest& r) {
            // Texts are collected and the box is answered with 1 at once, so an import over the
            // limit does not wait for a user.
            messages_.push_back(r.text);
            return 1;
        });
    }
    void TearDown() override {
        // The handler captures this, so it must be gone before the fixture is destroyed.
        SetMessageBoxHandler(nullptr);
        MacroPanel::TearDown();
    }
    // One macro holding the events, opened and shown.
    void Show(const Json::Value& events) {
        // The order matters: the files must exist before the panel opens, and a macro must be
        // selected before ShowSelectedMacro can fill the list. The layout pass at the end gives
        // the rows the positions that the scroll and click tests read.
        WriteNames({"m"});
        WriteEvents(0, events);
        Open();
        Row(0)->SetSelected(true);
        panel_->ShowSelectedMacro();
        Pm().UpdateLayout();
    }
    CMacroActionControlUI* A(int i) { return panel_->GetActionRow(i); }
    std::vector<uintptr_t> Tags() {
        std::vector<uintptr_t> tags;
        for (int i = 0; i < panel_->GetActionCount(); ++i) tags.push_back(A(i)->GetTag());
        return tags;
    }
    bool Enabled(const wchar_t* name) { return Pm().FindControl(name)->IsEnabled(); }
    // Reads the file again from disk, so it shows what was stored and not what the panel holds.
    Json::Value Saved(int i = 0) { return store_.ReadJsonFile(FromFsPath(EventFile(i))); }

    std::vector<std::wstring> messages_;
};

TEST_F(MacroActions, RowsShowTheEventsOfTheFile) {
    Json::Value events(Json::arrayValue);
    events.append(Ev("down", 4, 10, "35"));     // A pressed
    events.append(Ev("DOWN", 4, 10, 35));       // a number delay; "DOWN" is a release
    events.append(Ev("down", 40, 4, "0"));      // move left by 40, delay 0 shows 1
    events.append(Ev("up", 16, 1, "70000"));    // forward released, shown at the ceiling
    events.append(Ev("down", 3, 1, "5"));       // no button 3: no text
    events.append(Json::Value(7));              // not an object: an empty release
    Show(events);
    ASSERT_EQ(panel_->GetActionCount(), 6);
    EXPECT_EQ(Tags(), (std::vector<uintptr_t>{0, 1, 2, 3, 4, 5}));
    struct Want {
        const wchar_t* key;
        bool down;
        const wchar_t* delay;
        const wchar_t* distance;
    };
    // The key text is an identifier that is translated for display. A move shows its distance,
    // here 40 from the Button member, while the other rows leave the distance empty. Delays are
    // brought into 1 to 65535: "0" shows as 1ms and "70000" as 65535ms.
    const Want want[] = {{L"keyboard_key_A", true, L"35ms", L""},         {L"keyboard_key_A", false, L"35ms", L""},
                         {L"mouse_move_to_left_text", true, L"1ms", L"40"}, {L"mouse_key_forward", false, L"65535ms", L""},
                         {L"", true, L"5ms", L""},                          {L"", false, L"1ms", L""}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(A(i)->GetKeyText(), want[i].key);
        EXPECT_EQ(A(i)->IsDown(), want[i].down);
        EXPECT_EQ(A(i)->GetDelay(), want[i].delay);
        EXPECT_EQ(A(i)->GetDistanceText(), want[i].distance);
        // Even the row made from the bare 7 carries an object, so code that reads a row's event
        // back needs no special case for it.
        EXPECT_TRUE(ParseEventUserData(A(i)->GetUserData()).isObject());
    }
    EXPECT_EQ(Pm().FindControl(L"macro_action_key_text")->GetText(), L"A");  // shown translated
    // Filling the list selects no row. Export needs only rows and is on, while insert and revoke
    // need a selected row and stay off.
    EXPECT_EQ(panel_->GetSelectedActionIndex(), -1);
    EXPECT_TRUE(Enabled(L"macro_btn_export"));
    EXPECT_FALSE(Enabled(L"macro_btn_insert"));
    EXPECT_FALSE(Enabled(L"macro_btn_revoke"));

    // With no macro selected the list is empty and export and recording are off.
    Row(0)->SetSelected(false);
    panel_->ShowSelectedMacro();
    EXPECT_EQ(panel_->GetActionCount(), 0);
    EXPECT_FALSE(Enabled(L"macro_btn_export"));
    EXPECT_FALSE(Enabled(L"macro_redio_checkbox"));
}

TEST_F(MacroActions, MovesAtTheEndsOfTheList) {
    // The operations as member-function pointers, as a dispatch table holds them: the build
    // must call the panel correctly through them (GCC's vptr check once broke such calls).
    using Op = void (CMacroControlUI::*)();
    constexpr Op Top = &CMacroControlUI::MoveActionToTop;
    constexpr Op Bottom = &CMacroControlUI::MoveActionToBottom;
    constexpr Op Up = &CMacroControlUI::MoveActionUp;
    constexpr Op Down = &CMacroControlUI::MoveActionDown;
    struct Case {
        const char* name;
        Op op;
        int n;
        int selected;
        std::vector<uintptr_t> order;
        int selectedAfter;
    };
    // Rows count from 0. In the first case row 3 goes to the front and the others keep their
    // order, giving 3, 0, 1, 2, 4, and the selection follows the row to 0. Moves past an end, and
    // a move with -1 selected, must leave both order and selection as they were.
    const Case cases[] = {
        {"top of row 3 of 5", Top, 5, 3, {3, 0, 1, 2, 4}, 0},
        {"top of the first", Top, 5, 0, {0, 1, 2, 3, 4}, 0},
        {"bottom of row 1 of 4", Bottom, 4, 1, {0, 2, 3, 1}, 3},
        {"bottom of the last", Bottom, 4, 3, {0, 1, 2, 3}, 3},
        {"up of row 2", Up, 4, 2, {0, 2, 1, 3}, 1},
        {"up of the first", Up, 4, 0, {0, 1, 2, 3}, 0},
        {"down of row 1", Down, 4, 1, {0, 2, 1, 3}, 2},
        {"down of the last", Down, 4, 3, {0, 1, 2, 3}, 3},
        {"up in a one-row list", Up, 1, 0, {0}, 0},
        {"down in a one-row list", Down, 1, 0, {0}, 0},
        {"nothing selected", Top, 3, -1, {0, 1, 2}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loads the list again for each case, so the order left by the previous move does not
        // carry over.
        Show(Keys(c.n));
        panel_->SelectAction(c.selected);
        (panel_->*c.op)();
        EXPECT_EQ(Tags(), c.order);
        EXPECT_EQ(panel_->GetSelectedActionIndex(), c.selectedAfter);
        if (c.selectedAfter >= 0) {
            EXPECT_TRUE(A(c.selectedAfter)->HasSelectedLook());
        }
    }
}

TEST_F(MacroActions, AMovedRowIsRefilledFromItsEvent) {
    Show(Keys(3));
    A(1)->SetDelay(0);  // as a recording leaves a row
    Json::Value event = ParseEventUserData(A(1)->GetUserData());
    event["Delay"] = "0";
    // The label and the stored event are set separately; the refill reads the event, so its delay
    // has to be 0 too.
    A(1)->SetUserData(EventUserData(event));
    panel_->SelectAction(1);
    panel_->MoveActionUp();
    EXPECT_EQ(A(0)->GetTag(), 1u);
    // The move rebuilds the row from its event by the rule used when loading, where a delay of 0
    // shows as 1.
    EXPECT_EQ(A(0)->GetDelay(), L"1ms");
    EXPECT_EQ(A(0)->GetKeyText(), L"keyboard_key_B");
}

TEST_F(MacroActions, MovesScrollTheRowsAfterIntoView) {
    Show(Keys(40));
    auto* list = dynamic_cast<CContainerUI*>(Pm().FindControl(L"macro_action_list_layout"));
    // Without overflow there would be nothing to scroll, and the checks below would prove nothing.
    ASSERT_GT(list->GetScrollRange().cy, 0);
    // Positions are stale after a scroll until the layout runs again. A row counts as in view only
    // if it lies wholly inside the list box.
    auto inView = [&](int i) {
        Pm().UpdateLayout();
        const RECT& rc = A(i)->GetPos();
        const RECT& box = list->GetPos();
        return rc.top >= box.top && rc.bottom <= box.bottom;
    };
    panel_->SelectAction(30);
    panel_->MoveActionUp();  // 30 + 5 < 40: row 35 comes into view
    EXPECT_TRUE(inView(35));
    // Not being at the end shows that the move scrolled to row 35 and did not simply jump to the
    // bottom.
    EXPECT_LT(list->GetScrollPos().cy, list->GetScrollRange().cy);
    // Back to the top, so that reaching the end must be the work of the next move.
    list->HomeUp();
    panel_->SelectAction(36);
    panel_->MoveActionUp();  // 36 + 5 is not below 40: to the end
    EXPECT_EQ(list->GetScrollPos().cy, list->GetScrollRange().cy);
    // The previous move left the selection on row 35; taking it to the front must scroll the list
    // back to the start.
    panel_->MoveActionToTop();
    EXPECT_EQ(list->GetScrollPos().cy, 0);
}

TEST_F(MacroActions, RevokeDeleteAndClear) {
    Show(Keys(4));
    panel_->SelectAction(0);
    panel_->RemoveActionBeforeSelection();  // nothing above the first row
    EXPECT_EQ(panel_->GetActionCount(), 4);
    panel_->SelectAction(2);
    panel_->RemoveActionBeforeSelection();
    // Revoke removed row 1, the one above the selection. The selected row moved up to index 1 but
    // is still the one with tag 2.
    EXPECT_EQ(Tags(), (std::vector<uintptr_t>{0, 2, 3}));
    EXPECT_EQ(panel_->GetSelectedActionIndex(), 1);
    EXPECT_EQ(A(1)->GetTag(), 2u);
    panel_->DeleteSelectedAction();
    EXPECT_EQ(Tags(), (std::vector<uintptr_t>{0, 3}));
    // Deleting drops the selection instead of passing it to the next row, so a second delete does
    // nothing until a row is chosen.
    EXPECT_EQ(panel_->GetSelectedActionIndex(), -1);
    panel_->DeleteSelectedAction();  // no selection: nothing
    EXPECT_EQ(panel_->GetActionCount(), 2);
    panel_->SelectAction(1);
    panel_->ClearActions();
    EXPECT_EQ(panel_->GetActionCount(), 0);
    EXPECT_FALSE(Enabled(L"macro_btn_export"));
    EXPECT_FALSE(Enabled(L"macro_btn_insert"));
    EXPECT_FALSE(Enabled(L"macro_btn_revoke"));
}

TEST_F(MacroActions, SelectionAndHover) {
    Show(Keys(3));
    panel_->SelectAction(1);
    EXPECT_EQ(panel_->GetSelectedActionIndex(), 1);
    EXPECT_EQ(A(1)->GetUserSelectData(), L"true");
    EXPECT_EQ(A(0)->GetUserSelectData(), L"false");
    EXPECT_TRUE(Enabled(L"macro_btn_insert"));
    EXPECT_TRUE(Enabled(L"macro_btn_revoke"));
    // Searched inside the row, because each row has parts with the same names and a search of the
    // whole window would not tell them apart.
    auto* key = dynamic_cast<CLabelUI*>(FindNamedDescendant(*A(1), L"macro_action_key_text"));
    auto* icon = FindNamedDescendant(*A(1), L"macro_action_ico");
    EXPECT_EQ(key->GetTextColor(), MACRO_ACTION_TEXT_SELECTED);
    EXPECT_EQ(icon->GetBkImage(), MACRO_ACTION_UP_SELECT);  // row 1 is a release
    panel_->HighlightAction(1, false);  // the selected row keeps its look
    EXPECT_TRUE(A(1)->HasSelectedLook());
    // Hover uses the same look as selection, so leaving a row must restore the normal look only
    // where the row is not the selected one.
    panel_->HighlightAction(2, true);
    EXPECT_TRUE(A(2)->HasSelectedLook());
    panel_->HighlightAction(2, false);
    EXPECT_FALSE(A(2)->HasSelectedLook());
    EXPECT_EQ(FindNamedDescendant(*A(2), L"macro_action_ico")->GetBkImage(), MACRO_ACTION_DOWN_NORMAL);

    // A press on a row's part is that part's click, which the main window turns into a selection.
    Driver().Clear();
    const POINT at = Driver().PointIn(L"MacroActionControlItemLayout");
    TEventUI press;
    press.Type = UIEVENT_BUTTONDOWN;
    press.pSender = Pm().FindControl(at);
    press.ptMouse = at;
    press.pSender->Event(press);
    // The click is reported under the name of the row's part, not of the row. The receiver
    // therefore has to get from the part to its row, and FindActionIndexByTag turns that row's tag
    // into an index.
    EXPECT_EQ(Driver().Count(L"click", L"MacroActionControlItemLayout"), 1);
    EXPECT_EQ(panel_->FindActionIndexByTag(A(0)->GetTag()), 0);
    EXPECT_EQ(panel_->FindActionIndexByTag(99), -1);

    panel_->SelectAction(-1);
    EXPECT_EQ(panel_->GetSelectedActionIndex(), -1);
    EXPECT_FALSE(Enabled(L"macro_btn_insert"));
    EXPECT_FALSE(Enabled(L"macro_btn_revoke"));
}

TEST_F(MacroActions, SaveStoresTheShownDelays) {
    Show(Keys(3));
    A(0)->SetDelay(120);
    A(1)->SetDelay(5);
    // Writes the label directly, past SetDelay, to leave a row with no number to read.
    FindNamedDescendant(*A(2), L"macro_action_delay_text")->SetText(L"");  // empty: saved as 0
    panel_->SaveSelectedMacro();
    const Json::Value file = Saved();
    ASSERT_EQ(file["Events"].size(), 3u);
    EXPECT_EQ(file["Events"][0]["Delay"], "120");
    EXPECT_EQ(file["Events"][1]["Delay"], "5");
    EXPECT_EQ(file["Events"][2]["Delay"], "0");
    // Saving writes the 0 back to the label as it is; the lift to 1 happens on loading, as the
    // reload below shows.
    EXPECT_EQ(A(2)->GetDelay(), L"0ms");
    // Saving also updates the event kept in the row, so a later move, which refills from that
    // event, does not bring the old delay back.
    EXPECT_EQ(ParseEventUserData(A(0)->GetUserData())["Delay"], "120");
    EXPECT_EQ(file["Guid"], Guid(0));
    EXPECT_EQ(file["MacroName"], "m");
    EXPECT_EQ(file["Version"], 64);
    // JsonCpp returns member names sorted, so this checks which members exist; their order in the
    // text is checked by the search that follows.
    EXPECT_EQ(file.getMemberNames(), (std::vector<std::string>{"Events", "Guid", "MacroName", "Version"}));
    const std::string text = ReadText(EventFile(0));
    EXPECT_LT(text.find("\"Events\""), text.find("\"Version\""));

    // Reloaded, the list is the same; delay 0 shows as 1.
    panel_->ReloadSelectedMacro();
    ASSERT_EQ(panel_->GetActionCount(), 3);
    EXPECT_EQ(A(0)->GetDelay(), L"120ms");
    EXPECT_EQ(A(2)->GetDelay(), L"1ms");

    panel_->ClearActions();
    panel_->SaveSelectedMacro();
    // An empty list leaves the member out altogether instead of writing an empty array.
    EXPECT_FALSE(Saved().isMember("Events"));
}

TEST_F(MacroActions, ARowWithoutAnEventRecordCostsOnlyThatRow) {
    Show(Keys(4));
    A(1)->SetUserData(L"");
    A(2)->SetUserData(L"{ not json");
    panel_->SaveSelectedMacro();
    const Json::Value events = Saved()["Events"];
    ASSERT_EQ(events.size(), 2u);  // no hole, and the last row is kept
    // Rows 1 and 2 have lost their events, so the file holds rows 0 and 3, whose buttons are 4 + 0
    // and 4 + 3.
    EXPECT_EQ(events[0]["Button"], 4);
    EXPECT_EQ(events[1]["Button"], 7);
    for (const Json::Value& e : events) EXPECT_TRUE(e.isObject());
}

TEST_F(MacroActions, ExportAndImportCopyByteForByte) {
    Show(Keys(2));
    // Bytes a text-mode copy would change: CR LF, a lone LF, a 0x1A, no line end at the end.
    const std::string bytes =
        "{\r\n\"Events\":[{\"Action\":\"down\",\"Button\":4,\"Delay\":\"7\",\"Type\":10}],\n\"Note\":\"\x1A\"}";
    // Binary mode keeps the line ends as written, and the temporary stream is closed at the end of
    // the statement, so the panel reads the complete file.
    std::ofstream(EventFile(0), std::ios::binary) << bytes;
    const fs::path exported = dir_.Path() / "out.mac";
    Row(0)->SetSelected(false);
    panel_->ExportMacroFile(FromFsPath(exported));  // no macro selected: nothing
    EXPECT_FALSE(fs::exists(exported));
    Row(0)->SetSelected(true);
    panel_->ExportMacroFile(FromFsPath(exported));
    EXPECT_EQ(ReadText(exported), bytes);

    const CDuiString name = panel_->ImportMacroFile(FromFsPath(exported));
    // The new macro takes its name from the file name without the extension.
    EXPECT_EQ(name, L"out");
    ASSERT_EQ(panel_->GetMacroCount(), 2);
    EXPECT_EQ(panel_->GetSelectedMacroIndex(), 1);
    // The row's user data is the stem of the macro's own file, so the copy is found under that and
    // not under "out".
    const fs::path imported = folder_ / (DuiStringToUtf8(Row(1)->GetUserData()) + ".mac");
    // With one event the file is under the limit and is copied unparsed; the Note member and the
    // mixed line ends would not survive being written anew as JSON.
    EXPECT_EQ(ReadText(imported), bytes);
    ASSERT_EQ(panel_->GetActionCount(), 1);
    EXPECT_EQ(A(0)->GetKeyText(), L"keyboard_key_A");
    EXPECT_EQ(A(0)->GetDelay(), L"7ms");
    EXPECT_TRUE(messages_.empty());

    EXPECT_EQ(panel_->ImportMacroFile(L""), L"");
    // A source that cannot be read still makes the macro, with an empty file.
    EXPECT_EQ(panel_->ImportMacroFile(FromFsPath(dir_.Path() / "gone.mac")), L"gone");
    EXPECT_EQ(panel_->GetActionCount(), 0);
}

TEST_F(MacroActions, ImportCutsToTheModelsEventLimitAndTellsOnce) {
    struct Case {
        int model;
        int events;
        int kept;
    };
    // For each limit one file is one event over and one exactly full: 63 becomes 62 with a
    // message, 62 stays 62 without one. The last case is far over and loses 38 of its 100 events.
    for (const Case c : {Case{4, 63, 62}, Case{4, 62, 62}, Case{5, 253, 252}, Case{5, 252, 252}, Case{26, 100, 62}}) {
        SCOPED_TRACE(std::to_string(c.model) + ": " + std::to_string(c.events));
        messages_.clear();
        // Set before Open and the import, since the limit depends on the model.
        model_ = c.model;
        WriteNames({});
        Open();
        const fs::path source = dir_.Path() / "long.mac";
        Json::Value file;
        file["Events"] = Keys(c.events);
        file["Guid"] = "kept";
        ASSERT_TRUE(store_.WriteJsonFileChecked(FromFsPath(source), file));
        ASSERT_EQ(panel_->ImportMacroFile(FromFsPath(source)), L"long");
        // The list was emptied for this case, so the imported macro is row 0.
        const Json::Value saved = store_.ReadJsonFile(FromFsPath(folder_ / (DuiStringToUtf8(Row(0)->GetUserData()) + ".mac")));
        EXPECT_EQ(saved["Events"].size(), static_cast<unsigned>(c.kept));
        EXPECT_EQ(saved["Guid"], "kept");  // the other members stay
        EXPECT_EQ(panel_->GetActionCount(), c.kept);
        if (c.events > c.kept) {
            ASSERT_EQ(messages_.size(), 1u);
            const std::wstring n = std::to_wstring(c.kept);
            EXPECT_EQ(messages_[0], L"A macro can hold at most " + n + L" events on this device: only the first " + n +
                                        L" were kept.");
        } else {
            EXPECT_TRUE(messages_.empty());
        }
    }
}

TEST_F(MacroActions, ImportIntoAFullListAddsNothing) {
    WriteNames({});
    Open();
    // AddMacro returns an empty name on failure, so each call is checked to be sure that the list
    // is really full.
    for (int i = 0; i < MAX_MACROS; ++i) ASSERT_FALSE(panel_->AddMacro().empty());
    const fs::path source = dir_.Path() / "x.mac";
    std::ofstream(source) << "{}";
    EXPECT_EQ(panel_->ImportMacroFile(FromFsPath(source)), L"");
    // The chosen path is remembered even though no macro was added.
    EXPECT_EQ(panel_->GetImportPath(), FromFsPath(source));
    EXPECT_EQ(panel_->GetMacroCount(), MAX_MACROS);
}

TEST_F(MacroActions, TheScrollTimerBringsTheSelectionIntoView) {
    Show(Keys(40));
    auto* list = dynamic_cast<CContainerUI*>(Pm().FindControl(L"macro_action_list_layout"));
    panel_->SelectAction(39);
    ASSERT_TRUE(Pm().SetTimer(panel_, MACRO_SCROLL_TIMER_ID, 50));
    // The timer runs at 50 ms. After 49 nothing has moved, which also shows that SelectAction does
    // not scroll by itself; one more millisecond fires it.
    Driver().StepTimers(clock_, 49);
    EXPECT_EQ(list->GetScrollPos().cy, 0);
    Driver().StepTimers(clock_, 1);
    EXPECT_EQ(list->GetScrollPos().cy, list->GetScrollRange().cy);
    list->HomeUp();
    // 200 ms would be four more periods, and a timer still running would scroll the list down
    // again.
    Driver().StepTimers(clock_, 200);  // killed when it fired
    EXPECT_EQ(list->GetScrollPos().cy, 0);
}

TEST_F(MacroActions, RecordingDisablesTheEditorAndTakesTheConstantDelay) {
    Show(Keys(2));
    panel_->SelectAction(0);
    // Moves the clock on so that a last tick left at its old value would differ from the tick
    // expected below.
    clock_.Advance(1234);
    panel_->StartRecord(MACRO_DELAY_RECORD_TIME, 4);
    EXPECT_EQ(panel_->m_MacroRedioTime, MACRO_DELAY_RECORD_TIME);
    EXPECT_EQ(panel_->m_MacroLastTick, GetTickCount());
    EXPECT_EQ(panel_->m_MacroFixedTime, 50u);
    for (const wchar_t* part : {L"macro_catalogue_layout", L"macro_content_layout", L"macro_redio_operation_layout",
                                L"macro_action_operation_layout", L"macro_btn_export"}) {
        EXPECT_FALSE(Enabled(part)) << part;
    }
    EXPECT_FALSE(dynamic_cast<CContainerUI*>(Pm().FindControl(L"macro_catalogue_layout"))->IsMouseChildEnabled());
    EXPECT_TRUE(dynamic_cast<COptionUI*>(Pm().FindControl(L"macro_redio_checkbox"))->IsSelected());
    EXPECT_TRUE(Enabled(L"macro_redio_checkbox"));  // the switch stops the recording
    EXPECT_TRUE(Enabled(L"macro_btn_stopredio"));
    panel_->StopRecord();
    EXPECT_TRUE(Enabled(L"macro_catalogue_layout"));
    EXPECT_TRUE(Enabled(L"macro_btn_export"));
    // Row 0 was selected before the recording and still is, so revoke comes back on; with no
    // selection it would stay off.
    EXPECT_TRUE(Enabled(L"macro_btn_revoke"));
    EXPECT_FALSE(dynamic_cast<COptionUI*>(Pm().FindControl(L"macro_redio_checkbox"))->IsSelected());

    struct Case {
        const wchar_t* typed;
        unsigned int before;
        const wchar_t* shown;
        unsigned int taken;
    };
    // The number is read from the front of the text: "12ms" gives 12, while a leading blank, a
    // plus sign or a letter gives 0. Values over 65535 are cut to it. "050" is already in range
    // and keeps its text. For "abc" the constant before is 7, which shows that bad input gives 0
    // and does not fall back to the old value.
    const Case cases[] = {
        {L"70000", 50, L"65535", 65535}, {L"050", 50, L"050", 50}, {L"", 50, L"0", 0},  {L"12ms", 50, L"12", 12},
        {L" 70", 50, L"0", 0},           {L"+70", 50, L"0", 0},    {L"-x", 50, L"0", 0},
        {L"-5", 50, L"65535", 65535},    {L"abc", 7, L"0", 0},     {L"99999999999", 50, L"65535", 65535},
    };
    auto* edit = Pm().FindControl(L"macro_fixed_time_edit");
    for (const Case& c : cases) {
        SCOPED_TRACE(DuiStringToUtf8(c.typed));
        panel_->m_MacroFixedTime = c.before;
        edit->SetText(c.typed);
        panel_->StartRecord(MACRO_DELAY_CONSTANT_TIME, 4);
        panel_->StopRecord();
        EXPECT_EQ(edit->GetText(), c.shown);
        EXPECT_EQ(panel_->m_MacroFixedTime, c.taken);
    }
    // Other modes leave the constant alone.
    edit->SetText(L"80");
    panel_->StartRecord(MACRO_DELAY_IGNORE_TIME, 4);
    // The last case of the table left 65535, and the 80 now in the edit is not taken because this
    // mode has no use for it.
    EXPECT_EQ(panel_->m_MacroFixedTime, 65535u);
}

TEST_F(MacroActions, DelayOptions) {
    Show(Keys(1));
    EXPECT_FALSE(panel_->IsCustomDelayChecked());
    Driver().Clear();
    ASSERT_TRUE(Driver().Click(L"macro_redio_customize_delay_checkbox"));
    EXPECT_TRUE(panel_->IsCustomDelayChecked());
    panel_->EnableFixedDelayEdit(true);
    EXPECT_TRUE(Enabled(L"macro_fixed_time_edit"));
    panel_->SetRecordDelayChecked(true);
    EXPECT_FALSE(panel_->IsCustomDelayChecked());
    // Setting the option from code still raises its change event, once, so listeners see it as
    // they would a click.
    EXPECT_EQ(Driver().Count(L"selectchanged", L"macro_redio_delay_checkbox"), 1);
}

TEST_F(MacroActions, TheTypeListByModelAndTheStoredType) {
    const std::set<int> shown = {9, 10, 15, 16, 17, 19, 20, 21, 25, 28, 29, 30, 31, 32, 34, 35, 36, 37};
    for (int model = 0; model <= 40; ++model) EXPECT_EQ(ModelHasMacroTypes(model), shown.count(model) == 1) << model;
    // 33 lacks the type list and 34 has it. The order matters too: the loop ends with model 34
    // open, and the rest of the test works on that panel.
    for (int model : {33, 34}) {
        model_ = model;
        WriteNames({"a", "b"});
        Open();
        EXPECT_EQ(Pm().FindControl(L"macro_type_combo_option")->IsVisible(), model == 34) << model;
    }
    auto* option = Pm().FindControl(L"macro_type_combo_option");
    // The spelling of the control name has to match the layout; a corrected one would find
    // nothing.
    auto item = [&](int i) { return dynamic_cast<COptionUI*>(Pm().FindControl(L"macro_type_combo_itme_" + std::to_wstring(i))); };
    EXPECT_TRUE(item(0)->IsSelected());
    EXPECT_EQ(option->GetText(), L"Play once");

    // Kept to prove that choosing a type with no macro selected does not touch the file.
    const std::string before = ReadText(folder_ / "macro.config");
    panel_->SelectMacroType(3);  // no macro selected: shown, not stored
    EXPECT_EQ(option->GetText(), item(3)->GetText());
    EXPECT_EQ(panel_->GetSelectedMacroTypeItem(), 3);
    EXPECT_EQ(ReadText(folder_ / "macro.config"), before);

    Row(1)->SetSelected(true);
    panel_->SelectMacroType(2);
    EXPECT_EQ(Entries()[1].type, 2);
    Row(0)->SetSelected(true);
    panel_->ShowSelectedMacro();
    // Showing another macro puts its own stored type back: 0 for the first, and 2 again for the
    // second.
    EXPECT_EQ(panel_->GetSelectedMacroTypeItem(), 0);
    Row(1)->SetSelected(true);
    panel_->ShowSelectedMacro();
    EXPECT_EQ(panel_->GetSelectedMacroTypeItem(), 2);

    panel_->SelectMacroType(6);  // outside 0-5: every item cleared, nothing stored
    for (int i = 0; i < MACRO_TYPE_COUNT; ++i) EXPECT_FALSE(item(i)->IsSelected());
    // 0 is also the answer when no item is selected, so it does not prove that item 0 is chosen.
    EXPECT_EQ(panel_->GetSelectedMacroTypeItem(), 0);
    EXPECT_EQ(Entries()[1].type, 2);

    auto* box = Pm().FindControl(L"macro_type_combo_box");
    panel_->ShowMacroTypeList(true);
    EXPECT_TRUE(box->IsVisible());
    EXPECT_EQ(box->GetFixedWidth(), 166);
    EXPECT_EQ(box->GetFixedHeight(), 128);
    EXPECT_TRUE(dynamic_cast<COptionUI*>(option)->IsSelected());
    // Setting the text also closes the list: the box is hidden and its height goes from 128 to 0.
    panel_->SetMacroTypeText(L"Toggle");
    EXPECT_EQ(option->GetText(), L"Toggle");
    EXPECT_EQ(option->GetToolTip(), L"Toggle");
    EXPECT_FALSE(box->IsVisible());
    EXPECT_EQ(box->GetFixedHeight(), 0);
    item(4)->Selected(true, false);
    panel_->RefreshMacroTypeText();
    EXPECT_EQ(option->GetText(), item(4)->GetText());
}

TEST(MacroEventLimit, ByModel) {
    const std::set<int> small = {4, 6, 12, 18, 23, 24, 26};
    // The range runs past the listed models at both ends, from -1 to 40, to show that a model not
    // in the set gets the larger limit.
    for (int model = -1; model <= 40; ++model) {
        EXPECT_EQ(MacroEventLimit(model), small.count(model) ? MACRO_EVENT_LIMIT_SMALL : MACRO_EVENT_LIMIT) << model;
    }
}

}  // namespace
