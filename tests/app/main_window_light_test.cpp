// The main window's lighting commands against simulated mice: the lighting panel's values
// reach the mouse's settings block, the colour edits take bytes only, the shared effect goes to
// every open page, and the light-control request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/light_sync.h"
#include "app/main_window.h"
#include "core/json_file_store.h"
#include "devices/mouse/light_engine.h"
#include "panels/light_control.h"
#include "platform/winmsg/registered_messages.h"
#include "tests/app/main_window_mouse_fixture.h"

namespace {

// Counts the settings-written tips the devices ask for.
class TipCountingWnd : public CMainWnd {
public:
    // Replaces the tip with a count, so a test can tell which commands announce a write; the
    // argument plays no part.
    void ShowModifyTip(int) override { ++tips; }
    int tips = 0;
};

// Bytes of a mouse's settings block (layout B) that hold its lighting.
constexpr size_t kMode = 1, kBrightness = 2, kSpeed = 3, kDirection = 4, kMultiColor = 5, kRed = 6, kGreen = 7,
                 kBlue = 8;
// Layout B keeps the speed as 9 - speed.
constexpr uint8_t kSpeedBase = 9;

// Fixture with the Badger plugged in, current and its lighting panel at hand. Tests set a value on
// the panel, call the window's handler as the control would, and then look at the settings block,
// the page's record or the profile file.
class MainWindowLightThreads : public MainWindowMouseFixture<TipCountingWnd> {
protected:
    void SetUp() override {
        MainWindowMouseFixture::SetUp();
        // The shared light parameters are reached through a free function and outlive a window, so
        // an effect applied by one test would otherwise carry over into the next.
        ResetLightSyncState();
        mouse_ = PlugMouse("Badger");
        ASSERT_NE(mouse_, nullptr);
        ASSERT_EQ(main_->GetCurrentDevice(), mouse_);
        panel_ = mouse_->GetLightControlItem();
        ASSERT_NE(panel_, nullptr);
        // Plugging in may already have raised tips; from here on the count belongs to the test.
        main_->tips = 0;
    }
    // Asks the page again at each call, so a check after an edit sees the new values and not an
    // earlier copy.
    LightInfo Record() { return mouse_->GetLightParameters(); }

