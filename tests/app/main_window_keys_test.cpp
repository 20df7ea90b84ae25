// The main window's key page on a simulated mouse's page: a key taken into editing, given
// another function or a macro through the key-setting panel, and written to the mouse's key
// layer and macro area; the last left button kept; macros that do not fit, a mouse that does
// not answer; resetting every key; and the edit state with its buttons.
#include <algorithm>
#include <gtest/gtest.h>

#include "devices/mouse/mouse_device_writes.h"
#include "devices/mouse/packed_event_image.h"
#include "panels/key_function.h"
#include "tests/app/main_window_keys_fixture.h"

namespace {

using namespace keypage;
using tolv::ui::CControlUI;

// Fixture whose macro files are on disk before the page binds. Its helpers drive the real click,
// choose and save handlers in order, so a test names just a key and a row and then compares the
// mouse's table, its stored layer and the edit buttons.
class MainWindowKeysThreads : public KeyPageFixture {
protected:
    // Two macros the key page offers; the second one long.
    void BeforeBinding() override {
        // The first field is true at even indexes and false at odd ones, so the default six events
        // make three true/false pairs.
        std::vector<MacroFileEvent> longMacro;
        for (int i = 0; i < longEvents_; ++i) longMacro.push_back({i % 2 == 0, 4, 1, 10});
        WriteMacroFiles({{{true, 5, 1, 20}, {false, 5, 1, 0}}, longMacro});
    }
    // Searches the key-setting panel afresh at each call; EditButtonsUsable treats a null result
    // as a button that cannot be used.
    CControlUI* Button(const wchar_t* name) { return tolv::ui::FindNamedDescendant(KeySet(), name); }
    // True needs all three buttons present and enabled, so an EXPECT_FALSE on it already passes
    // when one of them is disabled.
    bool EditButtonsUsable() {
        for (const wchar_t* name : {L"key_butt_keysave", L"key_butt_keycancel", L"key_butt_prosave"}) {
            if (!Button(name) || !Button(name)->IsEnabled()) return false;
        }
        return true;
    }
    // The key page's tab, the key clicked, the page and option chosen, then saved.
    void ChooseMedia(int key, int option) {
        // The tab comes first because a key click on the lighting tab is ignored. The page and
        // option must then be set before ApplyKeyFunction, which gets no arguments and takes the
        // choice from the panel.
        main_->OnFunctionTabSelected(FUNCTION_TAB_KEYS);
        main_->OnDeviceKeyClicked(key);
        // A failed ASSERT returns from this helper alone, not from the test, which is why callers
        // check HasFailure() afterwards.
        ASSERT_EQ(mouse_->GetSelectedKey(), key);
        main_->OnFunctionPageChecked(KEYSET_PAGE_MEDIA, true);
        KeySet().SelectMediaOption(option);
        main_->ApplyKeyFunction();
    }
    // The macro is a zero-based row in the order BeforeBinding wrote the files: 0 is the two-event
    // macro, 1 the long one.
    void ChooseMacro(int key, int macro) {
        main_->OnFunctionTabSelected(FUNCTION_TAB_KEYS);
        main_->OnDeviceKeyClicked(key);
        main_->OnFunctionPageChecked(KEYSET_PAGE_MACRO, true);
        KeySet().SelectMacroOptionRow(macro);
        main_->ApplyKeyFunction();
    }
    // Read by BeforeBinding during set-up, so changing it in a test body comes too late to alter
    // the macro file.
    int longEvents_ = 6;
};

TEST_F(MainWindowKeysThreads, AKeyGivenAMediaFunctionReachesTheKeyLayerAndTheEditStaysPendingUntilSaved) {
    ASSERT_TRUE(main_->IsDeviceSwitchEnabled());
    // Copied before the edit, so the expected layer is the old table with key 2 replaced;
    // comparing whole layers also catches a change to any other key.
    const std::vector<KeyEntry> before = mouse_->GetKeyTable();
    state_->ClearRecords();
    ChooseMedia(2, 5);  // the sixth media row: volume down, 0x00EA
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(mouse_->GetKeyTable()[2].current.type, KEYFUNC_MEDIA);
    // The media code is stored low byte first: 0x00EA becomes param1 0xEA and param2 0x00.
    EXPECT_EQ(DeviceKeyLayer(), LayerOf(before, {{2, {KEYFUNC_MEDIA, 0xEA, 0x00}}}));
    // Saved in the profile file too.
    CMouseProfiledata doc;
    // A separate document loads the profile from its path, so the check does not lean on the table
    // the page holds in memory.
    doc.SetDeviceIndex(0);
    doc.LoadDeviceProfile(mouse_->GetProfileName());
    EXPECT_EQ(doc.ReadKeyList()[2].current.param1, 0xEA);
    // Pending: the save, cancel and write buttons are usable until the edit is written.
    EXPECT_FALSE(main_->IsDeviceSwitchEnabled());
    EXPECT_TRUE(EditButtonsUsable());
    EXPECT_TRUE(asked_.empty());
    // This call ends the edit even though no macro is involved here: switching devices is allowed
    // again, the buttons go dead and the panel hides.
    main_->WriteMacrosToDevice();
    EXPECT_TRUE(main_->IsDeviceSwitchEnabled());
    EXPECT_FALSE(EditButtonsUsable());
    EXPECT_FALSE(mouse_->IsKeySetPanelVisible());
}

TEST_F(MainWindowKeysThreads, AKeyGivenAMacroSendsTheMacroAndTheKeyByteForByte) {
    const std::vector<KeyEntry> before = mouse_->GetKeyTable();
    state_->ClearRecords();
    ChooseMacro(3, 1);
    ASSERT_FALSE(HasFailure());
    // List row 1 becomes index 0 on the mouse, because the long macro is the one macro sent; the
    // unassigned row 0 takes no place.
    EXPECT_EQ(DeviceKeyLayer(), LayerOf(before, {{3, {KEYFUNC_MACRO, 0, 0}}})) << "the device's first macro";
    const auto stored = tolv::sim::StoredEventImage(*state_, HID_CMD_WRITE_MACROS);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 1u);
    // Six events identify the long macro, since the other one has two.
    EXPECT_EQ((*stored)[0].size(), size_t(longEvents_));

