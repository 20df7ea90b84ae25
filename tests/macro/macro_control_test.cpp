// The macro list panel built from the skin: loading "macro.config", add to the cap, rename,
// delete and select, the tags of the rows, the macro type, damaged index files, and a snapshot
// of the panel with a selected row and one being renamed.
#include "tests/macro/macro_panel_fixture.h"

namespace {

// A fresh load numbers the tags 0, 1, 2 in file order, so tag and index agree here. They part as
// soon as a row is deleted.
TEST_F(MacroPanel, LoadBuildsOneRowPerElementWithTagsAndGuids) {
    WriteNames({"fire", "Jump", "reload"});
    Open();
    ASSERT_EQ(panel_->GetMacroCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Row(i)->GetTag(), static_cast<uintptr_t>(i));
        // The fixture numbers the identifiers in their last digit: row 1 carries
        // 2024_01_01_00_00_00_001. The concatenation fits the three-digit last group only while i
        // is below 10.
        EXPECT_EQ(Row(i)->GetUserData(), L"2024_01_01_00_00_00_00" + std::to_wstring(i));
        EXPECT_FALSE(Row(i)->IsSelected());
    }
    EXPECT_EQ(Row(1)->GetMacroName(), L"Jump");
    EXPECT_EQ(Row(1)->GetNameEdit()->GetToolTip(), L"Jump");
    EXPECT_EQ(panel_->GetMacroNames(), (std::vector<CDuiString>{L"fire", L"Jump", L"reload"}));
    // -1 means that no row is selected. A load must not select one by itself, because SetMacroType
    // and the delete both behave differently once a macro is selected.
    EXPECT_EQ(panel_->GetSelectedMacroIndex(), -1);
    EXPECT_TRUE(dynamic_cast<COptionUI*>(Pm().FindControl(L"macro_redio_delay_checkbox"))->IsSelected());
    EXPECT_FALSE(Pm().FindControl(L"macro_fixed_time_edit")->IsEnabled());
    // Callers that hold a tag must look the index up. Tag 7 was given to no row, so the search
    // ends with -1 and not with a nearby row.
    EXPECT_EQ(panel_->FindMacroIndexByTag(2), 2);
    EXPECT_EQ(panel_->FindMacroIndexByTag(7), -1);
}

TEST_F(MacroPanel, RowsSelectOneAtATime) {
    WriteNames({"a", "b", "c"});
    Open();
    // Only the click and the SetSelected call below should be counted, so what was recorded while
    // the panel opened is dropped first.
    Driver().Clear();
    ASSERT_TRUE(Driver().Click(L"MacroNameControlItemLayout"));  // the first row
    EXPECT_EQ(panel_->GetSelectedMacroIndex(), 0);
    // Selecting from code follows the same rules as a click: row 0 loses its selection and one
    // selectchanged is sent. The loss itself sends none, or the count below would be 3.
    Row(2)->SetSelected(true);
    EXPECT_EQ(panel_->GetSelectedMacroIndex(), 2);
    EXPECT_FALSE(Row(0)->IsSelected());
    EXPECT_EQ(Driver().Count(L"selectchanged"), 2);
}

TEST_F(MacroPanel, MissingConfigGivesAnEmptyListAndTheFirstAddWritesIt) {
    Open();
    EXPECT_EQ(panel_->GetMacroCount(), 0);
    // Opening only reads. A user who never adds a macro gets no index file.
    EXPECT_FALSE(fs::exists(folder_ / "macro.config"));
    EXPECT_EQ(panel_->AddMacro(), L"macro_1");
    const std::vector<MacroInfoEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, L"macro_1");
    EXPECT_EQ(entries[0].type, 0);
    EXPECT_TRUE(IsMacroGuid(entries[0].guid));
    // The row and the file entry must share the identifier, since it is the link from a row to its
    // event file.
    EXPECT_EQ(Row(0)->GetUserData(), entries[0].guid);
    // A plain add leaves the selection alone, unlike AddMacroFromImport, which selects the new
    // row.
    EXPECT_FALSE(Row(0)->IsSelected());
    EXPECT_FALSE(fs::exists(folder_ / (DuiStringToUtf8(entries[0].guid) + ".mac")));  // no events yet
}