    CQuandrelMouseDevice* mouse_ = nullptr;
    CLightControlUI* panel_ = nullptr;
};

TEST_F(MainWindowLightThreads, PanelValuesReachTheMouseSettingsBlock) {
    // The handlers take no value, so the panel has to hold the new one before the handler is
    // called. The same order applies to the colour, brightness and speed below.
    panel_->SelectLightMode(MOUSE_LIGHT_STATIC);
    main_->OnLightModeSelected();
    EXPECT_EQ(SettingsBlock("Badger")[kMode], MOUSE_LIGHT_STATIC);
    EXPECT_EQ(main_->tips, 0) << "the mode combo writes without the tip";

    // The colour is packed as alpha, red, green, blue from the top byte down: red 0x12, green
    // 0x34, blue 0x56.
    panel_->SetPaletteColor(0xFF123456);
    main_->OnLightPaletteColorChanged();
    panel_->SetBrightness(2);
    main_->OnLightBrightnessChanged();
    panel_->SetSpeed(4);
    main_->OnLightSpeedChanged();
    main_->OnLightDirectionChecked(1);
    // One tip for each of the four handlers since the mode change: palette, brightness, speed and
    // direction.
    EXPECT_EQ(main_->tips, 4);

    const std::vector<uint8_t> block = SettingsBlock("Badger");
    EXPECT_EQ(block[kMode], MOUSE_LIGHT_STATIC);
    EXPECT_EQ(block[kBrightness], 2);
    // Speed 4 is stored as 9 - 4 = 5.
    EXPECT_EQ(block[kSpeed], kSpeedBase - 4);
    EXPECT_EQ(block[kDirection], 1);
    EXPECT_EQ(block[kMultiColor], 0);
    EXPECT_EQ(block[kRed], 0x12);
    EXPECT_EQ(block[kGreen], 0x34);
    EXPECT_EQ(block[kBlue], 0x56);
    // The panel shows what was taken, and the profile file keeps it.
    EXPECT_EQ(panel_->GetRedText(), L"18");
    // The text fields show decimal: 0x34 is 52 and 0x56 is 86.
    EXPECT_EQ(panel_->GetGreenText(), L"52");
    EXPECT_EQ(panel_->GetBlueText(), L"86");
    EXPECT_FALSE(panel_->IsSevenColor());
    // A store of its own reads the file, so this checks what was saved rather than what the page
    // remembers.
    const Json::Value file = JsonFileStore().ReadJsonFile(mouse_->GetProfileData().GetProfilePath());
    EXPECT_EQ(file["Device"][0]["LightInfo"]["Red"].asInt(), 0x12);
    EXPECT_EQ(file["Device"][0]["LightInfo"]["SelectItem"].asInt(), MOUSE_LIGHT_STATIC);
    EXPECT_EQ(mouse_->GetMouseLightState().mode, MOUSE_LIGHT_STATIC) << "the page's state follows the profile";
}

TEST_F(MainWindowLightThreads, ColourEditsTakeAByteAndShowWhatTheyTook) {
    struct Case {
        const wchar_t* typed;
        uint8_t stored;
        const wchar_t* shown;
    };
    // Numbers above 255 are cut to 255, while empty and negative text gives 0. The fourteen-digit
    // number is too large for 32 bits and must also end at 255 instead of wrapping to some other
    // byte.
    const Case cases[] = {
        {L"300", 255, L"255"}, {L"", 0, L"0"}, {L"-1", 0, L"0"}, {L"77", 77, L"77"}, {L"99999999999999", 255, L"255"},
    };
    for (const Case& c : cases) {
        panel_->SetGreenText(c.typed);
        main_->OnLightGreenEdited();
        // The failure message gives the length of the typed text, as a number prints plainly in
        // the narrow output where wide text would not.
        EXPECT_EQ(Record().green, c.stored) << "typed " << std::wstring(c.typed).size();
        EXPECT_EQ(SettingsBlock("Badger")[kGreen], c.stored);
        // The field is rewritten with the value taken, so 300 turns into 255 on screen.
        EXPECT_EQ(panel_->GetGreenText(), c.shown);
        EXPECT_EQ(Record().multiColor, 0);
    }
    panel_->SetRedText(L"10");
    main_->OnLightRedEdited();
    panel_->SetBlueText(L"20");
    main_->OnLightBlueEdited();
    // Red 10 is 0x0A and blue 20 is 0x14; green is still 0xFF from the last case of the loop, and
    // the alpha byte is full.
    EXPECT_EQ(panel_->GetPaletteColor(), 0xFF0AFF14u) << "the palette shows the record's colour";
}

TEST_F(MainWindowLightThreads, PresetColourKeepsTheSyncFlagPaletteClearsIt) {
    // Set by hand so that keeping the flag and clearing it give different results.
    mouse_->SetLightSyncEnabled(1);
    main_->OnLightColorOptionClicked(0);
    EXPECT_EQ(mouse_->IsLightSyncEnabled(), 1);
    const tolv::ui::DWORD preset = panel_->GetColorOptionColor(0);
    // The cast keeps the low eight bits, so the shift by 16 leaves red alone and drops the alpha
    // above it.
    EXPECT_EQ(Record().red, uint8_t(preset >> 16));
    EXPECT_EQ(Record().blue, uint8_t(preset));
    EXPECT_EQ(Record().multiColor, 0);
    EXPECT_EQ(panel_->GetPaletteColor(), preset);

    // The palette still holds the preset's colour, so it is the palette command itself, not a
    // different colour, that clears the flag.
    main_->OnLightPaletteColorChanged();
    EXPECT_EQ(mouse_->IsLightSyncEnabled(), 0);
}

TEST_F(MainWindowLightThreads, SharedEffectGoesToEveryOpenPageOnly) {
    // A second mouse, open; every other page of the window is closed.
    CQuandrelMouseDevice* other = PlugMouse("Gale");
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other, mouse_);
    main_->SelectPrevDevice();  // Gale comes first in the bar
    ASSERT_EQ(main_->GetCurrentDevice(), other);
    CQuandrelUSBDevice* closed = nullptr;
    for (CQuandrelUSBDevice* page : main_->GetMousePages()) {
        // Any page whose channel is not open will do; the loop ends up with the last such page.
        if (!page->GetCommandChannel().IsOpened()) closed = page;
    }
    ASSERT_NE(closed, nullptr);
    // Taken before the effect is applied, to compare with the closed page's values at the end.
    const LightInfo closedBefore = closed->GetLightParameters();

