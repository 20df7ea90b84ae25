// The profile list panel and the device page header built from the skin, on a model folder of
// their own: the first profile, add to the cap, import of good and hostile files, export and
// re-import, delete, rename, reset, the header's selection, copy and tabs, and kills of a
// process changing the list at random moments. Every result is checked in the files on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "core/json_file_store.h"
#include "panels/config_control.h"
#include "panels/device_profile.h"
#include "panels/panel_controls.h"
#include "panels/profile_list_file.h"
#include "platform/base/clock.h"
#include "platform/base/text.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/resource_manager.h"
#include "platform/ui/test_driver.h"
#include "tests/core/test_support.h"
#include "tests/support/kill_during.h"

using namespace tolv;
using namespace tolv::ui;
namespace fs = std::filesystem;

namespace {

// Puts both panels into one window, since they work on the same list file. Either content can be
// replaced to leave controls out.
std::wstring PanelsSkin(const std::wstring& header = L"<Include source=\"XML/CustomControlXML/DeviceProfile.xml\"/>",
                        const std::wstring& list = L"<Include source=\"XML/CustomControlXML/ConfigControlUI.xml\"/>") {
    return L"<Window size=\"1000,700\"><Font id=\"0\" name=\"DejaVu Sans\" size=\"12\" default=\"true\"/>"
           L"<VerticalLayout><DeviceProfile name=\"DeviceProfileItem\" height=\"40\">" + header +
           L"</DeviceProfile><ConfigControl name=\"ConfigControlItem\">" + list + L"</ConfigControl></VerticalLayout></Window>";
}

// Binary mode keeps the comparison byte for byte. A file that cannot be opened reads as an empty
// string, not as an error.
std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream closes at the end of the statement, so the bytes are written out before the
// next line reads the file.
void WriteBytes(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Runs both panels on a model folder inside a temporary one. Results are read back through a
// separate store_, so a test sees what is on disk and not what a panel believes. header_ and list_
// point into window_ and are valid only while it lives.
class ProfilePanels : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterPanelControls();
        // SetUp prepares the folder but opens no window, so a test can first place a list file of
        // its own and then call Open.
        models_ = dir_.Path() / "Mouse";
        fs::create_directory(models_);
        CPaintManagerUI::SetResourcePath(TOLV_SOURCE_DIR L"/skin/");
        ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage(L"Language/English.xml"));
    }
    void TearDown() override { window_.reset(); }

    // Opens the page with both panels and binds them as a device page does.
    void Open(const std::wstring& skin = PanelsSkin()) {
        window_ = std::make_unique<UiTestWindow>(skin);
        ASSERT_TRUE(window_->Open(1000, 700));
        // Looked up again for each window, because a test that reopens the page would otherwise
        // keep pointers into the destroyed one.
        header_ = dynamic_cast<CDeviceProfileUI*>(Pm().FindControl(L"DeviceProfileItem"));
        list_ = dynamic_cast<CConfigControlUI*>(Pm().FindControl(L"ConfigControlItem"));
        ASSERT_NE(header_, nullptr);
        ASSERT_NE(list_, nullptr);
        header_->SetDeviceKind(2);
        header_->SetProfileFolders(Folder(), DefaultProfile());
        // The two load results are kept for tests to check rather than asserted here. Both panels
        // load the same file, so the second load has to accept whatever the first left.
        loadedHeader_ = header_->LoadProfileCombo();
        header_->SetModelIndex(4);
        header_->ShowOperationTabs(2);
        header_->SelectOperationTab(2);
        list_->SetProfileFolders(Folder(), DefaultProfile());
        list_->SetModelIndex(4);
        loadedList_ = list_->LoadProfileList();
        Pm().UpdateLayout();
        // Drops the notifications raised by the setup, so tests can count just those of their own
        // steps.
        window_->Driver().Clear();
    }
    CPaintManagerUI& Pm() { return window_->GetPaintManager(); }
    // The closing slash is needed because the panels join the folder and the file name as plain
    // text, as the path check in the header test shows.
    std::wstring Folder() const { return FromFsPath(models_) + L"/"; }
    static std::wstring DefaultProfile() { return TOLV_SOURCE_DIR L"/DefaultData/mouse.Json"; }
    fs::path ListFile() const { return models_ / "ProfileList.ini"; }
    // Reads the disk on each call. A value held by a test therefore stays as it was before later
    // changes, which the tests use to compare before and after.
    Json::Value List() { return store_.ReadJsonFile(FromFsPath(ListFile())); }
    Json::Value ProfileFile(const Json::Value& list, int i) {
        // A profile's file is named by its identifier plus ".Json" with a capital J; the name the
        // user sees plays no part in it.
        return store_.ReadJsonFile(FromFsPath(models_ / (list["profilelist"][i]["profileUUID"].asString() + ".Json")));
    }
    std::string NameAt(const Json::Value& list, int i) { return list["profilelist"][i]["profilename"].asString(); }
    // Every entry names a profile file that parses and carries the entry's name and
    // identifier, and no other profile file lies in the folder.
    void ExpectFilesMatchList() {
        const Json::Value list = List();
        ASSERT_TRUE(list["profilelist"].isArray());
        std::set<std::string> named;
        for (Json::ArrayIndex i = 0; i < list["profilelist"].size(); ++i) {
            const Json::Value profile = ProfileFile(list, i);
            EXPECT_TRUE(profile.isObject()) << "profile " << i;
            EXPECT_EQ(profile["profilename"], list["profilelist"][i]["profilename"]);
            EXPECT_EQ(profile["profileUUID"], list["profilelist"][i]["profileUUID"]);
            named.insert(list["profilelist"][i]["profileUUID"].asString() + ".Json");
        }
        // The loop above catches entries without a good file; this one catches files without an
        // entry, such as the leftover of a failed add. The list file has another extension and is
        // passed over.
        for (const auto& e : fs::directory_iterator(models_)) {
            if (e.path().extension() == ".Json") {
                EXPECT_TRUE(named.count(e.path().filename().string())) << e.path();
            }
        }
    }
    int ProfileFileCount() {
        int n = 0;
        // Adds the comparison itself, true counting as 1. The list file ends in .ini and is not
        // counted.
        for (const auto& e : fs::directory_iterator(models_)) n += e.path().extension() == ".Json";
        return n;
    }
    // Reads the names from the rows shown, not from the file. The two can differ, because a copy
    // made by the header adds to the file only.
    std::vector<std::wstring> RowNames() {
        std::vector<std::wstring> names;
        // The declaration is also the loop condition: GetRowAt gives null past the last row, which
        // ends the loop.
        for (int i = 0; CConfigNameControlUI* row = list_->GetRowAt(i); ++i) names.push_back(row->GetConfigName());
        return names;
    }
    // Counts the entries in the file on every turn, so copies made by the header are included. A
    // failed add leaves the helper through ASSERT, which also keeps the loop from running forever.
    void AddUntil(int count) {
        while (ProfileCountOf() < count) ASSERT_EQ(list_->AddProfile(L"P"), CConfigControlUI::kDone);
    }
    int ProfileCountOf() { return static_cast<int>(List()["profilelist"].size()); }

    // Declared first and so destroyed last: the folder outlives the store and the window that work
    // in it.
    TestFolder dir_;
    fs::path models_;
    ManualClock clock_;
    ScopedClock scoped_{clock_};
    JsonFileStore store_;
    std::unique_ptr<UiTestWindow> window_;
    CDeviceProfileUI* header_ = nullptr;
    CConfigControlUI* list_ = nullptr;
    bool loadedHeader_ = false;
    bool loadedList_ = false;
};

