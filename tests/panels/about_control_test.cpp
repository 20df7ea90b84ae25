// The about panel built from the skin: start on boot switched on and off through the start-up
// value (the desktop's autostart entry) with "Setting.json" in step, also for long program
// paths with spaces; failed registry calls; damaged settings files; versions, names and the
// model's picture; a skin without the panel's controls; and a snapshot.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <json/json.h>

#include "core/json_file_store.h"
#include "panels/about_control.h"
#include "panels/panel_controls.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/base/win_error.h"
#include "platform/registry/registry.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/resource_manager.h"
#include "platform/ui/test_driver.h"
#include "tests/panels/panel_test_window.h"
#include "tests/support/scoped_env.h"

using namespace tolv;
using namespace tolv::ui;
namespace fs = std::filesystem;

namespace {

// The text passed in goes between the AboutControl tags. The default pulls in the real page, while
// L"" gives a panel with no child controls, as SkinWithoutControlsDoesNothing needs.
std::wstring AboutSkin(const std::wstring& inside = L"<Include source=\"XML/CustomControlXML/AboutControlUI.xml\"/>") {
    return L"<Window size=\"640,300\"><Font id=\"1\" name=\"DejaVu Sans\" size=\"12\" default=\"true\"/>"
           L"<Font id=\"30\" name=\"DejaVu Sans\" size=\"13\" bold=\"true\"/>"
           L"<HorizontalLayout><AboutControl name=\"AboutControlItem\">" + inside +
           L"</AboutControl></HorizontalLayout></Window>";
}

// A file that cannot be opened gives an empty string, so a search in a log that was not written
// fails its expectation instead of throwing.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class AboutPanel : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(data_.Path() / "Tolv");  // the log's folder, made at start-up
        Open(AboutSkin());
    }
    void TearDown() override {
        // A failed ASSERT leaves a test with its fault hook still set, and one of those hooks
        // holds a loop variable by reference. Clearing it first keeps it from being called while
        // the window closes or in the next test.
        SetRegistryFaultHook({});
        window_.reset();
    }
    // May be called again within a test to swap the skin. panel_ is a raw pointer into the
    // window's controls, so it has to be looked up anew each time window_ is replaced.
    void Open(const std::wstring& skin) {
        window_ = OpenPanelWindow(skin, 640, 300);
        ASSERT_NE(window_, nullptr);
        panel_ = dynamic_cast<CAboutControlUI*>(window_->GetPaintManager().FindControl(L"AboutControlItem"));
        ASSERT_NE(panel_, nullptr);
    }
    // Null when the skin has no such option. The tests use the result unchecked, so call this only
    // with the full skin open.
    COptionUI* StartOnBoot() {
        return dynamic_cast<COptionUI*>(window_->GetPaintManager().FindControl(L"start_on_boot"));
    }
    CLabelUI* Label(const wchar_t* name) {
        return dynamic_cast<CLabelUI*>(window_->GetPaintManager().FindControl(name));
    }
    fs::path SettingFile() const { return data_.Path() / "Tolv" / "Setting.json"; }
    Json::Value Settings() { return JsonFileStore().ReadJsonFile(FromFsPath(SettingFile())); }
    std::string Log() const { return ReadText(data_.Path() / "Tolv" / "Corvun.log"); }
    fs::path AutostartEntry() const { return config_.Path() / "autostart" / "Tolv.desktop"; }
    // The start-up value as the registry answers it, "" when it is absent.
    std::wstring RunValue() {
        RegKey key;
        std::wstring value;
        // A key that cannot be opened also gives "", so an empty answer alone does not tell an
        // absent value from a refused read.
        if (RegKey::Open(kStartupRunKey, RegAccess::Read, key) != kErrorSuccess) return L"";
        return key.QueryString(kStartupValueName, value) == kErrorSuccess ? value : L"";
    }
    // The tests expect 0 here: neither the panel nor the test's own Selected(..., false) calls may
    // announce a change of the option.
    int SelectChanges() { return window_->Driver().Count(L"selectchanged", L"start_on_boot"); }

    // Declared ahead of window_, so the three folders are set up before SetUp opens the panel and
    // are destroyed after the window.
    ScopedEnvFolder data_{"TOLV_DATA_HOME"};
    ScopedEnvFolder config_{"TOLV_CONFIG_HOME"};
    ScopedEnvFolder program_{"TOLV_PROGRAM_DIR"};
    std::unique_ptr<UiTestWindow> window_;
    CAboutControlUI* panel_ = nullptr;
};

