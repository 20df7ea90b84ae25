#pragma once
// A panel's test window built from a skin text with the program's skin folder and English
// texts, and its snapshot: painted to PNG and compared with its expected image in
// tests/panels/snapshots (TOLV_UPDATE_EXPECTED=1 stores the new image as expected instead).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "panels/panel_controls.h"
#include "tests/support/expect_snapshot.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/resource_manager.h"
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
    ExpectWindowSnapshot(window, std::filesystem::path(TOLV_SOURCE_DIR) / "tests/panels/snapshots", name);
}
