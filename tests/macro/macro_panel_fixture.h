#pragma once
// The macro panel built from the skin in a window of its own, with a temporary macro folder,
// for the macro panel tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "core/diagnostics.h"
#include "core/json_file_store.h"
#include "core/text_util.h"
#include "macro/macro_control.h"
#include "macro/macro_files.h"
#include "macro/macro_limits.h"
#include "panels/edit_controls.h"
#include "panels/panel_controls.h"
#include "platform/base/clock.h"
#include "platform/base/paths.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/image_compare.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/resource_manager.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/test_driver.h"
#include "tests/core/test_support.h"

using namespace tolv;
using namespace tolv::ui;
namespace fs = std::filesystem;

inline const std::wstring kSkin =
    L"<Window size=\"1000,520\"><Font id=\"0\" name=\"DejaVu Sans\" size=\"12\" default=\"true\"/>"
    L"<HorizontalLayout><MacroControl name=\"MacroControlItem\">"
    L"<Include source=\"XML/CustomControlXML/MacroControl.xml\"/></MacroControl></HorizontalLayout></Window>";

inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class MacroPanel : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterPanelControls();
        RegisterMacroControls();
        CPaintManagerUI::SetResourcePath(TOLV_SOURCE_DIR L"/skin/");
        ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage(L"Language/English.xml"));
        ASSERT_FALSE(GetUserDataFolder().empty());
        folder_ = dir_.Path() / "Gale";
        fs::create_directories(folder_);
    }
    void TearDown() override { window_.reset(); }

    // Writes "macro.config" with the names (Guids made from the index) and opens the panel.
    void WriteConfig(const std::string& json) { std::ofstream(folder_ / "macro.config") << json; }
    void WriteNames(std::initializer_list<const char*> names) {
        Json::Value config;
        Json::Value& list = config["MacroInfo"] = Json::Value(Json::arrayValue);
        int i = 0;
        for (const char* n : names) {
            Json::Value e;
            e["MacroName"] = n;
            e["Guid"] = "2024_01_01_00_00_00_00" + std::to_string(i++);
            e["MacroType"] = 0;
            list.append(e);
            std::ofstream(folder_ / (e["Guid"].asString() + ".mac")) << "{}";
        }
        ASSERT_TRUE(store_.WriteJsonFileChecked(Wide("macro.config"), config));
    }
    void Open() {
        window_ = std::make_unique<UiTestWindow>(kSkin);
        ASSERT_TRUE(window_->Open(1000, 520));
        panel_ = dynamic_cast<CMacroControlUI*>(Pm().FindControl(L"MacroControlItem"));
        ASSERT_NE(panel_, nullptr);
        panel_->SetMacroFolder(FromFsPath(folder_) + L"/");
        panel_->SetModelIndex(model_);
        panel_->LoadMacroList();
        Pm().UpdateLayout();
    }
    std::wstring Wide(const std::string& name) const { return FromFsPath(folder_ / name); }
    CPaintManagerUI& Pm() { return window_->GetPaintManager(); }
    UiTestDriver& Driver() { return window_->Driver(); }
    Json::Value Config() { return store_.ReadJsonFile(Wide("macro.config")); }
    std::vector<MacroInfoEntry> Entries() { return ReadMacroInfo(Config()); }
    CMacroNameControlUI* Row(int i) { return panel_->GetMacroRow(i); }
    // Types a new name into row i's edit, as the user does while renaming.
    void TypeName(int i, const std::wstring& name) { Row(i)->GetNameEdit()->SetText(name); }
    // Row i's name edit with its native edit opened, as a start-edit from the kit opens it;
    // null when the row has no such edit or it did not open.
    CCustomEditUI* StartRenaming(int i) {
        auto* edit = dynamic_cast<CCustomEditUI*>(Row(i)->GetNameEdit());
        if (!edit) return nullptr;
        edit->SetFocus();
        TEventUI start;
        start.Type = UIEVENT_STARTEDIT;
        start.pSender = edit;
        edit->Event(start);
        return edit->GetNativeEdit() ? edit : nullptr;
    }

    // The event file of macro i as WriteNames names it.
    std::string Guid(int i) const { return "2024_01_01_00_00_00_00" + std::to_string(i); }
    fs::path EventFile(int i) const { return folder_ / (Guid(i) + ".mac"); }
    void WriteEvents(int i, const Json::Value& events) {
        Json::Value file;
        file["Events"] = events;
        ASSERT_TRUE(store_.WriteJsonFileChecked(FromFsPath(EventFile(i)), file));
    }

    int model_ = 5;
    TestFolder dir_;
    fs::path folder_;
    JsonFileStore store_;
    ManualClock clock_;
    ScopedClock scoped_{clock_};
    std::unique_ptr<UiTestWindow> window_;
    CMacroControlUI* panel_ = nullptr;
};
