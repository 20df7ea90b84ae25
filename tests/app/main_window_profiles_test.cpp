// The main window's profile commands on a simulated mouse's page: the profile files they leave
// in the user's folder, what they ask and tell, the dialogs they run, damaged and hostile
// import files, and the profile switch and resets reaching the mouse.
#include <gtest/gtest.h>

#include "platform/ui/resource_manager.h"
#include "platform/ui/test_driver.h"
#include "tests/app/main_window_keys_fixture.h"

namespace {

using namespace keypage;

// Each refused name holds exactly one forbidden character, so a failure points at that character.
// A space counts wherever it stands: between letters, alone, or trailing after non-Latin letters.
TEST(ProfileNames, ForbiddenCharactersAreRefusedAndOthersPass) {
    for (const wchar_t* bad : {L"a<b", L"a>b", L"a:b", L"a\"b", L"a b", L"a/b", L"a\\b", L"a|b", L"a?b", L"a#b",
                               L"a%b", L"a&b", L"a*b", L"a=b", L" ", L"\u4e2d\u6587 "}) {
        EXPECT_TRUE(HasForbiddenNameCharacter(bad)) << tolv::WideToUtf8(bad);
    }
    // The empty name passes this check, so a caller has to turn blank names away itself;
    // OnAddProfile and OnRenameProfile do so with message_text_5_1. Non-Latin letters and the
    // listed punctuation are allowed.
    for (const wchar_t* good : {L"", L"Work", L"FPS_2-(1)", L"\u4e2d\u6587", L"\u041f\u0440\u043e\u0444\u0438\u043b\u044c",
                                L"a.b,c;d'e!f+g@h~i[j]{k}$"}) {
        EXPECT_FALSE(HasForbiddenNameCharacter(good)) << tolv::WideToUtf8(good);
    }
}

// The tests script the window through members set beforehand: main_->popAnswer is the text the
// name prompt returns, no value meaning cancelled; answer_ is the reply to a question, 0 for no
// and 1 for yes; dialogAnswer_ is the path a file dialog returns. What was requested is recorded
// in main_->popModes, asked_ and dialogs_.
class MainWindowProfilesThreads : public KeyPageFixture {};

TEST_F(MainWindowProfilesThreads, AddRefusesBadNamesAndCancelAndAddsAUniqueProfile) {
    ASSERT_EQ(ProfileCount(List()), 1);
    // The list file is kept as raw text, so the comparison after the three failed attempts also
    // notices a rewrite that changes the text but not the profiles.
    const std::string before = FileText(Folder() / "ProfileList.ini");
    main_->popAnswer.reset();  // cancelled
    main_->OnAddProfile();
    EXPECT_EQ(Layer(), L"");
    main_->popAnswer = L"my work";
    main_->OnAddProfile();
    EXPECT_EQ(Layer(), tolv::ui::CResourceManager::GetInstance().GetText(L"message_text_31"));
    main_->ShowMessageLayer(L"", false);
    main_->popAnswer = L"";
    main_->OnAddProfile();
    // All three attempts opened the prompt in mode 0, the one for adding. They end differently: a
    // cancel says nothing, a forbidden character shows the message layer, and a blank name asks
    // message_text_5_1.
    EXPECT_EQ(main_->popModes, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(asked_, (std::vector<std::wstring>{L"message_text_5_1"}));
    EXPECT_EQ(FileText(Folder() / "ProfileList.ini"), before);

    // The same answer serves both calls. The first takes "Work" and the second finds it in use, so
    // it becomes "Work(1)", both in the list and in the new profile's own file.
    main_->popAnswer = L"Work";
    main_->OnAddProfile();
    main_->OnAddProfile();
    const Json::Value list = List();
    ASSERT_EQ(ProfileCount(list), 3);
    EXPECT_EQ(ProfileNameAt(list, 1), L"Work");
    EXPECT_EQ(ProfileNameAt(list, 2), L"Work(1)");
    EXPECT_EQ(Profile(2)["profilename"].asString(), "Work(1)");
    EXPECT_TRUE(Profile(2)["Device"].isArray()) << "made from the default profile";
    EXPECT_EQ(Sent(HID_CMD_WRITE_BLOCK), 0u) << "adding writes nothing to the device";
}

TEST_F(MainWindowProfilesThreads, RenameDeleteAndDuplicateAskAndChangeTheFiles) {
    main_->popAnswer = L"Second";
    main_->OnAddProfile();
    // Rename and delete act on the menu's row, which is set apart from the selected row. Index 1
    // is the profile just added.
    ProfileList().SetMenuProfileIndex(1);
    main_->popAnswer = L"bad|name";
    main_->OnRenameProfile();
    EXPECT_EQ(Layer(), tolv::ui::CResourceManager::GetInstance().GetText(L"message_text_31"));
    EXPECT_EQ(ProfileNameAt(List(), 1), L"Second");
    // The layer has to be emptied here, or the text of the previous refusal would still be found
    // by the check after the blank name.
    main_->ShowMessageLayer(L"", false);
    main_->popAnswer = L"";
    main_->OnRenameProfile();
    EXPECT_EQ(Layer(), L"");
    EXPECT_EQ(asked_, (std::vector<std::wstring>{L"message_text_5_1"})) << "a blank name is the panel's refusal";
    main_->popAnswer = L"Renamed";
    main_->OnRenameProfile();
    // Mode 1 is the prompt for renaming, where adding uses 0. The new name must reach both the
    // list and the profile's file, since each keeps its own copy.
    EXPECT_EQ(main_->popModes.back(), 1);
    EXPECT_EQ(ProfileNameAt(List(), 1), L"Renamed");
    EXPECT_EQ(Profile(1)["profilename"].asString(), "Renamed");

    // The header's copy of the selected profile, after the user agreed.
    asked_.clear();
    // Duplicating takes its source from the combo box's current item, so item 0 is chosen and the
    // copy is later compared with profile 0.
    static_cast<tolv::ui::CComboUI*>(tolv::ui::FindNamedDescendant(*mouse_, L"device_profile_combo"))
        ->SelectItem(0, false, false);
    answer_ = 0;
    main_->OnDuplicateProfile();
    EXPECT_EQ(ProfileCount(List()), 2);
    answer_ = 1;
    main_->OnDuplicateProfile();
    ASSERT_EQ(ProfileCount(List()), 3);
    EXPECT_EQ(ProfileNameAt(List(), 2), ProfileNameAt(List(), 0) + L" copy");
    EXPECT_EQ(Profile(2)["Device"], Profile(0)["Device"]);
    EXPECT_EQ(asked_, (std::vector<std::wstring>{L"message_text_26", L"message_text_26"}));

    // Delete the menu's row: refused without the user's yes, its file gone with it.
    asked_.clear();
    // The path is taken before the deletion because indexes move up afterwards: once row 1 is
    // gone, ProfilePath(1) would name the copy that stood at row 2.
    const fs::path renamed = ProfilePath(1);
    ProfileList().SetMenuProfileIndex(1);
    answer_ = 0;
    main_->OnDeleteProfile();
    EXPECT_TRUE(fs::exists(renamed));
    answer_ = 1;
    main_->OnDeleteProfile();
    EXPECT_FALSE(fs::exists(renamed));
    EXPECT_EQ(ProfileCount(List()), 2);
    EXPECT_EQ(asked_, (std::vector<std::wstring>{L"message_text_29", L"message_text_29"}));
}

// The profile list's rows and the header's combo box name the file's profiles in its order
// whichever view added, renamed or removed one, so a row picked applies the profile it shows;
// the header copies the page's profile before anything was chosen in its combo box.
TEST_F(MainWindowProfilesThreads, TheListAndTheHeaderFollowEachOther) {
    auto* combo = static_cast<tolv::ui::CComboUI*>(tolv::ui::FindNamedDescendant(*mouse_, L"device_profile_combo"));
    ASSERT_NE(combo, nullptr);
    // Compares both views with the list file, which is the reference for count, order and names. A
    // row must exist at count - 1 and none at count, which proves the list's length. A failed
    // ASSERT leaves just this lambda, so the test goes on with its next step; the step text tells
    // which one failed.
    auto expectViewsOfTheFile = [&](const char* step) {
        const Json::Value list = List();
        ASSERT_EQ(combo->GetCount(), ProfileCount(list)) << step;
        ASSERT_NE(ProfileList().GetRowAt(ProfileCount(list) - 1), nullptr) << step;
        EXPECT_EQ(ProfileList().GetRowAt(ProfileCount(list)), nullptr) << step;
        for (int i = 0; i < ProfileCount(list); ++i) {
            EXPECT_EQ(combo->GetItemAt(i)->GetText(), ProfileNameAt(list, i)) << step << " " << i;
            EXPECT_EQ(ProfileList().GetRowAt(i)->GetConfigName(), ProfileNameAt(list, i)) << step << " " << i;
        }
    };
    const std::wstring first = ProfileNameAt(List(), 0);
    // Nothing is chosen in the combo box yet, so the copy that follows has to come from the
    // profile the page is using.
    ASSERT_EQ(combo->GetCurSel(), -1);
    main_->OnDuplicateProfile();
    ASSERT_EQ(ProfileCount(List()), 2);
    EXPECT_EQ(ProfileNameAt(List(), 1), first + L" copy");
    expectViewsOfTheFile("copied");
    main_->popAnswer = L"Work";
    main_->OnAddProfile();
    expectViewsOfTheFile("added");
    main_->OnDuplicateProfile();
    // Row 1 already bears the name with one " copy", so this one ends in two. It lands at index 3,
    // behind "Work" at 2.
    EXPECT_EQ(ProfileNameAt(List(), 3), first + L" copy copy");
    expectViewsOfTheFile("copied again");
    ProfileList().SetMenuProfileIndex(2);
    main_->popAnswer = L"Play";
    main_->OnRenameProfile();
    expectViewsOfTheFile("renamed");
    // The rows are now first, first copy, Play, first copy copy. Choosing 2 picks Play; deleting
    // row 1 moves Play to 1, and the combo box's selection must move from 2 to 1 with it. An index
    // left at 2 would show the profile behind it.
    combo->SelectItem(2, false, false);  // chosen in the combo box: stays chosen by its name
    ProfileList().SetMenuProfileIndex(1);
    main_->OnDeleteProfile();
    expectViewsOfTheFile("deleted");
    ASSERT_EQ(ProfileNameAt(List(), 1), L"Play");
    EXPECT_EQ(combo->GetCurSel(), 1);

    // After the deletion, row 2 is the copy of the copy. Applying it must load that row's file,
    // which shows that the row index and the file order still agree.
    ProfileList().SelectRow(2, false);
    main_->ApplySelectedProfile();
    EXPECT_EQ(mouse_->GetProfileName(), tolv::FromFsPath(ProfilePath(2)));
    EXPECT_EQ(ProfileNameAt(List(), 2), first + L" copy copy");
}

TEST_F(MainWindowProfilesThreads, TheLastProfileIsNotDeleted) {
    const fs::path only = ProfilePath(0);
    ProfileList().SetMenuProfileIndex(0);
    main_->OnDeleteProfile();
    // The confirmation comes first and the refusal after it, so the check for the last profile is
    // made once the user has already agreed.
    EXPECT_EQ(asked_, (std::vector<std::wstring>{L"message_text_29", L"message_text_11"}));
    EXPECT_TRUE(fs::exists(only));
    EXPECT_EQ(ProfileCount(List()), 1);
}

TEST_F(MainWindowProfilesThreads, ExportWritesTheProfileAsTypedAndImportAddsItUnderAFreshName) {
    ProfileList().SelectRow(0, false);
    ProfileList().SetMenuProfileIndex(0);
    // The export must write to exactly this path. An appended extension would make the existence
    // check below fail.
    const fs::path out = data_.Path() / "exported";  // typed without an extension
    dialogAnswer_ = tolv::FromFsPath(out);
    main_->OnExportProfile();
    ASSERT_EQ(dialogs_.size(), 1u);
    EXPECT_TRUE(dialogs_[0].save);
    EXPECT_EQ(dialogs_[0].filter, L"Profile Files(*.json)|*.json;||");
    EXPECT_EQ(dialogs_[0].filterIndex, 1u);
    EXPECT_EQ(dialogs_[0].flags, 0x81801u);
    EXPECT_EQ(dialogs_[0].defaultExtension, L"*.*");
    EXPECT_EQ(dialogs_[0].owner, main_->GetHWND());
    ASSERT_TRUE(fs::exists(out));
    EXPECT_EQ(FileText(out), FileText(ProfilePath(0)));

    // The dialog answer is unchanged, so the file just exported is read back. Its text is profile
    // 0's, identifier included, yet the new row is named after the file and gets an identifier of
    // its own; sharing one would make two rows point to the same profile file.
    main_->OnImportProfile();
    ASSERT_EQ(dialogs_.size(), 2u);
    EXPECT_FALSE(dialogs_[1].save);
    EXPECT_EQ(dialogs_[1].filter, L"Profile Files(*.json)|*.json;||");
    ASSERT_EQ(ProfileCount(List()), 2);
    EXPECT_EQ(ProfileNameAt(List(), 1), L"exported");
    EXPECT_NE(ProfileIdAt(List(), 1), ProfileIdAt(List(), 0));
    EXPECT_EQ(Profile(1)["Device"], Profile(0)["Device"]);
    EXPECT_TRUE(asked_.empty());

    // Cancelled dialogs and an empty path do nothing.
    dialogAnswer_.reset();
    main_->OnImportProfile();
    main_->OnExportProfile();
    dialogAnswer_ = L"";
    main_->OnExportProfile();
    EXPECT_EQ(ProfileCount(List()), 2);
}

TEST_F(MainWindowProfilesThreads, DamagedAndHostileImportFilesChangeNothing) {
    ProfileList().SelectRow(0, false);
    struct Case {
        const char* name;
        std::string text;
    };
    // Each text fails in its own way: broken off syntax, a missing identifier, a name of the wrong
    // type, a root that is not an object, and no content. In the second and third, the rest of the
    // document is in order, so the named field alone causes the refusal.
    const Case cases[] = {
        {"not JSON", "{ \"profilename\": \"x\", "},
        {"no profileUUID", R"({"profilename":"x","Device":[{}]})"},
        {"null profilename", R"({"profilename":null,"profileUUID":"2026_01_01_00_00_00_001","Device":[{}]})"},
        {"an array", R"([{"profilename":"x","profileUUID":"y"}])"},
        {"empty file", ""},
    };
    const std::string listBefore = FileText(Folder() / "ProfileList.ini");
    // Files are counted as well, because a profile file left behind by a failed import would not
    // show in the list.
    const size_t filesBefore = size_t(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()));
    for (const Case& c : cases) {
        const fs::path file = data_.Path() / "import.json";
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before the import reads it. Truncating keeps a longer earlier case from leaving its tail
        // in the shared file.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
        dialogAnswer_ = tolv::FromFsPath(file);
        main_->OnImportProfile();
        EXPECT_EQ(FileText(Folder() / "ProfileList.ini"), listBefore) << c.name;
    }
    EXPECT_TRUE(asked_.empty());
    EXPECT_EQ(size_t(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator())), filesBefore);

