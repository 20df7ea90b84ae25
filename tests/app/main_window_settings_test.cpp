// The main window's settings: the brand's registry values with their log lines, the language
// read from the registry, switched by a message (stored, every open window in the new
// language, in snapshots of Chinese, English and Russian), refused for indexes that name no
// language, followed when another process writes it, and the title bar's language list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/key_page.h"
#include "app/main_window.h"
#include "panels/key_set_control.h"
#include "core/json_file_store.h"
#include "platform/base/clock.h"
#include "platform/base/paths.h"
#include "platform/base/win_error.h"
#include "platform/registry/registry.h"
#include "platform/ui/controls.h"
#include "platform/ui/resource_manager.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/test_driver.h"
#include "platform/winmsg/timers.h"
#include "tests/app/main_window_fixture.h"
#include "tests/support/expect_snapshot.h"

namespace fs = std::filesystem;
using tolv::ui::CResourceManager;

namespace {

// Overrides nothing, so the tests run CMainWnd's own steps, registry access included.
class SettingsMainWnd : public CMainWnd {};

class MainWindowSettingsTest : public MainWindowFixture<SettingsMainWnd> {
protected:
    // The fault hook is cleared before the base teardown. A test that ends early on a failed
    // ASSERT would otherwise leave its injected errors active for that teardown and for later
    // tests.
    void TearDown() override {
        tolv::SetRegistryFaultHook(nullptr);
        MainWindowFixture::TearDown();
    }
    // Reads the file afresh on each call, so lines logged since the last check are seen.
    std::string Log() {
        JsonFileStore store;
        return store.ReadFileText(tolv::FromFsPath(data_.Path()) + L"/Tolv/Corvun.log");
    }
    // The text must follow a colon and run to the end of its line, so the trailing space in
    // expectations such as "SetLanguageID 1033 " counts. The whole log is searched, so a match may
    // come from any earlier step of the test.
    bool Logged(const std::string& line) { return Log().find(":" + line + "\n") != std::string::npos; }
    // Gives nullopt when the key can't be opened as well as when the value can't be read, so
    // comparing the result with a plain number fails if nothing is stored.
    static std::optional<uint32_t> Stored(const wchar_t* name) {
        tolv::RegKey key;
        uint32_t value = 0;
        if (tolv::RegKey::Open(REGISTRY_KEY, tolv::RegAccess::Read, key) != tolv::kErrorSuccess ||
            key.QueryDword(name, value) != tolv::kErrorSuccess) {
            return std::nullopt;
        }
        return value;
    }
    // A failed ASSERT here leaves only this helper: the test is marked as failed but carries on
    // with its next line.
    static void Store(const wchar_t* name, uint32_t value) {
        tolv::RegKey key;
        ASSERT_EQ(tolv::RegKey::Create(REGISTRY_KEY, key), tolv::kErrorSuccess);
        ASSERT_EQ(key.SetDword(name, value), tolv::kErrorSuccess);
    }
    tolv::ui::CControlUI* Find(const wchar_t* name) { return main_->GetPaintManager().FindControl(name); }
    CResourceManager& Resources() { return CResourceManager::GetInstance(); }
};

TEST_F(MainWindowSettingsTest, WithoutAKeyTheDefaultsAndTheFirstLanguageCreatesIt) {
    // The readers work on the window object before Open() has made its window. Index 1 is English,
    // the fallback when nothing is stored.
    EXPECT_EQ(main_->ReadLanguageSetting(), 1);
    EXPECT_EQ(main_->ReadDeviceIndex(), -1);
    // Error 2 is "file not found". It is logged for the open, not for a query, because the key
    // itself doesn't exist yet.
    EXPECT_TRUE(Logged("RegOpenKeyEx  TolvDeviceIndex error 2 "));
    // Must be checked before Open(), which stores a language: reading alone has to leave the
    // registry as it was.
    EXPECT_FALSE(Stored(REG_VALUE_LANGUAGE));
    Open();
    // "windowinit" applied English and stored it; the window is published.
    EXPECT_EQ(main_->GetLanguageIndex(), 1);
    EXPECT_EQ(Resources().GetLanguageFile(), L"Language\\English.xml");
    EXPECT_EQ(Resources().GetLanguage(), L"English");
    EXPECT_EQ(Stored(REG_VALUE_LANGUAGE), 1033u);
    EXPECT_EQ(Stored(REG_VALUE_WINDOW), main_->GetHWND());
    EXPECT_EQ(main_->GetDeviceIndex(), -1);
    EXPECT_TRUE(Logged("SetLanguageID 1033 "));
    EXPECT_TRUE(Logged("RegSetValueEx  TolvWnd ERROR_SUCCESS "));
    CloseAndQuit();
}

TEST_F(MainWindowSettingsTest, StoredLanguageIdToIndex) {
    struct Case {
        const char* name;
        std::optional<uint32_t> stored;
        int index;
    };
    // Indexes follow the language list, not the ids: 2052 gives 0, 1033 gives 1 and 1049 gives 2.
    // An id outside the list, such as 1031, falls back to 1, as does a missing value.
    const Case cases[] = {
        {"Chinese", 2052, 0}, {"English", 1033, 1}, {"Russian", 1049, 2},
        {"unknown id", 1031, 1}, {"the unread default", 520, 1}, {"no value in the key", std::nullopt, 1},
    };
    for (const Case& c : cases) {
        {
            tolv::RegKey key;
            ASSERT_EQ(tolv::RegKey::Create(REGISTRY_KEY, key), tolv::kErrorSuccess);
            // Without this the last case would read the 520 left by the one before it. The result
            // is ignored because the first round has nothing to delete.
            key.DeleteValue(REG_VALUE_LANGUAGE);
        }
        if (c.stored) Store(REG_VALUE_LANGUAGE, *c.stored);
        EXPECT_EQ(main_->ReadLanguageSetting(), c.index) << c.name;
    }
    EXPECT_TRUE(Logged("RegQueryValueEx  t_nLanguageID  520 "));
    EXPECT_TRUE(Logged("RegQueryValueEx  t_nLanguageID  1049 "));
}

TEST_F(MainWindowSettingsTest, DamagedOrMissingLanguageConfigReadsTheDefault) {
    ScopedEnvFolder program("TOLV_PROGRAM_DIR");
    fs::create_directories(program.Path() / "DefaultData");
    // With its config in place 1049 reads as index 2, so getting 1 below shows that the id can't
    // be matched without a usable file.
    Store(REG_VALUE_LANGUAGE, 1049);
    EXPECT_EQ(main_->ReadLanguageSetting(), 1);  // no file
    // In turn: text that is no JSON, a root that is an array, a "Language" that is no list, and a
    // list whose entries or ids have the wrong type.
    for (const char* text : {"{ damaged", "[1, 2]", "{\"Language\": 5}", "{\"Language\": [7, {\"Language_ID\": \"x\"}]}"}) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the next line reads it.
        std::ofstream(program.Path() / "DefaultData" / "Language.config", std::ios::trunc) << text;
        EXPECT_EQ(main_->ReadLanguageSetting(), 1) << text;
    }
}