// ---- start on boot ----

TEST_F(AboutPanel, SwitchingOnAndOffKeepsEntryOptionAndSettingsInStep) {
    struct Case {
        const char* name;
        std::string folder;  // under the temp program folder
    };
    // The last folder is 25 + 120 + 1 + 80 = 226 characters long. Its long name alone has 201,
    // which still fits the usual limit of 255 for a single name.
    const Case cases[] = {
        {"plain folder", "Tolv"},
        {"folder with spaces", "Program Files/Tolv Suite"},
        {"path of 200+ characters", "Program Files/Tolv Suite/" + std::string(120, 'x') + " " + std::string(80, 'y')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = program_.Path() / c.folder;
        fs::create_directories(folder);
        // Overrides the fixture's program folder for this pass only. It must come before
        // RunningProgramPath, whose result is expected to lie under this case's folder.
        ScopedEnv dir("TOLV_PROGRAM_DIR", folder.c_str());
        const std::wstring program = RunningProgramPath();
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        ASSERT_EQ(program.rfind(FromFsPath(folder), 0), 0u);
        if (c.folder.size() > 200) {
            ASSERT_GT(program.size(), 200u);
        }

        // Puts the option in the state a click would leave it in, then applies that state
        // directly, so no notification is involved.
        StartOnBoot()->Selected(true, false);
        panel_->ApplyStartOnBoot(true);
        EXPECT_TRUE(fs::exists(AutostartEntry()));
        // Stored quoted, so Windows never tries a shorter path with spaces first.
        EXPECT_EQ(RunValue(), L"\"" + program + L"\"");
        EXPECT_TRUE(StartOnBoot()->IsSelected());
        EXPECT_EQ(Settings()["run_on_windows_startup"], true);
        EXPECT_TRUE(panel_->GetLastWriteErrorText().empty());

        // Binding the page again reads the entry back as on.
        StartOnBoot()->Selected(false, false);
        panel_->LoadStartOnBootState();
        EXPECT_TRUE(StartOnBoot()->IsSelected());
        EXPECT_EQ(Settings()["run_on_windows_startup"], true);

        // Each pass ends with the entry removed, so the next case cannot pass its exists check on
        // a leftover.
        StartOnBoot()->Selected(false, false);
        panel_->ApplyStartOnBoot(false);
        EXPECT_FALSE(fs::exists(AutostartEntry()));
        EXPECT_FALSE(StartOnBoot()->IsSelected());
        EXPECT_EQ(Settings()["run_on_windows_startup"], false);
    }
    EXPECT_EQ(SelectChanges(), 0);
    const std::string log = Log();
    EXPECT_NE(log.find("Software Setting>RegOpenKeyEx>dwRet 0 "), std::string::npos);
    EXPECT_NE(log.find("Software Setting>RegSetValueEx SUCCESS"), std::string::npos);
    EXPECT_NE(log.find("Software Setting>RegDeleteValue SUCCESS"), std::string::npos);
    EXPECT_NE(log.find("Software Setting>PRODUCT_NAME Tolv"), std::string::npos);
}

TEST_F(AboutPanel, BindingWithNoValueClearsTheOption) {
    // Starts as selected, so that finding it cleared afterwards proves the load did it.
    StartOnBoot()->Selected(true, false);
    panel_->LoadStartOnBootState();
    EXPECT_FALSE(StartOnBoot()->IsSelected());
    // The whole document is compared, not just the key, so binding must write this one setting and
    // nothing else.
    Json::Value expected(Json::objectValue);
    expected["run_on_windows_startup"] = false;
    EXPECT_EQ(Settings(), expected);
    // 2 is the Windows code for "file not found", which a query for a missing value returns. The
    // space after it keeps codes such as 20 from matching.
    EXPECT_NE(Log().find("Software Setting>Init RegQueryValueEx Error 2 "), std::string::npos);
    EXPECT_EQ(SelectChanges(), 0);
}

TEST_F(AboutPanel, SwitchingOffAnAbsentValueSucceeds) {
    ASSERT_FALSE(fs::exists(AutostartEntry()));
    // 0 means success. Deleting a value that is not there has to count as success, or
    // ApplyStartOnBoot would treat it as a failure and turn the option back on.
    EXPECT_EQ(panel_->SetStartOnBoot(false, kStartupRunKey, KEY_WOW64_64KEY), 0);
    StartOnBoot()->Selected(false, false);
    panel_->ApplyStartOnBoot(false);
    EXPECT_FALSE(StartOnBoot()->IsSelected());
    EXPECT_EQ(Settings()["run_on_windows_startup"], false);
    EXPECT_EQ(SelectChanges(), 0);
}

TEST_F(AboutPanel, FailedRegistryChangeRestoresThePreviousState) {
    struct Case {
        const char* name;
        RegOp op;
        uint32_t code;
        bool enable;
        // When false, the error text is not checked at all for that case.
        bool errorText;
    };
    const Case cases[] = {
        {"open denied", RegOp::Open, kErrorAccessDenied, true, false},
        {"write fails", RegOp::Set, kErrorRegistryCorrupt, true, true},
        {"delete fails", RegOp::Delete, kErrorRegistryCorrupt, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Start from the opposite state, with the value present when switching off.
        SetRegistryFaultHook({});
        // For "delete fails", enable is false, so this first creates the value. The refused delete
        // must then leave the entry, the option and the setting all on.
        ASSERT_EQ(panel_->SetStartOnBoot(!c.enable, kStartupRunKey, KEY_WOW64_64KEY), 0);
        // Only the operation under test gets the error code; 0 lets the others through. The hook
        // must be set after the preparation above, which would otherwise fail too.
        SetRegistryFaultHook([&](RegOp op, std::wstring_view, std::wstring_view) { return op == c.op ? c.code : 0u; });
        StartOnBoot()->Selected(c.enable, false);
        panel_->ApplyStartOnBoot(c.enable);
        EXPECT_EQ(StartOnBoot()->IsSelected(), !c.enable);
        EXPECT_EQ(Settings()["run_on_windows_startup"], !c.enable);
        const CDuiString error = panel_->GetLastWriteErrorText();
        if (c.errorText) {
            EXPECT_EQ(error, L"The start-up setting could not be changed. Error: " + std::to_wstring(c.code));
        }
        EXPECT_EQ(fs::exists(AutostartEntry()), !c.enable);
    }
    SetRegistryFaultHook({});
    EXPECT_EQ(SelectChanges(), 0);
    const std::string log = Log();
    // 5 is access denied and 1015 is a corrupt registry, the two codes the cases inject.
    EXPECT_NE(log.find("Software Setting>RegOpenKeyEx>GetLastError 5 "), std::string::npos);
    EXPECT_NE(log.find("Software Setting>RegSetValueEx>GetLastError 1015 "), std::string::npos);
    EXPECT_NE(log.find("Software Setting>RegDeleteValue>GetLastError 1015 "), std::string::npos);
}

TEST_F(AboutPanel, ReadingNeedsNoWriteRights) {
    ASSERT_EQ(panel_->SetStartOnBoot(true, kStartupRunKey, KEY_WOW64_64KEY), 0);
    // Writes refused, as for a restricted account: the state still reads as on.
    SetRegistryFaultHook([](RegOp op, std::wstring_view, std::wstring_view) {
        // Other operations pass, so the load has to find its answer without setting or deleting
        // the value.
        return op == RegOp::Set || op == RegOp::Delete ? kErrorAccessDenied : 0u;
    });
    panel_->LoadStartOnBootState();
    EXPECT_TRUE(StartOnBoot()->IsSelected());
}

// ---- Setting.json ----

TEST_F(AboutPanel, SettingsFileKeepsOtherKeysAndSurvivesDamage) {
    struct Case {
        const char* name;
        const char* text;
        const char* expected;  // the file's document afterwards
        bool copyKept;
    };
    // An object keeps its other keys and needs no copy. Anything else is replaced: "[1, 2]"
    // becomes a document with only the new key, and the old text moves to a "damaged" copy.
    const Case cases[] = {
        {"other key", "{\"other\": 1}", "{\"other\": 1, \"run_on_windows_startup\": true}", false},
        {"comments", "// mine\n{\"other\": \"x\"}", "{\"other\": \"x\", \"run_on_windows_startup\": true}", false},
        {"array root", "[1, 2]", "{\"run_on_windows_startup\": true}", true},
        {"number root", "7", "{\"run_on_windows_startup\": true}", true},
        {"does not parse", "{\"other\": 1, ", "{\"run_on_windows_startup\": true}", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that a copy kept for an earlier one is not counted again.
        fs::remove_all(data_.Path() / "Tolv");
        fs::create_directories(data_.Path() / "Tolv");
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // SaveBoolSetting reads it.
        std::ofstream(SettingFile()) << c.text;
        SaveBoolSetting("run_on_windows_startup", true);
        Json::Value expected;
        std::istringstream(c.expected) >> expected;
        EXPECT_TRUE(SameJsonValue(Settings(), expected)) << ReadText(SettingFile());
        int copies = 0;
        for (const auto& e : fs::directory_iterator(data_.Path() / "Tolv")) {
            // Only the start of the name is compared; whatever follows the dash may vary.
            if (e.path().filename().string().rfind("Setting.json.damaged-", 0) == 0) {
                ++copies;
                EXPECT_EQ(ReadText(e.path()), c.text);
            }
        }
        EXPECT_EQ(copies, c.copyKept ? 1 : 0);
    }
}

// ---- texts and picture ----

TEST_F(AboutPanel, VersionsNameAndPicture) {
    // A name that is the id of a language text is shown as that text; other names are shown as
    // they are.
    panel_->SetDeviceName(L"about_start_on_boot_text");
    EXPECT_EQ(Label(L"about_device_name")->GetText(), L"Device: Start with the computer");
    // A name that looks like a format stays text.
    panel_->SetDeviceName(L"%s%n%d");
    EXPECT_EQ(Label(L"about_device_name")->GetText(), L"Device: %s%n%d");
    panel_->SetFirmwareVersion(105);
    panel_->SetDongleVersion(7);
    panel_->SetSoftwareVersion(-3);
    EXPECT_EQ(Label(L"about_firmware_version")->GetText(), L"Firmware version: 105");
    EXPECT_EQ(Label(L"about_dongle_version")->GetText(), L"Receiver firmware version: 7");
    EXPECT_EQ(Label(L"about_current_version")->GetText(), L"Software version: -3");
    panel_->ShowDongleVersion(true);
    panel_->ShowFirmwareVersion(false);
    EXPECT_TRUE(Label(L"about_dongle_version")->IsVisible());
    EXPECT_FALSE(Label(L"about_firmware_version")->IsVisible());

    // 2, 38 and -1 share the picture of 7 and 37, so an index without a picture of its own, even a
    // negative one, still shows something.
    const std::pair<int, const wchar_t*> pictures[] = {
        {2, L"Finch_mousea.png"},  {38, L"Finch_mousea.png"}, {-1, L"Finch_mousea.png"},
        {4, L"about_mouse.png"},   {5, L"MoleRF.png"},        {6, L"Badger_mouse.png"},
        {7, L"Finch_mousea.png"},  {23, L"Kite_mousea.png"},  {11, L"Vole.png"},
        {17, L"Pipit_mousea.png"}, {31, L"Heron_mouse.png"},  {30, L"Egret_mouse.png"},
        {25, L"Lark_mouse.png"},   {33, L"Otter.png"},        {34, L"Crane_mousea.png"},
        {35, L"Egret_mousea.png"}, {36, L"Heron_mousea.png"}, {37, L"Finch_mousea.png"},
    };
    for (const auto& [index, picture] : pictures) {
        panel_->SetDevicePicture(index);
        // For index 5 the expected image is "file='About/MoleRF.png'". The index is printed on
        // failure, since the loop has no trace of its own.
        EXPECT_EQ(Label(L"device_img")->GetBkImage(), std::wstring(L"file='About/") + picture + L"'") << index;
    }
}

TEST_F(AboutPanel, SkinWithoutControlsDoesNothing) {
    Open(AboutSkin(L""));
    panel_->SetDeviceName(L"x");
    panel_->SetFirmwareVersion(1);
    panel_->ShowDongleVersion(true);
    panel_->SetDevicePicture(4);
    // This concerns the option only and must not create the start-up value: the load that follows
    // still stores false.
    panel_->SetStartOnBootOption(true);
    panel_->LoadStartOnBootState();
    EXPECT_EQ(Settings()["run_on_windows_startup"], false);
    // Without an option to show it, the change must still reach the start-up entry.
    panel_->ApplyStartOnBoot(true);
    EXPECT_TRUE(fs::exists(AutostartEntry()));
}

TEST_F(AboutPanel, Snapshot) {
    // All values shown are fixed, so the picture does not depend on the machine's own versions or
    // start-up state.
    panel_->SetDeviceName(L"Tolv Finch");
    panel_->SetFirmwareVersion(105);
    panel_->SetSoftwareVersion(230);
    panel_->SetDevicePicture(7);
    panel_->SetStartOnBootOption(true);
    ExpectPanelSnapshot(*window_, "about_panel");
}

}  // namespace