TEST_F(ProfilePanels, NewFolderGetsTheFirstProfileFromTheDefault) {
    Open();
    EXPECT_TRUE(loadedHeader_);
    EXPECT_TRUE(loadedList_);
    const Json::Value list = List();
    ASSERT_EQ(list["profilelist"].size(), 1u);
    EXPECT_EQ(NameAt(list, 0), "Configuration1");
    EXPECT_EQ(list["profileselect"].asInt(), 0);
    EXPECT_EQ(list["profilelist"][0]["profileislink"], 0);
    EXPECT_EQ(list["profilelist"][0]["profilelinkmame"], "");
    EXPECT_TRUE(IsTimeStampName(Utf8ToWide(list["profilelist"][0]["profileUUID"].asString())));
    Json::Value profile = ProfileFile(list, 0);
    Json::Value expected = store_.ReadJsonFile(DefaultProfile());
    // The new profile takes everything from the default file except its name and identifier, so
    // these two are put into the expectation before the whole contents are compared.
    expected["profilename"] = "Configuration1";
    expected["profileUUID"] = list["profilelist"][0]["profileUUID"];
    EXPECT_TRUE(SameJsonValue(profile, expected));
    EXPECT_EQ(RowNames(), std::vector<std::wstring>{L"Configuration1"});
    EXPECT_TRUE(list_->GetRowAt(0)->IsSelected());
    EXPECT_EQ(header_->GetSelectedProfileUUID(), Utf8ToWide(list["profilelist"][0]["profileUUID"].asString()));
    ExpectFilesMatchList();
}

TEST_F(ProfilePanels, EmptyListIsStartedAgainKeepingOtherKeysAndADamagedOneIsKeptAside) {
    // This list parses but holds no profile, so it is filled in place and its unknown key
    // survives.
    WriteBytes(ListFile(), "{\"profilelist\": [], \"extra\": 7}");
    Open();
    EXPECT_EQ(List()["extra"], 7);
    EXPECT_EQ(List()["profilelist"].size(), 1u);

    // The first window goes before the file is damaged, so only the second Open meets the damaged
    // text.
    window_.reset();
    // Cut off inside an entry, so it does not parse. The user's profile name is still in it, which
    // is why the bytes are kept instead of being overwritten.
    const std::string damaged = "{\"profilelist\": [{\"profilename\": \"Mine\"";
    WriteBytes(ListFile(), damaged);
    Open();
    EXPECT_EQ(NameAt(List(), 0), "Configuration1");
    int kept = 0;
    for (const auto& e : fs::directory_iterator(models_)) {
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix; the rest of the name may vary.
        if (e.path().filename().string().rfind("ProfileList.ini.damaged-", 0) == 0) {
            ++kept;
            EXPECT_EQ(ReadBytes(e.path()), damaged);
        }
    }
    // Both panels load the list, yet there is one copy: the first load has already put a good list
    // in place for the second.
    EXPECT_EQ(kept, 1);
}