TEST_F(MainWindowSettingsTest, BrandValuesAndTheirLogLines) {
    main_->WriteReturnFlag(1);
    main_->WriteDeviceIndex(7);
    EXPECT_EQ(Stored(REG_VALUE_RETURN), 1u);
    EXPECT_EQ(Stored(REG_VALUE_DEVICE_INDEX), 7u);
    EXPECT_TRUE(Logged("RegSetValueEx  TolvReturn ERROR_SUCCESS  Value=1"));
    EXPECT_TRUE(Logged("RegSetValueEx  TolvDeviceIndex ERROR_SUCCESS  Value=7"));
    EXPECT_EQ(main_->ReadDeviceIndex(), 7);
    EXPECT_TRUE(Logged("RegQueryValueEx  TolvDeviceIndex  7 "));

    // Returning 0 lets an operation through. Only Create is denied here, so the write stops before
    // it reaches the value and the log names RegCreateKeyEx.
    tolv::SetRegistryFaultHook([](tolv::RegOp op, std::wstring_view, std::wstring_view) {
        return op == tolv::RegOp::Create ? tolv::kErrorAccessDenied : 0u;
    });
    main_->WriteReturnFlag(0);
    EXPECT_TRUE(Logged("RegCreateKeyEx  TolvReturn error 5 "));
    // Now the key opens and only setting the value fails, which moves the error to the
    // RegSetValueEx line.
    tolv::SetRegistryFaultHook([](tolv::RegOp op, std::wstring_view, std::wstring_view) {
        return op == tolv::RegOp::Set ? tolv::kErrorAccessDenied : 0u;
    });
    main_->WriteDeviceIndex(3);
    main_->PublishMainWindow();
    EXPECT_TRUE(Logged("RegSetValueEx  TolvDeviceIndex error 5 "));
    EXPECT_TRUE(Logged("RegSetValueEx  TolvWnd error 5 "));
    // The 7 is still stored, but a failed query has to give -1 and not an old or partial value.
    tolv::SetRegistryFaultHook([](tolv::RegOp op, std::wstring_view, std::wstring_view) {
        return op == tolv::RegOp::Query ? tolv::kErrorFileNotFound : 0u;
    });
    EXPECT_EQ(main_->ReadDeviceIndex(), -1);
    EXPECT_TRUE(Logged("RegQueryValueEx  tError  2 "));
    // Stored() queries the registry too, so with the hook still in place it would return nullopt
    // and the checks below would fail.
    tolv::SetRegistryFaultHook(nullptr);
    EXPECT_EQ(Stored(REG_VALUE_RETURN), 1u);  // the failed writes changed nothing
    EXPECT_EQ(Stored(REG_VALUE_DEVICE_INDEX), 7u);
}