    // The macro's type follows to every key that plays it.
    mouse_->GetMacroPanel()->GetMacroRow(1)->SetSelected(true);
    // The handler receives only the type, so the macro row has to be selected first. Param2 of key
    // 3 goes from 0 to 2, and the key layer on the mouse follows without another ApplyKeyFunction.
    main_->OnMacroTypeSelected(2);
    EXPECT_EQ(mouse_->GetKeyTable()[3].current.param2, 2);
    EXPECT_EQ(DeviceKeyLayer(), LayerOf(before, {{3, {KEYFUNC_MACRO, 0, 2}}}));
}

TEST_F(MainWindowKeysThreads, TheLastLeftButtonIsNotTakenIntoEditing) {
    const std::vector<KeyEntry> start = mouse_->GetKeyTable();
    auto isLeft = [](const KeyEntry& e) {
        return e.current.type == KEYFUNC_MOUSE_BUTTON && e.current.param1 == 1 && e.current.param2 == 0;
    };
    // The refusal depends on key 0 being the sole left button, so both facts are asserted before
    // the click; otherwise the test could fail for an unrelated reason.
    ASSERT_TRUE(isLeft(start[0]));
    ASSERT_EQ(std::count_if(start.begin(), start.end(), isLeft), 1);
    main_->OnFunctionTabSelected(FUNCTION_TAB_KEYS);
    main_->OnDeviceKeyClicked(0);
    EXPECT_EQ(asked_, (std::vector<std::wstring>{L"message_text_6"}));
    // A selected key of -1 means that no key is being edited.
    EXPECT_EQ(mouse_->GetSelectedKey(), -1);
    EXPECT_FALSE(mouse_->IsKeySetPanelVisible());

    // With a second left button the key may be edited.
    std::vector<KeyEntry> table = mouse_->GetKeyTable();
    // Only the page's table needs the second left button for the click to be accepted; nothing is
    // saved or sent to the mouse first.
    Assign(table[4], KEYFUNC_MOUSE_BUTTON, 1, 0);
    mouse_->SetKeyTable(table);
    main_->OnDeviceKeyClicked(0);
    // The list of messages was not cleared, so a size still at 1 shows that the second click
    // raised none.
    EXPECT_EQ(asked_.size(), 1u);
    EXPECT_EQ(mouse_->GetSelectedKey(), 0);
    EXPECT_TRUE(mouse_->IsKeySetPanelVisible());
}