TEST_F(ProfilePanels, AddMakesNamesUniqueAndStopsAtFifty) {
    Open();
    // Names are compared without regard to case and the number counts up until one is free. For
    // "game" both Game and Game(1) are taken, so it becomes game(2) and keeps its own spelling;
    // the last Game then gets 3.
    for (const wchar_t* name : {L"Game", L"Game", L"game", L"Game"}) ASSERT_EQ(list_->AddProfile(name), 0);
    const std::vector<std::wstring> names{L"Configuration1", L"Game", L"Game(1)", L"game(2)", L"Game(3)"};
    EXPECT_EQ(RowNames(), names);
    const Json::Value list = List();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Utf8ToWide(NameAt(list, i)), names[i]);
    EXPECT_EQ(list["profileselect"], 0) << "adding does not change the selection";
    ExpectFilesMatchList();

    // 49 entries plus the next add make exactly 50, so the last allowed add and the first refused
    // one are both tested.
    AddUntil(49);
    EXPECT_EQ(list_->AddProfile(L"Forty-nine"), CConfigControlUI::kDone);
    const std::string before = ReadBytes(ListFile());
    EXPECT_EQ(list_->AddProfile(L"Too many"), CConfigControlUI::kFull);
    const fs::path import = dir_.Path() / "Extra.json";
    // A well-formed profile, so the cap is the only reason for refusing it.
    WriteBytes(import, "{\"profilename\": \"x\", \"profileUUID\": \"1_1_1_1_1_1_1\"}");
    EXPECT_EQ(list_->ImportProfile(FromFsPath(import)), CConfigControlUI::kFull);
    // Equal bytes show that neither refused call changed the list, and the file count below that
    // neither left a profile behind.
    EXPECT_EQ(ReadBytes(ListFile()), before);
    EXPECT_EQ(ProfileFileCount(), 50);
    EXPECT_EQ(RowNames().size(), 50u);
}

// A copy made by the header adds to the file but not to the rows; the panel's next add must
// append after it, not overwrite it.
TEST_F(ProfilePanels, AddAfterAHeaderCopyAppendsToTheFile) {
    Open();
    header_->GetSelectedProfileIndex();
    ASSERT_TRUE(Pm().FindControl(L"device_profile_combo"));
    static_cast<CComboUI*>(Pm().FindControl(L"device_profile_combo"))->SelectItem(0, false, false);
    ASSERT_TRUE(header_->CopySelectedProfile());
    ASSERT_EQ(list_->AddProfile(L"Game"), CConfigControlUI::kDone);
    const Json::Value list = List();
    // The file holds the first profile, the copy and Game. An add that wrote back only what the
    // panel's rows know would lose the copy.
    ASSERT_EQ(list["profilelist"].size(), 3u);
    EXPECT_EQ(NameAt(list, 1), "Configuration1 copy");
    EXPECT_EQ(NameAt(list, 2), "Game");
    ExpectFilesMatchList();
}

TEST_F(ProfilePanels, AFailedWriteIsReportedAndLeavesNothingBehind) {
    Open();
    const int rows = static_cast<int>(RowNames().size());
    // A folder where the list file belongs: no list can be written there.
    fs::remove(ListFile());
    fs::create_directory(ListFile());
    EXPECT_EQ(list_->AddProfile(L"Game"), CConfigControlUI::kWriteFailed);
    EXPECT_EQ(static_cast<int>(RowNames().size()), rows);
    EXPECT_EQ(ProfileFileCount(), 1) << "the new profile's file is taken back";
    static_cast<CComboUI*>(Pm().FindControl(L"device_profile_combo"))->SelectItem(0, false, false);
    EXPECT_FALSE(header_->CopySelectedProfile());
    // Choosing a profile stores its index in the list file, so it fails for the same reason as the
    // add and the copy.
    EXPECT_FALSE(header_->SelectProfile(0));
    list_->SetMenuProfileIndex(0);
    EXPECT_EQ(list_->RenameProfile(L"New"), CConfigControlUI::kRenameFailed);
    // The row keeps its old text when the list cannot be written, so the panel does not show a
    // name that is not on disk.
    EXPECT_EQ(RowNames()[0], L"Configuration1");
}