TEST_F(MacroPanel, AddsToTheCapThenRefuses) {
    // The names leave a gap, with the upper one in other case. Number 1 is taken and MACRO_3
    // blocks macro_3, so the first add fills in macro_2.
    WriteNames({"macro_1", "MACRO_3"});
    Open();
    EXPECT_EQ(panel_->AddMacro(), L"macro_2");
    // Three rows exist by now, so the loop starts at 3 and ends with exactly MAX_MACROS of them.
    for (int i = 3; i < MAX_MACROS; ++i) EXPECT_FALSE(panel_->AddMacro().empty());
    ASSERT_EQ(panel_->GetMacroCount(), MAX_MACROS);
    // The text is kept to show that a refused add does not even rewrite the file.
    const std::string before = ReadText(folder_ / "macro.config");
    EXPECT_EQ(panel_->AddMacro(), L"");
    // With a path set, a missing path cannot be the reason for the empty result below, which
    // leaves the cap.
    panel_->SetImportPath(L"/home/u/fire.mac");
    EXPECT_EQ(panel_->AddMacroFromImport(), L"");
    EXPECT_EQ(panel_->GetMacroCount(), MAX_MACROS);
    EXPECT_EQ(ReadText(folder_ / "macro.config"), before);
    // Every macro has its own identifier, as file names must be.
    std::set<std::wstring> guids;
    // The adds ran in a tight loop, where a plain time stamp could easily repeat. A repeated
    // identifier would make two macros share one event file, and the set would come out smaller
    // than the list.
    for (const MacroInfoEntry& e : Entries()) guids.insert(e.guid);
    EXPECT_EQ(guids.size(), static_cast<size_t>(MAX_MACROS));
}

TEST_F(MacroPanel, AddAppendsWhenTheFileHoldsMoreThanTheList) {
    WriteNames({"a"});
    Open();
    // Another writer added an entry the list does not show; it must survive the add.
    WriteNames({"a", "b"});
    EXPECT_EQ(panel_->AddMacro(), L"macro_1");
    const std::vector<MacroInfoEntry> entries = Entries();
    // The panel showed one row while the file held two entries, so the new macro is row 1 but
    // entry 2. An add that wrote the panel's own list back would have lost "b".
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].name, L"b");
    EXPECT_EQ(entries[2].name, L"macro_1");
}

TEST_F(MacroPanel, ImportIsNamedAfterTheFileAndSelected) {
    WriteNames({"macro"});
    Open();
    Driver().Clear();
    panel_->SetImportPath(L"C:\\Users\\u\\Macro.mac");
    // The folder and the extension are cut off, which leaves "Macro". That equals the existing
    // "macro" when case is ignored, so _1 is added, and the file's own capital letter is kept.
    EXPECT_EQ(panel_->AddMacroFromImport(), L"Macro_1");
    EXPECT_EQ(panel_->GetSelectedMacroIndex(), 1);
    EXPECT_EQ(Driver().Count(L"selectchanged"), 1);
    EXPECT_EQ(Entries()[1].name, L"Macro_1");
}

TEST_F(MacroPanel, Rename) {
    // RenameMacro reports in two ways. The result is the typed name, or empty when it was blank or
    // the index is outside the list. The index turns to -1 when another macro has the name: typing
    // JUMP into "fire" still returns JUMP, so a caller must look at the index to notice the clash.
    // A macro never clashes with itself, which is why FIRE replaces fire.
    struct Case {
        const char* name;
        int index;
        std::wstring typed;
        std::wstring result;
        int indexAfter;
        std::wstring stored;  // row 0's name in the file and on the row afterwards
    } cases[] = {
        {"another's name in other case", 0, L"JUMP", L"JUMP", -1, L"fire"},
        {"own name in other case", 0, L"FIRE", L"FIRE", 0, L"FIRE"},
        {"blank", 0, L"   ", L"", 0, L"fire"},
        {"spaces at the ends kept", 0, L" a ", L" a ", 0, L" a "},
        {"a new name", 0, L"burst", L"burst", 0, L"burst"},
        {"outside the list", 5, L"x", L"", 5, L"fire"},
    };
    for (const Case& c : cases) {
        // The files are written and the panel opened anew for each case, so a rename that succeeds
        // cannot change the next case.
        WriteNames({"fire", "jump"});
        Open();
        // Index 5 has no row to type into. RenameMacro is still called with it below.
        if (c.index < panel_->GetMacroCount()) TypeName(c.index, c.typed);
        // RenameMacro writes to its argument, so it gets a copy and the table keeps the index it
        // started from.
        int index = c.index;
        EXPECT_EQ(panel_->RenameMacro(index), c.result) << c.name;
        EXPECT_EQ(index, c.indexAfter) << c.name;
        // After a clash or a blank name the row must show the stored name again, not the rejected
        // text, so the row and the file are held to the same value.
        EXPECT_EQ(Row(0)->GetMacroName(), c.stored) << c.name;
        EXPECT_EQ(Entries()[0].name, c.stored) << c.name;
        EXPECT_EQ(Entries()[1].name, L"jump") << c.name;
    }
}