TEST_F(MainWindowKeysThreads, AKeyClickedOnTheLightingTabDoesNothing) {
    // The tab handler must run before the click, since the click is judged by the tab showing at
    // that moment.
    main_->OnFunctionTabSelected(FUNCTION_TAB_LIGHTING);
    EXPECT_EQ(mouse_->GetFunctionTab(), FUNCTION_TAB_LIGHTING);
    main_->OnDeviceKeyClicked(2);
    EXPECT_EQ(mouse_->GetSelectedKey(), -1);
    EXPECT_TRUE(asked_.empty());
}

TEST_F(MainWindowKeysThreads, MacrosThatDoNotFitPutTheKeyBackAndSayByHowMuch) {
    // The mouse holds five 128-byte slots: 200 events of the long macro do not fit.
    std::vector<MacroFileEvent> huge;
    for (int i = 0; i < 200; ++i) huge.push_back({i % 2 == 0, 4, 1, 10});
    // The files are replaced after the page was bound, so the message can count 200 events only if
    // the save takes the macro from disk again.
    WriteMacroFiles({{{true, 5, 1, 20}}, huge});
    const std::vector<KeyEntry> before = mouse_->GetKeyTable();
    state_->ClearRecords();
    ChooseMacro(3, 1);
    ASSERT_EQ(asked_.size(), 1u);
    const size_t capacity = size_t(mouse_->GetDeviceInfo()[DEVICE_INFO_MACRO_SLOTS]) * MACRO_SLOT_BYTES;
    // Only the assigned macro counts towards the length, hence a list with the single entry 200.
    // The subtraction is unsigned, so the image has to be longer than the capacity or the result
    // wraps.
    const size_t excess = PackedImageLength(std::vector<size_t>{200}) - capacity;
    // The division rounds down and one is added, so a partly exceeding event counts as a whole
    // one: an excess of two and a half events asks for 3 to be removed. An exact multiple also
    // gets one extra, so two events over asks for 3.
    EXPECT_EQ(asked_[0], L"The macros do not fit into the device: remove " +
                             std::to_wstring(excess / PACKED_EVENT_SIZE + 1) + L" events and try again.");
    EXPECT_EQ(mouse_->GetKeyTable()[3].current.type, before[3].current.type) << "the table is put back";
    // The size is checked before anything is sent, so neither the keys nor the macros reach the
    // mouse.
    EXPECT_EQ(Sent(HID_CMD_WRITE_KEYS), 0u);
    EXPECT_EQ(Sent(HID_CMD_WRITE_MACROS), 0u);
    EXPECT_TRUE(main_->IsDeviceSwitchEnabled()) << "no edit was made";
}