TEST_F(ProfilePanels, ImportTakesTheFileTitleAndContentAndRefusesWhatIsNoProfile) {
    Open();
    const fs::path good = dir_.Path() / "My set.json";
    // The name and the identifier inside the file must both be ignored. The entry is named after
    // the file title, "My set", and the identifier, here a path leading out of the folder, is
    // replaced by a new one.
    const std::string goodText =
        "{\"profilename\": \"Other\", \"profileUUID\": \"../../escape\", \"Device\": [{\"DPI\": 1600}]}";
    WriteBytes(good, goodText);
    ASSERT_EQ(list_->ImportProfile(FromFsPath(good)), CConfigControlUI::kDone);
    const Json::Value list = List();
    ASSERT_EQ(list["profilelist"].size(), 2u);
    EXPECT_EQ(NameAt(list, 1), "My set");
    const Json::Value profile = ProfileFile(list, 1);
    EXPECT_EQ(profile["Device"][0]["DPI"], 1600);
    EXPECT_TRUE(IsTimeStampName(Utf8ToWide(profile["profileUUID"].asString()))) << "a fresh identifier, never the file's";
    EXPECT_EQ(ReadBytes(good), goodText) << "the imported file is left as it was";
    EXPECT_EQ(RowNames().back(), L"My set");
    ExpectFilesMatchList();

    const struct {
        const char* name;
        std::string text;
    } hostile[] = {
        {"not JSON", "{\"profilename\": "},
        {"an array", "[1, 2, 3]"},
        {"a number", "42"},
        {"too deep", std::string(100, '[') + std::string(100, ']')},
        {"missing", ""},
    };
    const std::string before = ReadBytes(ListFile());
    for (const auto& h : hostile) {
        const fs::path file = dir_.Path() / (std::string(h.name) + ".json");
        // An empty text means that no file is written, so the last case tests a path where nothing
        // exists.
        if (!h.text.empty()) WriteBytes(file, h.text);
        EXPECT_EQ(list_->ImportProfile(FromFsPath(file)), CConfigControlUI::kWriteFailed) << h.name;
    }
    EXPECT_EQ(ReadBytes(ListFile()), before);
    // The two files are the first profile and "My set"; no refused import left a file of its own.
    EXPECT_EQ(ProfileFileCount(), 2);
}

TEST_F(ProfilePanels, ExportWritesTheProfileAndReimportsToTheSameSettings) {
    Open();
    ASSERT_EQ(list_->AddProfile(L"Game"), CConfigControlUI::kDone);
    list_->SetMenuProfileIndex(1);
    const fs::path out = dir_.Path() / "Exported.json";
    ASSERT_TRUE(list_->ExportProfile(FromFsPath(out)));
    const Json::Value source = ProfileFile(List(), 1);
    // The export is the stored profile in the program's own text format, compared byte for byte
    // and with its name and identifier still in it.
    EXPECT_EQ(ReadBytes(out), FormatJsonFileText(source));
    ASSERT_EQ(list_->ImportProfile(FromFsPath(out)), CConfigControlUI::kDone);
    Json::Value back = ProfileFile(List(), 2);
    EXPECT_EQ(back["profilename"], "Exported");
    // The import gives a new name, taken from Exported.json, and a new identifier. Both are set
    // back here, so the comparison covers the settings alone.
    back["profilename"] = source["profilename"];
    back["profileUUID"] = source["profileUUID"];
    EXPECT_TRUE(SameJsonValue(back, source));

    // There is no row 9. The export must refuse before creating the file, as the check for
    // none.json shows.
    list_->SetMenuProfileIndex(9);
    EXPECT_FALSE(list_->ExportProfile(FromFsPath(dir_.Path() / "none.json")));
    EXPECT_FALSE(fs::exists(dir_.Path() / "none.json"));
}

TEST_F(ProfilePanels, DeleteOfTheSelectedRowSelectsItsNeighbours) {
    Open();
    AddUntil(5);
    list_->SelectRow(3, false);
    // The row shown as selected and the index stored in the file are set by separate calls, so
    // both are put on 3.
    header_->SelectProfile(3);
    const Json::Value before = List();
    // Deleting acts on the row the menu was opened for, not on the selected row; here they are the
    // same.
    list_->SetMenuProfileIndex(3);
    ASSERT_EQ(list_->DeleteProfile(), CConfigControlUI::kDone);
    const Json::Value list = List();
    ASSERT_EQ(list["profilelist"].size(), 4u);
    EXPECT_EQ(list["profileselect"], 2);
    // Of five entries, index 3 goes and the old entry 4 moves into its place unchanged, while the
    // stored selection falls to 2.
    EXPECT_EQ(list["profilelist"][3], before["profilelist"][4]);
    EXPECT_FALSE(fs::exists(models_ / (before["profilelist"][3]["profileUUID"].asString() + ".Json")));
    EXPECT_EQ(window_->Driver().Count(L"selectchanged"), 2) << "row 2, then the row that took row 3's place";
    EXPECT_TRUE(list_->GetRowAt(3)->IsSelected());
    EXPECT_EQ(RowNames().size(), 4u);
    ExpectFilesMatchList();

    // The last row, selected: the previous row ends selected.
    list_->SetMenuProfileIndex(3);
    // Four rows are left and the last is deleted, so no row moves into its place and the selection
    // stays on row 2.
    ASSERT_EQ(list_->DeleteProfile(), CConfigControlUI::kDone);
    EXPECT_TRUE(list_->GetRowAt(2)->IsSelected());
    EXPECT_EQ(List()["profileselect"], 2);
}