TEST_F(MainWindowSettingsTest, LanguageSwitchStoresItAndRelaysEveryOpenWindow) {
    Open();
    // A secondary window open meanwhile, showing a keyed text.
    tolv::ui::UiTestWindow about(L"<Window size=\"200,40\"><VerticalLayout><Label name=\"t\" text=\"set_btn_text\" "
                                 L"resourcetext=\"true\"/></VerticalLayout></Window>");
    std::vector<std::pair<tolv::WParam, tolv::LParam>> told;
    // Keeps the parameters of each language message so that the number of relays and their
    // contents can be compared at the end.
    about.onCustomMessage = [&](tolv::ui::UINT msg, tolv::WParam w, tolv::LParam l, bool&) {
        if (msg == WM_LANGUAGE_CHANGED) told.emplace_back(w, l);
        return tolv::LResult{0};
    };
    ASSERT_TRUE(about.Open(200, 40));
    // Entering the handle in the main window's table of secondary windows is what lets the switch
    // reach this window.
    main_->SetSecondaryWindow(SecondaryWindow::About, about.GetHWND());
    tolv::ui::CWindowCanvas canvas(about.GetPaintManager());
    // Painting once clears the invalid state. Otherwise the IsInvalid() check after the first
    // switch would pass even if the switch had repainted nothing.
    canvas.Update();
    ASSERT_FALSE(about.GetPaintManager().IsInvalid());
    tolv::ui::CControlUI* label = about.GetPaintManager().FindControl(L"t");

    const fs::path snapshots = fs::path(TOLV_SOURCE_DIR) / "tests/app/snapshots";
    struct Step {
        int index;
        uint32_t id;
        const wchar_t* file;
        const char* snapshot;
    };
    // Open() leaves English active, so starting with Russian and ending with English makes each
    // step a real change.
    for (const Step& s : {Step{2, 1049, L"Language\\Russian.xml", "main_window_ru"},
                          Step{0, 2052, L"lan_cn.xml", "main_window_zh"},
                          Step{1, 1033, L"Language\\English.xml", "main_window_en"}}) {
        SCOPED_TRACE(s.snapshot);
        // SendMessage returns only after the window has handled the message, so the results can be
        // checked without pumping messages.
        main_->SendMessage(WM_LANGUAGE_CHANGED, static_cast<tolv::WParam>(s.index), 0);
        EXPECT_EQ(main_->GetLanguageIndex(), s.index);
        EXPECT_EQ(Stored(REG_VALUE_LANGUAGE), s.id);
        EXPECT_EQ(Resources().GetLanguageFile(), s.file);
        EXPECT_TRUE(about.GetPaintManager().IsInvalid());
        EXPECT_EQ(label->GetText(), Resources().GetText(L"set_btn_text"));
        // Clears the invalid state again, ready for the next step's check.
        canvas.Update();
        // The language option names the language in the language itself.
        const std::wstring names[] = {L"language_chinese_text", L"language_english_text", L"language_russian_text"};
        EXPECT_EQ(Find(L"language_option")->GetText(), Resources().GetText(names[s.index]));
        // Every mouse and keyboard page's key-setting panel follows.
        size_t panels = 0;
        for (const auto* list : {&main_->GetMousePages(), &main_->GetKeyboardPages()}) {
            for (CQuandrelUSBDevice* page : *list) {
                // Pages without a key-setting panel return null and are skipped. The count checked
                // after the loops keeps the test from passing when no panel was found at all.
                if (CKeySetControlUI* panel = KeyPageOf(page).KeySet()) {
                    ++panels;
                    EXPECT_EQ(panel->GetLanguageIndex(), s.index) << page->GetModelIndex();
                }
            }
        }
        EXPECT_GT(panels, 0u);
        ExpectWindowSnapshot(*main_, snapshots, s.snapshot);
    }
    // One message for each of the three steps, both parameters 0: the new index isn't passed on to
    // secondary windows.
    EXPECT_EQ(told, (std::vector<std::pair<tolv::WParam, tolv::LParam>>(3, {0, 0})));
    // Takes the test's own window out of the table before the main window closes.
    main_->SetSecondaryWindow(SecondaryWindow::About, tolv::kNullHwnd);
    CloseAndQuit();
}