    // An identifier that points out of the folder never names the new file.
    const fs::path file = data_.Path() / "hostile.json";
    // Unlike the cases above, this document has all the needed fields and is accepted. The profile
    // is added, but under a fresh time stamp name in place of the identifier from the file.
    std::ofstream(file, std::ios::binary) << R"({"profilename":"x","profileUUID":"../../../escaped","Device":[{}]})";
    dialogAnswer_ = tolv::FromFsPath(file);
    main_->OnImportProfile();
    ASSERT_EQ(ProfileCount(List()), 2);
    EXPECT_TRUE(IsTimeStampName(ProfileIdAt(List(), 1)));
    EXPECT_TRUE(fs::exists(ProfilePath(1)));
    EXPECT_FALSE(fs::exists(data_.Path() / "escaped.Json"));
    EXPECT_FALSE(fs::exists(data_.Path().parent_path() / "escaped.Json"));
}

TEST_F(MainWindowProfilesThreads, TheFiftyFirstProfileIsRefusedByAddAndImport) {
    main_->popAnswer = L"P";
    // Counting starts at 1 because one profile exists already, so kMaxProfiles - 1 additions fill
    // the list exactly. None of them may ask anything.
    for (int i = 1; i < kMaxProfiles; ++i) main_->OnAddProfile();
    ASSERT_EQ(ProfileCount(List()), kMaxProfiles);
    EXPECT_TRUE(asked_.empty());
    main_->OnAddProfile();
    ProfileList().SelectRow(0, false);
    const fs::path file = data_.Path() / "one.json";
    // The file is a copy of a working profile, so its content gives the import no reason to refuse
    // and only the full list does. Add and import then ask message_text_30 once each.
    ASSERT_TRUE(store_.WriteJsonFileChecked(tolv::FromFsPath(file), Profile(0)));
    dialogAnswer_ = tolv::FromFsPath(file);
    main_->OnImportProfile();
    EXPECT_EQ(asked_, (std::vector<std::wstring>{L"message_text_30", L"message_text_30"}));
    EXPECT_EQ(ProfileCount(List()), kMaxProfiles);
}