TEST_F(ProfilePanels, DeleteRefusesRowsThatAreNotThereAndNamesNoFileItDoesNotOwn) {
    Open();
    list_->SetMenuProfileIndex(0);
    // The result that means a full list for an add is here the refusal to delete the only profile
    // left.
    EXPECT_EQ(list_->DeleteProfile(), CConfigControlUI::kFull) << "the last profile stays";
    AddUntil(3);
    const std::string before = ReadBytes(ListFile());
    // With three profiles the valid rows are 0 to 2, so 3 is the first one past the end. A
    // negative row must not count from the end.
    for (int row : {-1, 3, 7, -5}) {
        list_->SetMenuProfileIndex(row);
        EXPECT_EQ(list_->DeleteProfile(), CConfigControlUI::kNoRowList) << row;
    }
    EXPECT_EQ(ReadBytes(ListFile()), before);
    EXPECT_EQ(ProfileFileCount(), 3);

    // Entries whose identifier was damaged or forged: the entry goes, no file outside it does.
    WriteBytes(dir_.Path() / "victim.Json", "{}");
    WriteBytes(models_ / ".Json", "{}");
    Json::Value list = List();
    // Joined with the folder and ".Json", the two identifiers would name victim.Json one level up
    // and a file called just ".Json". Both exist, so a delete that followed them would be noticed.
    list["profilelist"][1]["profileUUID"] = "../victim";
    list["profilelist"][2]["profileUUID"] = "";
    ASSERT_TRUE(store_.WriteJsonFileChecked(FromFsPath(ListFile()), list));
    // The higher row goes first, so that index 1 still means the other forged entry in the second
    // turn.
    for (int row : {2, 1}) {
        list_->SetMenuProfileIndex(row);
        EXPECT_EQ(list_->DeleteProfile(), CConfigControlUI::kDone);
    }
    EXPECT_EQ(List()["profilelist"].size(), 1u);
    EXPECT_TRUE(fs::exists(dir_.Path() / "victim.Json"));
    EXPECT_TRUE(fs::exists(models_ / ".Json"));
}

TEST_F(ProfilePanels, RenameKeepsNamesUniqueInTheListAndTheProfileFile) {
    Open();
    ASSERT_EQ(list_->AddProfile(L"Game"), CConfigControlUI::kDone);
    list_->SetMenuProfileIndex(1);
    // "Game" is taken by this very row, so the new name gets a number. The next rename clashes
    // with row 0 although the case differs, and becomes configuration1(1).
    EXPECT_EQ(list_->RenameProfile(L"Game"), CConfigControlUI::kRenamed);
    EXPECT_EQ(RowNames()[1], L"Game(1)") << "the row's own name counts";
    EXPECT_EQ(list_->RenameProfile(L"configuration1"), CConfigControlUI::kRenamed);
    EXPECT_EQ(RowNames()[1], L"configuration1(1)");
    EXPECT_EQ(list_->RenameProfile(L" \t "), CConfigControlUI::kRenameBlank);
    list_->SetMenuProfileIndex(5);
    EXPECT_EQ(list_->RenameProfile(L"Nowhere"), CConfigControlUI::kRenameFailed);
    // The blank name and the missing row were both refused, so the last accepted name is still in
    // the file.
    EXPECT_EQ(NameAt(List(), 1), "configuration1(1)");
    ExpectFilesMatchList();

    // A profile file that is gone comes back holding only its new name.
    const fs::path file = models_ / (List()["profilelist"][1]["profileUUID"].asString() + ".Json");
    fs::remove(file);
    list_->SetMenuProfileIndex(1);
    EXPECT_EQ(list_->RenameProfile(L"Fresh"), CConfigControlUI::kRenamed);
    // Only the name is written into the new file, not the identifier or default settings. The list
    // entry still leads to it because the file name does not change.
    Json::Value only(Json::objectValue);
    only["profilename"] = "Fresh";
    EXPECT_TRUE(SameJsonValue(store_.ReadJsonFile(FromFsPath(file)), only));
}

TEST_F(ProfilePanels, ResetWritesTheDefaultUnderTheSameNameAndIdentifier) {
    Open();
    ASSERT_EQ(list_->AddProfile(L"Game"), CConfigControlUI::kDone);
    // The reset has no row argument: it works on the profile whose index is stored in the list, so
    // that index is set to 1 first.
    ASSERT_TRUE(header_->SelectProfile(1));
    Json::Value changed = ProfileFile(List(), 1);
    // Replaces a whole section by a string, so the test can see that the reset brings the section
    // back from the default file.
    changed["Device"] = "changed";
    const std::string id = List()["profilelist"][1]["profileUUID"].asString();
    ASSERT_TRUE(store_.WriteJsonFileChecked(FromFsPath(models_ / (id + ".Json")), changed));
    ASSERT_TRUE(list_->ResetSelectedProfile());
    const Json::Value reset = ProfileFile(List(), 1);
    EXPECT_EQ(reset["Device"], store_.ReadJsonFile(DefaultProfile())["Device"]);
    EXPECT_EQ(reset["profilename"], "Game");

    Json::Value list = List();
    // Index 9 is past the end of two profiles. The reset must refuse rather than write the default
    // over another profile or make a new file.
    list["profileselect"] = 9;
    ASSERT_TRUE(store_.WriteJsonFileChecked(FromFsPath(ListFile()), list));
    EXPECT_FALSE(list_->ResetSelectedProfile());
    EXPECT_EQ(ProfileFileCount(), 2);
}

TEST_F(ProfilePanels, LoadingASelectionPastTheEndSelectsTheFirstProfile) {
    Open();
    AddUntil(3);
    Json::Value list = List();
    // With three profiles the last index is 2. The load has to write the corrected index 0 back to
    // the file, not just show the first row.
    list["profileselect"] = 7;
    ASSERT_TRUE(store_.WriteJsonFileChecked(FromFsPath(ListFile()), list));
    window_.reset();
    Open();
    EXPECT_EQ(List()["profileselect"], 0);
    EXPECT_EQ(header_->GetSelectedProfileUUID(), Utf8ToWide(List()["profilelist"][0]["profileUUID"].asString()));
    EXPECT_TRUE(list_->GetRowAt(0)->IsSelected());
}