    // The current page (Gale) breathes: effect type 0, its values for everyone.
    CLightControlUI* panel = other->GetLightControlItem();
    panel->SelectLightMode(MOUSE_LIGHT_BREATHING);
    main_->OnLightModeSelected();
    panel->SetPaletteColor(0xFF204060);
    main_->OnLightPaletteColorChanged();
    panel->SetSpeed(3);
    main_->OnLightSpeedChanged();
    // Copies the current page's lighting into the shared parameters and sets it on the open pages.
    // The values must be on Gale before this call.
    main_->ApplyLightToAllDevices();

    LightSyncParams& params = GetLightSyncParams();
    EXPECT_EQ(params.EffectType.load(), LIGHT_SYNC_BREATHING);
    EXPECT_EQ(params.Speed.load(), 3);
    EXPECT_EQ(params.Red.load(), 0x20);
    EXPECT_EQ(params.Blue.load(), 0x60);
    for (CQuandrelMouseDevice* page : {mouse_, other}) {
        EXPECT_EQ(page->IsLightSyncEnabled(), 1);
        EXPECT_EQ(page->GetLightParameters().mode, MOUSE_LIGHT_BREATHING);
        EXPECT_EQ(page->GetLightParameters().green, 0x40);
    }
    // Badger is not the current page and the test never edited it, so these bytes can only have
    // come through the shared effect.
    EXPECT_EQ(SettingsBlock("Badger")[kMode], MOUSE_LIGHT_BREATHING);
    EXPECT_EQ(SettingsBlock("Badger")[kGreen], 0x40);
    // Speed 3 is stored as 9 - 3 = 6.
    EXPECT_EQ(SettingsBlock("Badger")[kSpeed], kSpeedBase - 3);
    EXPECT_EQ(closed->IsLightSyncEnabled(), 0);
    EXPECT_EQ(closed->GetLightParameters().ToWords(), closedBefore.ToWords());
}

TEST_F(MainWindowLightThreads, TheLightSyncThreadPaintsTheSharedEffectIntoTheLeds) {
    panel_->SelectLightMode(MOUSE_LIGHT_STATIC);
    main_->OnLightModeSelected();
    panel_->SetPaletteColor(0xFF0080FF);
    main_->OnLightPaletteColorChanged();
    ASSERT_GT(mouse_->GetLedCount(), 0);
    // The first LED is blanked so that the wanted colour cannot already be there before the thread
    // paints.
    mouse_->SetLedColor(0, 0);
    main_->ApplyLightToAllDevices();
    ASSERT_EQ(GetLightSyncParams().EffectType.load(), LIGHT_SYNC_STATIC);
    // The thread counts ticks of the clock: each step of it lets one count.
    const uint32_t want = MakeLedWord(0x00, 0x80, 0xFF, 255);
    // The painting happens on another thread, so the colour is polled for rather than checked
    // once.
    Until(
        [&] {
            // Advancing inside the condition gives the thread a new tick at each poll; without it
            // the thread would have nothing to count and the wait could not end.
            clock_.Advance(2);
            // The first and last LED are compared, so a paint that stopped partway would not pass.
            return mouse_->GetLedColor(0) == want && mouse_->GetLedColor(mouse_->GetLedCount() - 1) == want;
        },
        "the static colour in every LED");
}