TEST_F(MainWindowProfilesThreads, SwitchingToAnotherProfileWritesItsKeysAndSettingsToTheMouse) {
    main_->popAnswer = L"Second";
    main_->OnAddProfile();
    // The second profile gives key 2 the volume-up key, as the profile document stores it.
    CMouseProfiledata doc;
    // A separate document object edits the second profile's file while the page stays on the
    // first. The order matters: load the file, read the key table, change it, write it back into
    // the document, then save.
    doc.SetDeviceIndex(0);
    doc.SetDefaultProfilePath(mouse_->GetDefaultProfilePath());
    doc.SetProfilePath(tolv::FromFsPath(ProfilePath(1)));
    doc.LoadDeviceProfile(tolv::FromFsPath(ProfilePath(1)));
    std::vector<KeyEntry> table = doc.ReadKeyList();
    ASSERT_GT(table.size(), 2u);
    Assign(table[2], KEYFUNC_MEDIA, 0xE9, 0x00);
    doc.WriteKeyList(table);
    ASSERT_TRUE(doc.SaveDeviceProfile());

    // Cleared after the preparation, so the writes counted below come from the switch alone.
    state_->ClearRecords();
    ProfileList().SelectRow(1, false);
    main_->ApplySelectedProfile();
    EXPECT_EQ(ProfileSelectOf(List()), 1);
    EXPECT_EQ(mouse_->GetProfileName(), tolv::FromFsPath(ProfilePath(1)));
    EXPECT_EQ(mouse_->GetKeyTable()[2].current.type, KEYFUNC_MEDIA);
    EXPECT_GE(Sent(HID_CMD_WRITE_BLOCK), 1u) << "the settings block";
    // The mouse's whole key layer is compared with the table saved in the file, so a switch that
    // sent just the changed key, or the old profile's keys, would fail.
    EXPECT_EQ(DeviceKeyLayer(), LayerOf(table));
    EXPECT_TRUE(asked_.empty());
}