TEST_F(ProfilePanels, HeaderSelectsCountsAndNamesProfileFiles) {
    Open();
    AddUntil(3);
    ASSERT_TRUE(header_->SelectProfile(2));
    Json::Value list = List();
    EXPECT_EQ(list["profileselect"], 2);
    EXPECT_EQ(header_->GetSelectedProfileUUID(), Utf8ToWide(list["profilelist"][2]["profileUUID"].asString()));
    // With three profiles, 3 is the first index past the end and -1 lies before the start. Each
    // call succeeds but falls back to profile 0.
    for (int past : {3, 7, -1}) {
        ASSERT_TRUE(header_->SelectProfile(past)) << past;
        EXPECT_EQ(List()["profileselect"], 0) << past;
        EXPECT_EQ(header_->GetSelectedProfileUUID(), Utf8ToWide(list["profilelist"][0]["profileUUID"].asString()));
        EXPECT_EQ(List()["profilelist"].size(), 3u) << "the list is never extended";
    }
    ASSERT_EQ(header_->GetProfileCount(), 3);
    EXPECT_EQ(header_->GetProfileFilePath(1),
              Folder() + Utf8ToWide(list["profilelist"][1]["profileUUID"].asString()) + L".Json");
    // The path lookup does not fall back as the selection does: an index past the end gives empty
    // text, so no caller is handed the file of another profile.
    EXPECT_EQ(header_->GetProfileFilePath(3), L"");
    EXPECT_EQ(header_->GetSelectedProfileIndex(), -1) << "the combo's own selection is not set by the load";
}

TEST_F(ProfilePanels, CopyNamesTheCopyUniquelyAndDuplicatesTheSelectedFile) {
    Open();
    auto* combo = static_cast<CComboUI*>(Pm().FindControl(L"device_profile_combo"));
    // Nothing chosen in the combo box yet: the selected profile is the one copied.
    ASSERT_EQ(combo->GetCurSel(), -1);
    ASSERT_TRUE(header_->CopySelectedProfile());
    EXPECT_EQ(ProfileCountOf(), 2);

    combo->SelectItem(0, false, false);
    ASSERT_TRUE(header_->CopySelectedProfile());
    const Json::Value list = List();
    ASSERT_EQ(list["profilelist"].size(), 3u);
    // The first copy takes the name "Configuration1 copy". The second would get the same one, so "
    // copy" is added once more, where the list panel would add a number.
    EXPECT_EQ(NameAt(list, 1), "Configuration1 copy");
    EXPECT_EQ(NameAt(list, 2), "Configuration1 copy copy");
    EXPECT_EQ(list["profileselect"], 0);
    EXPECT_EQ(combo->GetCurSel(), 0);
    // Each copy is also added to the combo box while its selection stays on item 0, so the copied
    // profile remains the current one.
    EXPECT_EQ(combo->GetCount(), 3);
    Json::Value copy = ProfileFile(list, 1);
    Json::Value source = ProfileFile(list, 0);
    EXPECT_NE(copy["profileUUID"], source["profileUUID"]);
    // A copy must differ from its source in name and identifier only. Both are set equal here,
    // after the check that the identifiers are different.
    copy["profilename"] = source["profilename"];
    copy["profileUUID"] = source["profileUUID"];
    EXPECT_TRUE(SameJsonValue(copy, source));
    ExpectFilesMatchList();

    // Copies obey the cap of the list panel.
    AddUntil(50);
    EXPECT_FALSE(header_->CopySelectedProfile());
    EXPECT_EQ(ProfileCountOf(), 50);
}

// Describes one header setup and the exact tabs it must show. The name becomes part of the test's
// name, so GoogleTest allows only letters, digits and underscores in it.
struct TabCase {
    const char* name;
    int kind;
    int tabsType;  // 0: ShowOperationTabs not called
    int model;
    std::set<std::wstring> shown;
};

// WithParamInterface adds GetParam to the existing fixture, so the folder and helper methods need
// not be repeated.
class ProfileHeaderTabs : public ProfilePanels, public ::testing::WithParamInterface<TabCase> {};

TEST_P(ProfileHeaderTabs, ShowsTheTabsOfTheDeviceKind) {
    const TabCase& c = GetParam();
    // Builds the window by hand because Open would already set kind 2, model 4 and tabs type 2
    // before the values of the case.
    window_ = std::make_unique<UiTestWindow>(PanelsSkin());
    ASSERT_TRUE(window_->Open(1000, 700));
    header_ = dynamic_cast<CDeviceProfileUI*>(Pm().FindControl(L"DeviceProfileItem"));
    ASSERT_NE(header_, nullptr);
    header_->SetDeviceKind(c.kind);
    header_->SetProfileFolders(Folder(), DefaultProfile());
    header_->LoadProfileCombo();
    header_->SetModelIndex(c.model);
    // The model must be set before this call, since it decides part of the result: mouse model 17
    // shows deng_Op_tab and model 4 does not.
    if (c.tabsType) header_->ShowOperationTabs(c.tabsType);
    std::set<std::wstring> shown;
    for (const wchar_t* tab : {L"deng_Op_tab", L"key_Op_tab", L"dpi_Op_tab", L"macro_Op_tab", L"Other_Op_tab",
                               L"about_Op_tab", L"6533_voice_Op_tab", L"magic_Op_tab", L"Virtual7.1_Op_tab",
                               L"Quay_Op_tab", L"config_Op_tab", L"system_Op_tab"}) {
        // The names cover the hidden tabs too, and the set is compared as a whole, so a tab shown
        // by mistake fails the test just like a missing one.
        if (Pm().FindControl(tab)->IsVisible()) shown.insert(tab);
    }
    EXPECT_EQ(shown, c.shown);
}

