#pragma once
// A panel's test window built from a skin text with the program's skin folder and English
// texts, and its snapshot: painted to PNG and compared with its expected image in
// tests/panels/snapshots (TOLV_UPDATE_EXPECTED=1 stores the new image as expected instead).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "panels/panel_controls.h"
#include "platform/ui/image_compare.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/resource_manager.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/test_driver.h"

// Null (with a test failure) when the window cannot be opened.
inline std::unique_ptr<tolv::ui::UiTestWindow> OpenPanelWindow(const std::wstring& skin, int cx, int cy) {
    RegisterPanelControls();
    tolv::ui::CPaintManagerUI::SetResourcePath(TOLV_SOURCE_DIR L"/skin/");
    EXPECT_TRUE(tolv::ui::CResourceManager::GetInstance().LoadLanguage(L"Language/English.xml"));
    auto window = std::make_unique<tolv::ui::UiTestWindow>(skin);
    if (!window->Open(cx, cy)) {
        ADD_FAILURE() << "cannot open the panel window";
        return nullptr;
    }
    window->GetPaintManager().UpdateLayout();
    return window;
}

inline void ExpectPanelSnapshot(tolv::ui::UiTestWindow& window, const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path snapshots = fs::path(TOLV_SOURCE_DIR) / "tests/panels/snapshots";
    const fs::path dir = fs::temp_directory_path() / ("tolv-" + name + "-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path actual = dir / (name + ".png");
    ASSERT_TRUE(tolv::ui::Snapshot(window, actual, 0xFFFFFFFF));
    const fs::path expected = snapshots / (name + "_expected.png");
    const char* update = std::getenv("TOLV_UPDATE_EXPECTED");
    if (update && *update) fs::copy_file(actual, expected, fs::copy_options::overwrite_existing);
    const tolv::ui::TImageDiffResult r =
        tolv::ui::ComparePngFiles(actual, expected, {12, 40}, dir / (name + "_diff.png"));
    EXPECT_TRUE(r.match) << r.message << " (new image: " << actual << ")";
    if (r.match) fs::remove_all(dir);
}