TEST_F(MainWindowProfilesThreads, ResettingTheSelectedProfileAsksFirstAndKeepsItsName) {
    main_->popAnswer = L"Mine";
    main_->OnAddProfile();
    ProfileList().SelectRow(1, false);
    main_->ApplySelectedProfile();
    Json::Value changed = Profile(1);
    // A sleep time put straight into the file makes the reset visible: the refused reset must
    // leave this document as it is, and the confirmed one must replace its Device part.
    changed["Device"][0]["SystemStages"]["Sleep"] = 25;
    ASSERT_TRUE(store_.WriteJsonFileChecked(tolv::FromFsPath(ProfilePath(1)), changed));
    const fs::path palette = data_.Path() / "Tolv" / "color_option_info.config";
    std::ofstream(palette) << "{}";

    // Cancelled: nothing is lost, the palette included.
    answer_ = 0;
    main_->OnResetSelectedProfile();
    EXPECT_TRUE(fs::exists(palette));
    EXPECT_EQ(Profile(1), changed);
    EXPECT_EQ(main_->musicResets, 0);

    answer_ = 1;
    state_->ClearRecords();
    // The device switch is turned off beforehand so that finding it enabled afterwards proves the
    // reset turned it on again.
    main_->SetDeviceSwitchEnabled(false, false);
    main_->OnResetSelectedProfile();
    EXPECT_FALSE(fs::exists(palette));
    const Json::Value reset = Profile(1);
    const Json::Value def = store_.ReadJsonFile(mouse_->GetDefaultProfilePath());
    // Only the Device part comes from the default profile. The name and identifier stay the
    // profile's own; with the default's identifier the file would no longer match its row in the
    // list.
    EXPECT_EQ(reset["Device"], def["Device"]);
    EXPECT_EQ(reset["profilename"].asString(), "Mine");
    EXPECT_EQ(tolv::Utf8ToWide(reset["profileUUID"].asString()), ProfileIdAt(List(), 1));
    EXPECT_EQ(main_->musicResets, 1);
    EXPECT_GE(Sent(HID_CMD_WRITE_BLOCK), 1u);
    EXPECT_GE(Sent(HID_CMD_WRITE_KEYS), 1u);
    EXPECT_TRUE(main_->IsDeviceSwitchEnabled());
    EXPECT_EQ(asked_, (std::vector<std::wstring>{L"message_text_22", L"message_text_22"}));
}