TEST_F(MainWindowSettingsTest, AnIndexThatNamesNoLanguageChangesNoTextAndStoresNothing) {
    Open();
    ASSERT_EQ(Stored(REG_VALUE_LANGUAGE), 1033u);
    const std::wstring before = Resources().GetText(L"set_btn_text");
    // 3 is the first index past the list of 0 to 2. The last three values become negative when cut
    // to a 32-bit int, so a check of the upper bound alone would let them through.
    for (tolv::WParam bad : {tolv::WParam{3}, tolv::WParam{1000}, static_cast<tolv::WParam>(-1),
                             static_cast<tolv::WParam>(0x80000000u), static_cast<tolv::WParam>(-5)}) {
        main_->SendMessage(WM_LANGUAGE_CHANGED, bad, 0);
        EXPECT_EQ(Stored(REG_VALUE_LANGUAGE), 1033u) << bad;
        EXPECT_EQ(Resources().GetLanguageFile(), L"Language\\English.xml") << bad;
        EXPECT_EQ(Resources().GetText(L"set_btn_text"), before) << bad;
    }
    // Without "Language.config" a switch stores nothing either.
    ScopedEnvFolder program("TOLV_PROGRAM_DIR");
    // Index 2 is valid and would normally store 1049. It is refused here only because the program
    // folder now has no config to supply the id.
    main_->SendMessage(WM_LANGUAGE_CHANGED, 2, 0);
    EXPECT_EQ(Stored(REG_VALUE_LANGUAGE), 1033u);
    EXPECT_EQ(Resources().GetText(L"set_btn_text"), before);
    CloseAndQuit();
}