TEST_F(MacroPanel, RevertPutsTheStoredNameBack) {
    WriteNames({"fire"});
    Open();
    // The text reaches the row alone. Without a RenameMacro call the stored name is still "fire",
    // which is what the revert brings back.
    TypeName(0, L"fi re");
    panel_->RevertMacroName(0);
    EXPECT_EQ(Row(0)->GetMacroName(), L"fire");
    panel_->RevertMacroName(3);  // nothing happens
}

TEST_F(MacroPanel, DeleteRemovesRowElementAndEventFile) {
    WriteNames({"a", "b", "c"});
    Open();
    EXPECT_EQ(panel_->DeleteMacro(1), 1);
    ASSERT_EQ(panel_->GetMacroCount(), 2);
    const std::vector<MacroInfoEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    // Row and entry move up together: "c" goes from 2 to 1 in the file and, as checked below, on
    // the panel too.
    EXPECT_EQ(entries[1].name, L"c");
    EXPECT_EQ(entries[1].guid, L"2024_01_01_00_00_00_002");  // its event file keeps its name
    EXPECT_FALSE(fs::exists(folder_ / "2024_01_01_00_00_00_001.mac"));
    EXPECT_TRUE(fs::exists(folder_ / "2024_01_01_00_00_00_002.mac"));
    EXPECT_EQ(Row(1)->GetMacroName(), L"c");
}

TEST_F(MacroPanel, DeletesOfSelectedAndOtherRows) {
    WriteNames({"a", "b", "c"});
    Open();
    auto* actions = dynamic_cast<CContainerUI*>(Pm().FindControl(L"macro_action_list_layout"));
    ASSERT_NE(actions, nullptr);
    // The label marks the action list. Its count of 1 or 0 tells whether a delete emptied the
    // list.
    actions->Add(new CLabelUI);
    Row(1)->SetSelected(true);
    panel_->DeleteMacro(0);  // another row: the shown macro stays
    EXPECT_EQ(actions->GetCount(), 1);
    EXPECT_TRUE(Pm().FindControl(L"macro_redio_checkbox")->IsEnabled());
    // The selected row was 1 and moved up when row 0 went. The selection belongs to the row, not
    // to its position.
    EXPECT_EQ(panel_->GetSelectedMacroIndex(), 0);
    panel_->DeleteMacro(0);  // the selected one
    EXPECT_EQ(actions->GetCount(), 0);
    // One macro is still in the list here, but the one being shown is gone, so its controls must
    // not stay usable.
    EXPECT_FALSE(Pm().FindControl(L"macro_redio_checkbox")->IsEnabled());
    EXPECT_FALSE(Pm().FindControl(L"macro_btn_export")->IsEnabled());  // the emptied list has nothing to export
    panel_->DeleteMacro(0);  // the last one: the editing parts go off
    EXPECT_EQ(panel_->GetMacroCount(), 0);
    EXPECT_FALSE(Pm().FindControl(L"macro_btn_export")->IsEnabled());
    EXPECT_FALSE(Pm().FindControl(L"macro_action_layout")->IsEnabled());
    EXPECT_EQ(Entries().size(), 0u);
}