TEST_F(MainWindowKeysThreads, AMouseThatTakesNoMacrosIsToldOfButTheKeysStillGo) {
    tolv::sim::CommandFault refused;
    refused.status = 0xFF;
    // The fault is tied to the macro command alone; key writes are still answered normally.
    state_->SetFault(HID_CMD_WRITE_MACROS, refused);
    const std::vector<KeyEntry> before = mouse_->GetKeyTable();
    ChooseMacro(3, 0);
    EXPECT_EQ(asked_, (std::vector<std::wstring>{L"message_text_7"}));
    // The key already points at macro 0, although the mouse refused the macro itself.
    EXPECT_EQ(DeviceKeyLayer(), LayerOf(before, {{3, {KEYFUNC_MACRO, 0, 0}}}));
    // The write button says nothing, writes the keys and finishes the edit.
    asked_.clear();
    state_->ClearRecords();
    // The fault is still set, so this write is refused as well, yet it raises no message and the
    // edit ends.
    main_->WriteMacrosToDevice();
    EXPECT_TRUE(asked_.empty());
    EXPECT_GE(Sent(HID_CMD_WRITE_KEYS), 1u);
    EXPECT_TRUE(main_->IsDeviceSwitchEnabled());
}

TEST_F(MainWindowKeysThreads, CancelShowsTheCurrentFunctionAndRestoreTheDefaultOne) {
    ChooseMedia(2, 5);
    main_->OnDeviceKeyClicked(2);
    main_->OnDeviceKeyClicked(2);
    // Restoring loads the factory function into the panel and leaves the key table alone until a
    // save, so the edit is pending again.
    main_->OnRestoreDefaultKey();
    EXPECT_FALSE(main_->IsDeviceSwitchEnabled());
    EXPECT_EQ(KeySet().GetSelectedFunctionPage(), KEYSET_PAGE_MOUSE_KEY) << "the factory function is shown";
    EXPECT_EQ(mouse_->GetKeyTable()[2].current.type, KEYFUNC_MEDIA) << "not applied before the next save";
    main_->OnCancelKeyEdit();
    // Cancel returns to the function in the table, which is the media one that ChooseMedia saved,
    // not the factory one.
    EXPECT_EQ(KeySet().GetSelectedFunctionPage(), KEYSET_PAGE_MEDIA);
    EXPECT_TRUE(main_->IsDeviceSwitchEnabled());
}

TEST_F(MainWindowKeysThreads, ResettingAllKeysKeepsTheOtherSettingsAndTheProfilesName) {
    ChooseMedia(2, 5);
    const fs::path file = tolv::ToFsPath(mouse_->GetProfileName());
    Json::Value user = store_.ReadJsonFile(mouse_->GetProfileName());
    // These values are put straight into the file, unknown to the open page, so they survive the
    // reset only if it reads the settings from disk.
    user["Device"][0]["SystemStages"]["Sleep"] = 25;
    user["Device"][0]["SynchroLight"] = 3;
    user["Device"][0]["LightInfo"]["Speed"] = 1;
    ASSERT_TRUE(store_.WriteJsonFileChecked(mouse_->GetProfileName(), user));
    state_->ClearRecords();
    main_->OnResetAllKeys();
    const Json::Value reset = store_.ReadJsonFile(mouse_->GetProfileName());
    const Json::Value def = store_.ReadJsonFile(mouse_->GetDefaultProfilePath());
    for (const char* kept : {"DPIStages", "LightInfo", "AudioLightInfo", "ReportStages", "SystemStages", "SynchroLight"}) {
        EXPECT_EQ(reset["Device"][0][kept], user["Device"][0][kept]) << kept;
    }
    for (const std::string& member : def["Device"][0].getMemberNames()) {
        // The two lists must come from the default profile, while the six members above stay the
        // user's.
        if (member == "KeyList" || member == "LightList") {
            EXPECT_EQ(reset["Device"][0][member], def["Device"][0][member]) << member;
        }
    }
    EXPECT_EQ(reset["profilename"], user["profilename"]);
    EXPECT_EQ(reset["profileUUID"], user["profileUUID"]);
    EXPECT_NE(mouse_->GetKeyTable()[2].current.type, KEYFUNC_MEDIA);
    EXPECT_EQ(Sent(HID_CMD_WRITE_BLOCK), 0u) << "the settings block is not written";
    CMouseProfiledata defaults;
    defaults.SetDeviceIndex(0);
    defaults.LoadDeviceProfile(mouse_->GetDefaultProfilePath());
    const std::vector<KeyEntry> keys = defaults.ReadKeyList();
    // Must hold before the loop, which indexes the mouse's table by the default list's positions.
    ASSERT_EQ(mouse_->GetKeyTable().size(), keys.size());
    for (size_t k = 0; k < keys.size(); ++k) EXPECT_TRUE(mouse_->GetKeyTable()[k].current.Equals(keys[k].current)) << k;
    EXPECT_EQ(DeviceKeyLayer(), LayerOf(keys)) << "the default keys on the mouse";
    // A reset leaves the edit pending just as a single key's save does, but with the panel hidden.
    EXPECT_FALSE(main_->IsDeviceSwitchEnabled());
    EXPECT_FALSE(mouse_->IsKeySetPanelVisible());
}