TEST_F(MainWindowSettingsTest, AnotherProcesssLanguageIsFollowedWithinOneTick) {
    tolv::ManualClock clock;
    // Installed before Open() so that the window's timers are armed on the manual clock and move
    // only with AdvanceTimers.
    tolv::ScopedClock installed(clock);
    Open();
    tolv::AdvanceTimers(clock, REGISTRY_SYNC_MS);
    ASSERT_EQ(main_->GetLanguageIndex(), 1);
    // Writes the registry directly and sends no message, as another process would, so only the
    // timer can notice the change.
    Store(REG_VALUE_LANGUAGE, 2052);
    // One millisecond short of the period the old language must still be active; the next advance
    // supplies that millisecond.
    tolv::AdvanceTimers(clock, REGISTRY_SYNC_PERIOD_MS - 1);
    EXPECT_EQ(main_->GetLanguageIndex(), 1);
    tolv::AdvanceTimers(clock, 1);
    EXPECT_EQ(main_->GetLanguageIndex(), 0);
    EXPECT_EQ(Resources().GetLanguageFile(), L"lan_cn.xml");
    EXPECT_EQ(Find(L"language_option")->GetText(), Resources().GetText(L"language_chinese_text"));
    // A second change shows that the timer keeps running after it has followed the first.
    Store(REG_VALUE_LANGUAGE, 1049);
    tolv::AdvanceTimers(clock, REGISTRY_SYNC_PERIOD_MS);
    EXPECT_EQ(main_->GetLanguageIndex(), 2);
    CloseAndQuit();
}

TEST_F(MainWindowSettingsTest, LanguageListHoldsEveryLanguageAndOpensAndCloses) {
    Open();
    auto* list = Find(L"language_option_list_layout");
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < 3; ++i) {
        auto* item = dynamic_cast<tolv::ui::COptionUI*>(Find((L"language_option_item_" + std::to_wstring(i)).c_str()));
        ASSERT_NE(item, nullptr) << i;
        // Row 1 is selected because Open() applied English.
        EXPECT_EQ(item->IsSelected(), i == 1) << i;
        EXPECT_EQ(item->GetGroup(), L"language_option_item");
        // The rows' style names a list font, not the 30 px heading, so the text fits its row.
        EXPECT_EQ(item->GetManager()->GetFontInfo(item->GetFont()).iSize, 12) << i;
    }
    EXPECT_EQ(Find(L"language_option_item_3"), nullptr);
    EXPECT_EQ(Find(L"language_option")->GetText(), Resources().GetText(L"language_english_text"));
    main_->ShowLanguageList(true);
    EXPECT_TRUE(list->IsVisible());
    // The list takes its size when shown and its width returns to 0 when hidden, so both are
    // checked along with visibility.
    EXPECT_EQ(list->GetFixedWidth(), 136);
    EXPECT_EQ(list->GetFixedHeight(), 109);
    EXPECT_TRUE(dynamic_cast<tolv::ui::COptionUI*>(Find(L"language_option"))->IsSelected());
    // The choice is passed as the row's text, not its index. It closes the list, puts that text in
    // the heading and clears the heading's selected state.
    main_->OnLanguageItemChosen(L"Русский");
    EXPECT_FALSE(list->IsVisible());
    EXPECT_EQ(list->GetFixedWidth(), 0);
    EXPECT_EQ(Find(L"language_option")->GetText(), L"Русский");
    EXPECT_FALSE(dynamic_cast<tolv::ui::COptionUI*>(Find(L"language_option"))->IsSelected());
    CloseAndQuit();
}

}  // namespace