TEST_F(MacroPanel, DeletesOutsideTheListChangeNothing) {
    WriteNames({"a", "b"});
    Open();
    const std::string before = ReadText(folder_ / "macro.config");
    // Index 2 is the first one past the two rows. -1 is also what GetSelectedMacroIndex gives
    // without a selection, so handing that straight to DeleteMacro does nothing.
    for (int index : {-1, -2, 2, 50, 1 << 30}) {
        EXPECT_EQ(panel_->DeleteMacro(index), -1) << index;
    }
    EXPECT_EQ(panel_->GetMacroCount(), 2);
    EXPECT_EQ(ReadText(folder_ / "macro.config"), before);
    EXPECT_TRUE(fs::exists(folder_ / "2024_01_01_00_00_00_000.mac"));
    EXPECT_TRUE(fs::exists(folder_ / "2024_01_01_00_00_00_001.mac"));
}

TEST_F(MacroPanel, TagsStayUniqueAfterDeleteAndAdd) {
    WriteNames({"a", "b", "c"});
    Open();
    panel_->DeleteMacro(0);
    panel_->AddMacro();
    std::set<uintptr_t> tags;
    for (int i = 0; i < panel_->GetMacroCount(); ++i) tags.insert(Row(i)->GetTag());
    EXPECT_EQ(tags.size(), 3u);
    // The tags were 0, 1, 2, and deleting row 0 left 1 and 2. Taking the row count as the next tag
    // would give 2 a second time, so the new row gets 3.
    EXPECT_EQ(Row(2)->GetTag(), 3u);
    // Tags 1, 2, 3 now sit at indexes 0, 1, 2. The lookup has to compare tags and cannot use the
    // tag as an index.
    for (int i = 0; i < panel_->GetMacroCount(); ++i) EXPECT_EQ(panel_->FindMacroIndexByTag(Row(i)->GetTag()), i);
}

TEST_F(MacroPanel, MacroTypeOfTheSelectedMacro) {
    WriteNames({"a", "b"});
    Open();
    const std::string before = ReadText(folder_ / "macro.config");
    EXPECT_EQ(panel_->GetMacroType(), 0);
    // Without a selected macro there is no entry to change, so the file must keep its exact text.
    panel_->SetMacroType(4);
    EXPECT_EQ(ReadText(folder_ / "macro.config"), before);
    Row(1)->SetSelected(true);
    panel_->SetMacroType(4);
    EXPECT_EQ(panel_->GetMacroType(), 4);
    // The type is stored at once, and in the selected entry alone.
    EXPECT_EQ(Entries()[1].type, 4);
    EXPECT_EQ(Entries()[0].type, 0);
}

// Hostile index files: each element still gives a row, an identifier that is no time stamp
// names no file, so a delete reaches nothing outside the folder.
TEST_F(MacroPanel, DamagedConfigGivesRowsOfDefaultsAndNoPathOutside) {
    // Two files that must survive: victim.mac lies outside the macro folder, and .mac is the name
    // an empty identifier would give if the extension were simply appended.
    std::ofstream(dir_.Path() / "victim.mac") << "{}";
    std::ofstream(folder_ / ".mac") << "{}";
    WriteConfig(R"({"MacroInfo":[{"Guid":"..\\..\\victim","MacroName":"a"},{"Guid":"../victim","MacroName":7},)"
                R"({"MacroType":"x"},5,{"Guid":"2024_01_01_00_00_00_000","MacroName":"ok"}]})");
    Open();
    ASSERT_EQ(panel_->GetMacroCount(), 5);
    EXPECT_EQ(Row(0)->GetUserData(), L"");
    // The name was the number 7. It reads as empty and is not turned into the text "7".
    EXPECT_EQ(Row(1)->GetMacroName(), L"");
    EXPECT_EQ(Row(4)->GetUserData(), L"2024_01_01_00_00_00_000");
    // Each delete moves the next row to index 0, so four calls remove the four damaged rows in
    // turn and leave "ok". They succeed although those rows name no event file.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(panel_->DeleteMacro(0), 0);
    EXPECT_TRUE(fs::exists(dir_.Path() / "victim.mac"));
    EXPECT_TRUE(fs::exists(folder_ / ".mac"));
    EXPECT_EQ(Entries().size(), 1u);
    const std::string log = ReadText(dir_.Path() / "Tolv" / "Corvun.log");
    EXPECT_NE(log.find("is not a time stamp"), std::string::npos) << log;
}