TEST_F(MainWindowProfilesThreads, FactoryResetPutsTheDefaultKeysOnTheMouse) {
    std::vector<KeyEntry> table = mouse_->GetKeyTable();
    Assign(table[3], KEYFUNC_MEDIA, 0xCD, 0x00);
    mouse_->SetKeyTable(table);
    // Sends the changed key table to the mouse too, as the next check confirms. Without that
    // starting point, the final comparison could pass although the reset wrote nothing.
    main_->WriteMacrosToDevice();
    ASSERT_EQ(DeviceKeyLayer(), LayerOf(table));
    // The profile list's factory-reset button, refused and then confirmed.
    main_->OnFunctionTabSelected(FUNCTION_TAB_PROFILES);
    tolv::ui::UiTestDriver driver(main_->GetPaintManager());
    answer_ = 0;
    ASSERT_TRUE(driver.Click(L"default_btn"));
    EXPECT_EQ(asked_, std::vector<std::wstring>{L"message_text_22"});
    EXPECT_EQ(mouse_->GetKeyTable()[3].current.type, KEYFUNC_MEDIA);
    answer_ = 1;
    ASSERT_TRUE(driver.Click(L"default_btn"));
    EXPECT_EQ(asked_.size(), 2u);
    // Read again from the page, because the local table still holds the changed key 3. The mouse
    // must then hold this restored table in full, not merely a different key 3.
    const std::vector<KeyEntry> def = mouse_->GetKeyTable();
    EXPECT_NE(def[3].current.type, KEYFUNC_MEDIA);
    EXPECT_EQ(DeviceKeyLayer(), LayerOf(def));
}

}  // namespace
