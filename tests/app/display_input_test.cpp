// The main window on the SDL display (SDL's dummy video driver) over a simulated mouse: keys
// and buttons the user presses on the window are recorded into the selected macro and a key
// pressed in the key edit is captured, through the program's own hooks, while the window
// itself never gets the keys they withhold.
#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "macro/macro_action_list.h"
#include "macro/macro_action_row.h"
#include "macro/device_hook.h"
#include "macro/macro_control.h"
#include "panels/key_function.h"
#include "panels/key_set_control.h"
#include "panels/key_tables.h"
#include "platform/base/text.h"
#include "platform/ui/display.h"
#include "platform/winmsg/window.h"
#include "tests/app/main_window_mouse_fixture.h"
#include "tests/support/sdl_events.h"

namespace {

using namespace sdl_events;

class DisplayInputThreads : public MainWindowMouseFixture<CMainWnd> {
protected:
    void SetUp() override {
        MainWindowMouseFixture::SetUp();
        CMacroControlUI::ResetRecordMemories();
        mouse_ = PlugMouse("Badger");
        ASSERT_NE(mouse_, nullptr);
        ASSERT_EQ(main_->GetCurrentDevice(), mouse_);
        // The user works in the main window.
        tolv::SetForegroundWindow(main_->GetHWND());
    }
    void TearDown() override {
        tolv::ui::SetFramePaintedHook({});
        MainWindowMouseFixture::TearDown();
    }

    // Runs the display until the events, pushed once the main window is on screen, are handled.
    void Press(std::vector<SDL_Event> (*events)(uint32_t window)) {
        bool pushed = false;
        const std::string title = tolv::WideToUtf8(tolv::GetWindowText(main_->GetHWND()));
        tolv::ui::SetFramePaintedHook([&](tolv::Hwnd, const tolv::ui::RECT&) {
            if (pushed) return;
            pushed = true;
            const uint32_t id = WindowTitled(title);
            ASSERT_NE(id, 0u);
            for (SDL_Event e : events(id)) ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
            tolv::PostQuitMessage(0);  // taken once the loop has handled the events
        });
        EXPECT_EQ(tolv::ui::RunDisplayLoop(), 0);
        ASSERT_TRUE(pushed);
        tolv::ui::SetFramePaintedHook({});
        ASSERT_TRUE(tolv::IsWindow(main_->GetHWND())) << "the main window is still open";
    }

    ScopedEnv display_{"TOLV_DISPLAY", "sdl"};
    ScopedEnv driver_{"SDL_VIDEODRIVER", "dummy"};
    CQuandrelMouseDevice* mouse_ = nullptr;
};

std::vector<SDL_Event> ShiftAThenButtons(uint32_t id) {
    return {Key(id, true, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT),
            Key(id, true, SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT),
            Text(id, "A"),
            Key(id, false, SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT),
            Key(id, false, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT),
            Key(id, true, SDL_SCANCODE_RIGHT, SDLK_RIGHT),
            Key(id, false, SDL_SCANCODE_RIGHT, SDLK_RIGHT),
            Button(id, true, SDL_BUTTON_MIDDLE, 40, 40),
            Button(id, false, SDL_BUTTON_MIDDLE, 40, 40),
            Button(id, true, SDL_BUTTON_X1, 40, 40),
            Button(id, false, SDL_BUTTON_X1, 40, 40)};
}

TEST_F(DisplayInputThreads, KeysAndButtonsPressedOnTheWindowAreRecordedIntoTheMacro) {
    CMacroControlUI* macros = mouse_->GetMacroPanel();
    StartRecordingNewMacro(*mouse_);
    if (HasFatalFailure()) return;
    Press(&ShiftAThenButtons);
    main_->StopMacroRecording();

    const struct {
        const char* action;
        int button, type;
    } expected[] = {
        {"down", 0x02, 9},  {"down", 4, 10}, {"up", 4, 10}, {"up", 0x02, 9},  // left Shift, A
        {"down", 0x4F, 10}, {"up", 0x4F, 10},                                 // Right
        {"down", 4, 1},     {"up", 4, 1},                                     // middle button
        {"down", 8, 1},     {"up", 8, 1},                                     // back
    };
    ASSERT_EQ(macros->GetActionCount(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < macros->GetActionCount(); ++i) {
        SCOPED_TRACE(i);
        const Json::Value event = ParseEventUserData(macros->GetActionRow(i)->GetUserData());
        EXPECT_EQ(event["Action"].asString(), expected[i].action);
        EXPECT_EQ(event["Button"].asInt(), expected[i].button);
        EXPECT_EQ(event["Type"].asInt(), expected[i].type);
    }
}

std::vector<SDL_Event> EscInTheKeyEdit(uint32_t id) {
    return {Key(id, true, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE), Key(id, false, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE)};
}

TEST_F(DisplayInputThreads, AKeyPressedInTheKeyEditIsCapturedAndWithheldFromTheWindow) {
    CKeySetControlUI* panel = mouse_->GetKeySetPanel();
    ASSERT_NE(panel, nullptr);
    mouse_->ShowKeySetPanel(true);
    panel->SelectFunctionPage(KEYSET_PAGE_KEYBOARD, true);
    panel->SetCurrentKeyFunction(KeyFunction{7, 0x01, 9, 9, 9});
    tolv::ui::CControlUI* edit = tolv::ui::FindNamedDescendant(*panel, L"keyset_keyboard_text_edit");
    ASSERT_NE(edit, nullptr);
    edit->SetFocus();
    ASSERT_TRUE(CDeviceHook::IsOwnHookInstalled());
    // Esc, were it to reach the window, would close it; withheld, only the hook sees it.
    Press(&EscInTheKeyEdit);
    EXPECT_EQ(panel->GetKeyEntry().current.type, KEYFUNC_KEYBOARD);
    EXPECT_EQ(panel->GetKeyEntry().current.param2, 0x29);  // the HID usage of Esc
    EXPECT_EQ(edit, main_->GetPaintManager().GetFocus()) << "the edit kept the focus";
}

}  // namespace