// The tabs visible when no rule has touched them. The case with the unknown tabs type 9 must end
// with exactly this set.
const std::set<std::wstring> kSkinShown{L"deng_Op_tab",  L"key_Op_tab",    L"dpi_Op_tab",   L"macro_Op_tab",
                                        L"Other_Op_tab", L"config_Op_tab", L"system_Op_tab", L"about_Op_tab"};

// Kinds 3, 4 and 7 have tabs type 0, so their tabs must come from the rest of the setup, without
// ShowOperationTabs. For kind 1 model 33, and for kind 2 model 17, adds deng_Op_tab.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ProfileHeaderTabs,
    ::testing::Values(
        TabCase{"keyboard_33", 1, 1, 33,
                {L"deng_Op_tab", L"key_Op_tab", L"macro_Op_tab", L"Other_Op_tab", L"about_Op_tab", L"config_Op_tab"}},
        TabCase{"keyboard_other", 1, 1, 5,
                {L"key_Op_tab", L"macro_Op_tab", L"Other_Op_tab", L"about_Op_tab", L"config_Op_tab"}},
        TabCase{"mouse_17", 2, 2, 17,
                {L"deng_Op_tab", L"key_Op_tab", L"dpi_Op_tab", L"macro_Op_tab", L"about_Op_tab", L"config_Op_tab",
                 L"system_Op_tab"}},
        TabCase{"mouse_other", 2, 2, 4,
                {L"key_Op_tab", L"dpi_Op_tab", L"macro_Op_tab", L"about_Op_tab", L"config_Op_tab", L"system_Op_tab"}},
        TabCase{"mouse_pad", 3, 0, 2, {L"deng_Op_tab", L"dpi_Op_tab", L"Other_Op_tab", L"config_Op_tab", L"about_Op_tab"}},
        TabCase{"kind_4", 4, 0, 2,
                {L"deng_Op_tab", L"dpi_Op_tab", L"Other_Op_tab", L"config_Op_tab", L"system_Op_tab", L"about_Op_tab"}},
        TabCase{"headset", 7, 0, 3,
                {L"deng_Op_tab", L"dpi_Op_tab", L"Other_Op_tab", L"config_Op_tab", L"about_Op_tab", L"6533_voice_Op_tab",
                 L"magic_Op_tab", L"Virtual7.1_Op_tab"}},
        TabCase{"unknown_type_changes_nothing", 2, 9, 17, kSkinShown}),
    [](const ::testing::TestParamInfo<TabCase>& info) { return info.param.name; });

TEST_F(ProfilePanels, SelectOperationTabSelectsOnlyThatTab) {
    Open();
    // Gathers every selected tab, so each check also proves that the tab chosen before was
    // switched off.
    auto selected = [&] {
        std::set<std::wstring> on;
        for (const wchar_t* tab : {L"deng_Op_tab", L"key_Op_tab", L"dpi_Op_tab", L"macro_Op_tab", L"Other_Op_tab",
                                   L"about_Op_tab", L"6533_voice_Op_tab", L"magic_Op_tab", L"Virtual7.1_Op_tab",
                                   L"Quay_Op_tab", L"config_Op_tab", L"system_Op_tab"}) {
            if (static_cast<COptionUI*>(Pm().FindControl(tab))->IsSelected()) on.insert(tab);
        }
        return on;
    };
    // Open has chosen tab number 2, which is the key tab.
    EXPECT_EQ(selected(), std::set<std::wstring>{L"key_Op_tab"});
    header_->SelectOperationTab(5);
    EXPECT_EQ(selected(), std::set<std::wstring>{L"Other_Op_tab"});
    header_->SelectOperationTab(7);
    // Number 7 selects none of these tabs, yet the one selected before is still switched off.
    EXPECT_TRUE(selected().empty());
    header_->SelectOperationTab(13);
    EXPECT_EQ(selected(), std::set<std::wstring>{L"system_Op_tab"});
    // Choosing a tab from code raises no selection event, so a page does not take it for a click
    // by the user.
    EXPECT_EQ(window_->Driver().Count(L"selectchanged"), 0);
}

