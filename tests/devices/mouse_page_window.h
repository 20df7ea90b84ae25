#pragma once
// A test window for one mouse page: the program's skin folder and English texts, a tab layout
// "device_switch" that holds the pages, and the page class T made for the skin tag
// "QuandrelMouseDevice".
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "macro/macro_control.h"
#include "panels/panel_controls.h"
#include "platform/base/text.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/resource_manager.h"
#include "platform/ui/test_driver.h"

// Null (with a test failure) when the window cannot be opened.
template <class T>
std::unique_ptr<tolv::ui::UiTestWindow> OpenMousePageWindow(int cx, int cy) {
    using namespace tolv::ui;
    RegisterPanelControls();
    RegisterMacroControls();
    CPaintManagerUI::SetResourcePath(TOLV_SOURCE_DIR L"/skin/");
    EXPECT_TRUE(CResourceManager::GetInstance().LoadLanguage(L"Language/English.xml"));
    auto window = std::make_unique<UiTestWindow>(
        L"<Window size=\"" + std::to_wstring(cx) + L"," + std::to_wstring(cy) +
        L"\"><Font id=\"0\" name=\"DejaVu Sans\" size=\"12\" default=\"true\"/>"
        L"<TabLayout name=\"device_switch\"/></Window>");
    window->onCreateControl = [](const wchar_t* tag) -> CControlUI* {
        if (std::wstring_view(tag) == L"QuandrelMouseDevice") return new T;
        return nullptr;
    };
    if (!window->Open(cx, cy)) {
        ADD_FAILURE() << "cannot open the page window";
        return nullptr;
    }
    return window;
}

// The page built from skin (a file of the skin folder or XML text) into the window's pages;
// null (with a test failure) when it cannot be built.
template <class T>
T* BuildMousePage(tolv::ui::UiTestWindow& window, const tolv::ui::CDuiString& skin) {
    using namespace tolv::ui;
    CPaintManagerUI& pm = window.GetPaintManager();
    auto* pages = dynamic_cast<CContainerUI*>(pm.FindControl(L"device_switch"));
    if (!pages) {
        ADD_FAILURE() << "the window has no device_switch";
        return nullptr;
    }
    CDialogBuilder builder;
    T* page = dynamic_cast<T*>(builder.Create(skin, nullptr, &window, &pm, pages));
    if (!page) ADD_FAILURE() << tolv::WideToUtf8(builder.GetError());
    return page;
}