TEST_F(MacroPanel, DeletingARowWhileItsNameIsEditedClosesTheEdit) {
    WriteNames({"a", "b"});
    Open();
    CCustomEditUI* edit = StartRenaming(0);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(panel_->DeleteMacro(0), 0);  // ASan reports any later touch of the freed row
    // A layout pass walks the controls, so a row or edit still referenced after the delete would
    // be touched here. The edit pointer itself must not be used any more.
    Pm().UpdateLayout();
    EXPECT_EQ(panel_->GetMacroCount(), 1);
}

TEST(MacroPanelClass, TheFactoryMakesThePanelAndItsRows) {
    // The factory finds classes by name, so they have to be registered before the first
    // CreateControl.
    RegisterMacroControls();
    const std::unique_ptr<CControlUI> panel(CControlFactory::GetInstance()->CreateControl(L"CMacroControlUI"));
    const std::unique_ptr<CControlUI> row(CControlFactory::GetInstance()->CreateControl(L"CMacroNameControlUI"));
    EXPECT_NE(dynamic_cast<CMacroControlUI*>(panel.get()), nullptr);
    // The next check calls through row, so the test must stop here if the factory made nothing or
    // the wrong class.
    ASSERT_NE(dynamic_cast<CMacroNameControlUI*>(row.get()), nullptr);
    EXPECT_EQ(row->GetClass(), L"CMacroNameControlUI");
    // Without a folder or a skin nothing happens.
    CMacroControlUI bare;
    bare.LoadMacroList();
    EXPECT_EQ(bare.AddMacro(), L"");
    int index = 0;
    EXPECT_EQ(bare.RenameMacro(index), L"");
    EXPECT_EQ(bare.DeleteMacro(0), -1);
}

TEST_F(MacroPanel, Snapshot) {
    WriteNames({"fire", "burst", "reload", "jump"});
    // The shown macro's actions: a key pressed and released, a move, a button; one selected.
    Json::Value events(Json::arrayValue);
    for (const char* e : {R"({"Action":"down","Button":4,"Delay":"120","Type":10})",
                          R"({"Action":"up","Button":4,"Delay":"35","Type":10})",
                          R"({"Action":"down","Button":40,"Delay":"5","Type":4})",
                          R"({"Action":"down","Button":1,"Delay":"50","Type":1})"}) {
        events.append(ParseJson(e));
    }
    // The events go to entry 1, the row selected below, and must be on disk before
    // ShowSelectedMacro needs them.
    WriteEvents(1, events);
    Open();
    // ShowSelectedMacro works on the current selection, so the row is selected first.
    Row(1)->SetSelected(true);
    panel_->ShowSelectedMacro();
    panel_->SelectAction(1);
    CCustomEditUI* edit = StartRenaming(2);
    ASSERT_NE(edit, nullptr);
    for (wchar_t ch : std::wstring(L"reload_2")) {
        TEventUI key;
        key.Type = UIEVENT_CHAR;
        key.chKey = ch;
        edit->Event(key);
    }
    // The row was called "reload", yet the text is not "reloadreload_2": the first typed character
    // replaces the name the edit opened with.
    EXPECT_EQ(edit->GetText(), L"reload_2");
    // The process id keeps test runs that go on at the same time out of each other's images.
    const fs::path dir = fs::temp_directory_path() / ("tolv-macro-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path actual = dir / "macro_panel.png";
    ASSERT_TRUE(Snapshot(*window_, actual, 0xFFFFFFFF));
    const fs::path expected = fs::path(TOLV_SOURCE_DIR) / "tests/macro/snapshots/macro_panel_expected.png";
    const char* update = std::getenv("TOLV_UPDATE_EXPECTED");
    // With the variable set and not empty, the new image becomes the expected one. The comparison
    // below then sees two equal files, so such a run renews the image and does not test it.
    if (update && *update) {
        fs::create_directories(expected.parent_path());
        fs::copy_file(actual, expected, fs::copy_options::overwrite_existing);
    }
    const TImageDiffResult r = ComparePngFiles(actual, expected, {12, 40}, dir / "macro_panel_diff.png");
    EXPECT_TRUE(r.match) << r.message << " (new image: " << actual << ")";
    // After a mismatch the folder stays, so that the new image and the difference image can be
    // looked at.
    if (r.match) fs::remove_all(dir);
}

}  // namespace