TEST_F(MainWindowKeysThreads, ResettingAllKeysWithAnUnreadableListWritesNothing) {
    const std::string profile = FileText(tolv::ToFsPath(mouse_->GetProfileName()));
    // The temporary stream closes at the end of the statement, so the damaged list is on disk
    // before the reset runs.
    std::ofstream(Folder() / "ProfileList.ini", std::ios::trunc) << "{ damaged";
    state_->ClearRecords();
    main_->OnResetAllKeys();
    EXPECT_EQ(FileText(tolv::ToFsPath(mouse_->GetProfileName())), profile);
    // An empty profile id would turn folder + id + ".Json" into this bare name, so the file's
    // absence shows that no profile was written under an empty id.
    EXPECT_FALSE(fs::exists(Folder() / ".Json"));
    EXPECT_TRUE(state_->Commands().empty());
}

TEST_F(MainWindowKeysThreads, ResettingAllKeysWithoutADefaultKeepsOnlyTheSettings) {
    Json::Value user = store_.ReadJsonFile(mouse_->GetProfileName());
    std::ofstream(tolv::ToFsPath(mouse_->GetDefaultProfilePath()), std::ios::trunc) << "{ damaged";
    main_->OnResetAllKeys();
    const Json::Value reset = store_.ReadJsonFile(mouse_->GetProfileName());
    ASSERT_TRUE(reset["Device"].isArray());
    ASSERT_EQ(reset["Device"].size(), 1u);
    // Listed in sorted order to match the sorted member names. KeyList and LightList are missing
    // because their source, the default profile, cannot be read.
    const std::vector<std::string> kept = {"AudioLightInfo", "DPIStages",    "LightInfo",
                                           "ReportStages",   "SynchroLight", "SystemStages"};
    std::vector<std::string> members = reset["Device"][0].getMemberNames();
    std::sort(members.begin(), members.end());
    EXPECT_EQ(members, kept);
    for (const std::string& member : kept) EXPECT_EQ(reset["Device"][0][member], user["Device"][0][member]) << member;
    EXPECT_EQ(reset["profileUUID"], user["profileUUID"]);
}

TEST_F(MainWindowKeysThreads, TheSelectorAndHeaderFollowTheSwitchFlagWhenAsked) {
    CControlUI* bar = main_->GetPaintManager().FindControl(L"device_select_layout");
    ASSERT_NE(bar, nullptr);
    // The first argument asks the selector and header to follow, the second is the switch flag
    // itself. The edit buttons take the opposite of the flag whether or not the selector follows.
    main_->SetDeviceSwitchEnabled(true, false);
    EXPECT_FALSE(bar->IsEnabled());
    EXPECT_FALSE(mouse_->GetDeviceProfileItem()->IsEnabled());
    EXPECT_TRUE(EditButtonsUsable());
    main_->SetDeviceSwitchEnabled(false, true);
    EXPECT_FALSE(bar->IsEnabled()) << "the selector only moves when asked";
    EXPECT_FALSE(EditButtonsUsable());
    main_->SetDeviceSwitchEnabled(true, true);
    EXPECT_TRUE(bar->IsEnabled());
    EXPECT_TRUE(mouse_->GetDeviceProfileItem()->IsEnabled());
}

}  // namespace