TEST_F(MainWindowLightThreads, AModeWithoutASharedEffectChangesNothing) {
    panel_->SelectLightMode(MOUSE_LIGHT_WAVE);
    main_->OnLightModeSelected();
    // Blink is planted as a marker: if the call stored any other effect type, the check below
    // would see it.
    GetLightSyncParams().EffectType.store(LIGHT_SYNC_BLINK);
    // Read after the wave mode was selected, so the comparison covers just what
    // ApplyLightToAllDevices does.
    const std::vector<uint8_t> before = SettingsBlock("Badger");
    main_->ApplyLightToAllDevices();
    EXPECT_EQ(GetLightSyncParams().EffectType.load(), LIGHT_SYNC_BLINK);
    EXPECT_EQ(mouse_->IsLightSyncEnabled(), 0);
    EXPECT_EQ(SettingsBlock("Badger"), before);
}

TEST_F(MainWindowLightThreads, LightControlRequestSwitchesEveryPageAndTheLabel) {
    auto* label = main_->GetPaintManager().FindControl(L"control_light_status");
    ASSERT_NE(label, nullptr);
    const uint32_t message = RegisteredIds().WM_LIGHT_CONTROL_MSG;
    // The id is registered at run time, and zero would mean that there is no message to send.
    ASSERT_NE(message, 0u);

    // With wParam 1, an lParam of 0 turns light control off for the window, its label and the
    // mouse pages.
    main_->SendMessage(message, 1, 0);
    EXPECT_EQ(main_->GetLightControlFlag(), 0);
    EXPECT_EQ(label->GetText(), L"不控制灯光");
    for (CQuandrelUSBDevice* page : main_->GetMousePages()) EXPECT_EQ(page->GetLightControl(), 0);

    // Only wParam 1 is a request.
    main_->SendMessage(message, 0, 1);
    // An lParam of 1 would have switched the flag on, so a flag still at 0 shows that wParam 0 was
    // ignored.
    EXPECT_EQ(main_->GetLightControlFlag(), 0);

    // Another lParam keeps the flag and the label, and applies the flag again.
    mouse_->SetLightControl(1);
    // The page was just set to 1 against the window's flag of 0, so its return to 0 shows the flag
    // being applied again.
    main_->SendMessage(message, 1, 2);
    EXPECT_EQ(main_->GetLightControlFlag(), 0);
    EXPECT_EQ(label->GetText(), L"不控制灯光");
    EXPECT_EQ(mouse_->GetLightControl(), 0);

    main_->SendMessage(message, 1, 1);
    EXPECT_EQ(main_->GetLightControlFlag(), 1);
    EXPECT_EQ(label->GetText(), L"控制灯光");
    for (CQuandrelUSBDevice* page : main_->GetMousePages()) EXPECT_EQ(page->GetLightControl(), 1);
}

TEST_F(MainWindowLightThreads, QuayZoneIsStoredAndWritten) {
    // The number of writes is noted first and later only required to grow, since one command may
    // take several writes.
    const size_t writesBefore = CommandState("Badger").Writes().size();
    main_->OnQuayZoneClicked(2);
    EXPECT_EQ(mouse_->GetSystemStages().MouseQuay, 2);
    // The zone must be in the profile document as well as in the page's stages.
    EXPECT_EQ(mouse_->GetProfileData().CurrentDocument()["SystemStages"]["MouseQuay"].asInt(), 2);
    EXPECT_GT(CommandState("Badger").Writes().size(), writesBefore);
    EXPECT_EQ(main_->tips, 1);
    // A zone beyond the quay controls is no zone.
    main_->OnQuayZoneClicked(-1);
    main_->OnQuayZoneClicked(100000);
    // Both -1 and 100000 lie outside the zones, so the 2 stored earlier stays.
    EXPECT_EQ(mouse_->GetSystemStages().MouseQuay, 2);
}

}  // namespace