TEST_F(ProfilePanels, PanelsWithoutTheirControlsStillMakeTheListAndRefuseTheRest) {
    // The header gets one of its tabs and the list a label it does not use, so all other controls
    // are missing in both panels.
    Open(PanelsSkin(L"<Option name=\"deng_Op_tab\"/>", L"<Label name=\"nothing\"/>"));
    EXPECT_EQ(List()["profilelist"].size(), 1u) << "the list file is made even without controls";
    EXPECT_EQ(header_->GetSelectedProfileIndex(), -1);
    EXPECT_FALSE(header_->CopySelectedProfile());
    // Without a list for the rows the add is refused before anything is stored; the count at the
    // end is still 1.
    EXPECT_EQ(list_->AddProfile(L"Game"), CConfigControlUI::kNoRowList);
    EXPECT_EQ(list_->DeleteProfile(), CConfigControlUI::kNoRowList);
    EXPECT_EQ(list_->RenameProfile(L"Game"), CConfigControlUI::kRenameNoRowList);
    EXPECT_FALSE(list_->ExportProfile(FromFsPath(dir_.Path() / "x.json")));
    header_->SelectOperationTab(1);
    EXPECT_FALSE(static_cast<COptionUI*>(Pm().FindControl(L"deng_Op_tab"))->IsSelected()) << "a missing tab: nothing";
    EXPECT_EQ(List()["profilelist"].size(), 1u);
}

TEST_F(ProfilePanels, OperationMenuOpensBesideTheRowAndClosesToNothing) {
    Open();
    EXPECT_FALSE(list_->IsOperationMenuVisible());
    // The menu's vertical place follows the bottom edge of the row's rectangle: 236 - 120 = 116.
    list_->ShowOperationMenu(true, RECT{600, 200, 640, 236});
    CControlUI* menu = Pm().FindControl(L"config_operation_menu_layout");
    EXPECT_TRUE(list_->IsOperationMenuVisible());
    EXPECT_EQ(menu->GetFixedXY().cx, 581);
    EXPECT_EQ(menu->GetFixedXY().cy, 236 - 120);
    EXPECT_EQ(menu->GetFixedWidth(), 75);
    EXPECT_EQ(menu->GetFixedHeight(), 100);
    list_->ShowOperationMenu(false, RECT{});
    EXPECT_FALSE(list_->IsOperationMenuVisible());
    // A closed menu has no size left, so it takes up no room; opening it sets 75 by 100 again.
    EXPECT_EQ(menu->GetFixedWidth(), 0);
    EXPECT_EQ(menu->GetFixedHeight(), 0);
    EXPECT_EQ(list_->GetProfileItemIndex(list_->GetRowAt(0)), 0);
    // A control that is not a row also answers 0, the same value as for the first row.
    EXPECT_EQ(list_->GetProfileItemIndex(menu), 0);
}

// A process adding and deleting profiles is killed at random moments. After every kill the
// list parses and names only files that parse; the next load leaves exactly the named files.
TEST(ProfileListKills, KilledChangesLeaveTheListAndItsProfilesWhole) {
    TestFolder dir;
    const fs::path models = dir.Path() / "Mouse";
    fs::create_directory(models);
    const std::wstring folder = FromFsPath(models) + L"/";
    ProfileListFiles files;
    files.SetFolders(folder, TOLV_SOURCE_DIR L"/DefaultData/mouse.Json");
    Json::Value list;
    // The list is made before the first kill, so each round starts from a complete list whose
    // entries must all have their files.
    ASSERT_TRUE(files.LoadOrCreate(list));
    KillDuringWrites(
        300, 4000,
        [&](int i) {
            // A new object for each step works from the files alone, as a freshly started program
            // would.
            ProfileListFiles child;
            child.SetFolders(folder, TOLV_SOURCE_DIR L"/DefaultData/mouse.Json");
            // Of three steps, two append and one removes, so the list grows by one on average and
            // both kinds of change get hit by kills.
            if (i % 3 == 2) {
                child.Remove(1, 0);
            } else {
                child.Append(L"P" + std::to_wstring(i), child.ReadDefaultProfile());
            }
            // Trims the list one below the cap, so the next append finds room and still writes
            // something that a kill can interrupt.
            if (ProfileCount(child.ReadList()) >= kMaxProfiles - 1) child.Remove(1, 0);
        },
        [&](int round) {
            JsonFileStore store;
            std::string why;
            // Read directly, before LoadOrCreate gets a chance to repair anything, so the check
            // sees the files just as the kill left them.
            const Json::Value now = store.ReadJsonFile(files.ListPath(), &why);
            ASSERT_TRUE(now.isObject()) << "round " << round << ": " << why;
            for (int i = 0; i < ProfileCount(now); ++i) {
                const std::wstring path = files.ProfilePath(ProfileIdAt(now, i));
                // A file the list names may be missing only when the list was first made.
                ASSERT_TRUE(store.ReadJsonFile(path).isObject()) << "round " << round << " profile " << i;
            }
            Json::Value loaded;
            // A kill between writing a profile file and writing the list can leave a file without
            // an entry. This load has to clear such files away, and the folder is searched for
            // them right after.
            ASSERT_TRUE(files.LoadOrCreate(loaded));
            std::set<std::string> named;
            for (int i = 0; i < ProfileCount(loaded); ++i) named.insert(WideToUtf8(ProfileIdAt(loaded, i)) + ".Json");
            for (const auto& e : fs::directory_iterator(models)) {
                if (e.path().extension() == ".Json") {
                    ASSERT_TRUE(named.count(e.path().filename().string())) << "round " << round << ": orphan " << e.path();
                }
            }
        });
}

}  // namespace
