// The music lighting's colours through the main window: on a simulated mouse in its music mode
// the lighting panel's audio controls, driven by name, change the colour being edited (the
// foreground one losing its colourful flag), the page's record and its profile file keep it,
// and nothing is written to the mouse's settings block for it.
#include <gtest/gtest.h>

#include <json/json.h>

#include <string>
#include <vector>

#include "app/main_window.h"
#include "core/json_file_store.h"
#include "panels/light_control.h"
#include "platform/ui/controls.h"
#include "platform/ui/test_driver.h"
#include "tests/app/main_window_mouse_fixture.h"

namespace {

// Holds a colour as plain numbers so that all three channels are compared in one check, whether
// they come from a record, a control's packed colour or the test itself.
struct Rgb {
    int red, green, blue;
    bool operator==(const Rgb&) const = default;
};

// One record carries both colours; these pick the one a check is about, so a test can also show
// that the other stayed as it was.
Rgb Foreground(const AudioLightInfo& a) { return {a.fgRed, a.fgGreen, a.fgBlue}; }
Rgb Background(const AudioLightInfo& a) { return {a.bkRed, a.bkGreen, a.bkBlue}; }

// The music-light commands the panel's edits and palette hand on.
class MusicLightWnd : public CMainWnd {
public:
    using CMainWnd::ApplyAudioChannelEdit;
    using CMainWnd::ApplyAudioOptionColour;
    using CMainWnd::ApplyAudioPaletteColour;
    using CMainWnd::ClearAudioBackground;
    using CMainWnd::RefreshAudioLight;
};

class MainWindowMusicLightThreads : public MainWindowMouseFixture<MusicLightWnd> {
protected:
    void SetUp() override {
        MainWindowMouseFixture::SetUp();
        mouse_ = PlugMouse("Badger");
        ASSERT_NE(mouse_, nullptr);
        ASSERT_EQ(main_->GetCurrentDevice(), mouse_);
        panel_ = mouse_->GetLightControlItem();
        ASSERT_NE(panel_, nullptr);
        // The music mode shows the audio part of the lighting page.
        mouse_->SwitchFunctionTab(FUNCTION_TAB_LIGHTING);
        // The panel is put in the mode first and the window told afterwards, since
        // OnLightModeSelected takes no mode as an argument.
        panel_->SelectLightMode(MOUSE_LIGHT_MUSIC);
        main_->OnLightModeSelected();
        // The mode change brings up other controls, which need their places before the driver
        // clicks on them.
        main_->GetPaintManager().UpdateLayout();
        driver_.emplace(main_->GetPaintManager());
        // A known start: the background edited, plain colours.
        AudioLightInfo start{};
        // Six different values, so that swapped channels or swapped colours would show.
        start.bkRed = 1, start.bkGreen = 2, start.bkBlue = 3;
        start.fgRed = 4, start.fgGreen = 5, start.fgBlue = 6;
        // The colours travel packed in two words and colorType beside them. It is 0 from the empty
        // initialiser, which means the background is edited.
        const auto words = start.ToWords();
        mouse_->SetAudioLightInfo(words[0], words[1], start.colorType);
        // Taken last, so that whatever plugging in and choosing the mode wrote is not counted
        // against the edits.
        writesBefore_ = CommandState("Badger").Writes().size();
        blockBefore_ = SettingsBlock("Badger");
    }
    void TearDown() override {
        driver_.reset();  // before the window it drives
        MainWindowMouseFixture::TearDown();
    }
    // Hands out a reference, so a test that needs the earlier values has to copy them before the
    // next edit.
    const AudioLightInfo& Record() { return mouse_->GetStoredAudioLightInfo(); }
    // Reads the file anew at each call, so a check sees what was saved and not what the page
    // holds.
    Json::Value StoredAudio() {
        return JsonFileStore().ReadJsonFile(mouse_->GetProfileData().GetProfilePath())["Device"][0]["AudioLightInfo"];
    }
    tolv::ui::CControlUI* Control(const wchar_t* name) { return driver_->Find(name); }
    // The colourful check clicked on unless it shows on already (it keeps its mark while the
    // background is edited).
    void MakeColourful() {
        auto* seven = dynamic_cast<tolv::ui::COptionUI*>(Control(L"deng_7audiocolor_check"));
        ASSERT_NE(seven, nullptr);
        if (!seven->IsSelected()) {
            ASSERT_TRUE(driver_->Click(L"deng_7audiocolor_check"));
        }
        // The mark alone does not prove the flag, so the record is asked as well.
        ASSERT_EQ(Record().sevenColor, 1);
    }
    void ExpectNothingWritten() {
        // The count catches a write even if it carries the same bytes; the block comparison
        // catches changed contents.
        EXPECT_EQ(CommandState("Badger").Writes().size(), writesBefore_) << "no settings reach the mouse";
        EXPECT_EQ(SettingsBlock("Badger"), blockBefore_);
    }

    CQuandrelMouseDevice* mouse_ = nullptr;
    CLightControlUI* panel_ = nullptr;
    // Optional because the driver needs the window's paint manager, which is there only once the
    // base set-up has run.
    std::optional<tolv::ui::UiTestDriver> driver_;
    size_t writesBefore_ = 0;
    std::vector<uint8_t> blockBefore_;
};

TEST_F(MainWindowMusicLightThreads, ColourControlsEditTheChosenColourAndTheProfileKeepsIt) {
    ASSERT_TRUE(driver_->Click(L"audio_FgColor_check"));
    EXPECT_EQ(Record().colorType, 1) << "the foreground is edited";
    MakeColourful();
    EXPECT_EQ(Record().sevenColor, 1);
    EXPECT_TRUE(StoredAudio()["7ColorFlags"].asBool());

    // A preset button: its colour becomes the foreground, no longer colourful.
    const uint32_t preset = Control(L"audiocolor_option_3")->GetBkColor();
    ASSERT_TRUE(driver_->Click(L"audiocolor_option_3"));
    // The button's colour is packed with red above green above blue. The cast drops what lies
    // above the wanted byte: 0xFF102030 shifted by 16 is 0xFF10, and the byte left is 0x10.
    const Rgb presetRgb{int(uint8_t(preset >> 16)), int(uint8_t(preset >> 8)), int(uint8_t(preset))};
    EXPECT_EQ(Foreground(Record()), presetRgb);
    EXPECT_EQ(Record().sevenColor, 0);
    EXPECT_EQ(Control(L"deng_audiocolordp_btn")->GetBkColor(), preset) << "the panel shows the new colour";

    // The background, chosen and then cleared; the foreground stays.
    ASSERT_TRUE(driver_->Click(L"audio_BkColor_check"));
    EXPECT_EQ(Record().colorType, 0);
    ASSERT_TRUE(driver_->Click(L"audiocolor_option_5"));
    const uint32_t blue = Control(L"audiocolor_option_5")->GetBkColor();
    EXPECT_EQ(Background(Record()), (Rgb{int(uint8_t(blue >> 16)), int(uint8_t(blue >> 8)), int(uint8_t(blue))}));
    EXPECT_EQ(Foreground(Record()), presetRgb);
    ASSERT_TRUE(driver_->Click(L"Close_bkColor_btn"));
    EXPECT_EQ(Background(Record()), (Rgb{0, 0, 0}));

    const Json::Value stored = StoredAudio();
    // With no negative channel the sum is 0 only if all three are.
    EXPECT_EQ(stored["BkColorR"].asInt() + stored["BkColorG"].asInt() + stored["BkColorB"].asInt(), 0);
    EXPECT_EQ(stored["FgColorR"].asInt(), presetRgb.red);
    EXPECT_EQ(stored["FgColorG"].asInt(), presetRgb.green);
    EXPECT_EQ(stored["FgColorB"].asInt(), presetRgb.blue);
    EXPECT_FALSE(stored["ColorTypeFlags"].asBool());
    EXPECT_FALSE(stored["7ColorFlags"].asBool());
    ExpectNothingWritten();
}

TEST_F(MainWindowMusicLightThreads, ChannelEditsTakeAByte) {
    struct Case {
        int channel;
        const wchar_t* edit;
        const wchar_t* typed;
        int stored;
    };
    // Values are held to 0 to 255: 300 gives 255, while an empty text and -7 give 0. The long
    // number does not fit in 32 bits and must still end at 255 instead of wrapping, and 42 passes
    // unchanged.
    const Case cases[] = {
        {0, L"deng_audioedit_R", L"300", 255}, {1, L"deng_audioedit_G", L"", 0},
        {2, L"deng_audioedit_B", L"-7", 0},    {1, L"deng_audioedit_G", L"99999999999", 255},
        {0, L"deng_audioedit_R", L"42", 42},
    };
    for (const int target : {1, 0}) {
        ASSERT_TRUE(driver_->Click(target == 1 ? L"audio_FgColor_check" : L"audio_BkColor_check"));
        for (const Case& c : cases) {
            // The edit before has cleared the flag. Unless it is set again for each case, the
            // check for 0 below would pass without this edit doing anything.
            if (target == 1) MakeColourful();
            Control(c.edit)->SetText(c.typed);
            main_->ApplyAudioChannelEdit(c.channel);
            const AudioLightInfo& r = Record();
            const Rgb colour = target == 1 ? Foreground(r) : Background(r);
            EXPECT_EQ(c.channel == 0 ? colour.red : c.channel == 1 ? colour.green : colour.blue, c.stored)
                << "target " << target << ", channel " << c.channel;
            EXPECT_EQ(Control(c.edit)->GetText(), std::to_wstring(c.stored)) << "the edit shows what was taken";
            if (target == 1) {
                EXPECT_EQ(r.sevenColor, 0) << "a foreground of its own is not colourful";
            }
        }
    }
    // The background is the second target and 42 the last red typed, so that is what the file must
    // end with.
    EXPECT_EQ(StoredAudio()["BkColorR"].asInt(), 42);
    ExpectNothingWritten();
}

TEST_F(MainWindowMusicLightThreads, PaletteEndsTheColourfulForegroundOnlyWhenItChangesIt) {
    auto* palette = dynamic_cast<tolv::ui::CColorPaletteUI*>(Control(L"deng_audioColor_Pallet"));
    ASSERT_NE(palette, nullptr);
    tolv::ui::TNotifyUI msg;
    // The notification is made by hand with the palette as its sender. It can serve all the calls
    // below, as the new colour is set on the palette itself.
    msg.pSender = palette;
    ASSERT_TRUE(driver_->Click(L"audio_FgColor_check"));
    MakeColourful();
    // A copy, since Record() would follow the changes made below.
    const Rgb before = Foreground(Record());

    // Packs the present foreground with full alpha: red 4, green 5 and blue 6 would give
    // 0xFF040506. Choosing the colour already there is no change, so the flag has to survive.
    palette->SetSelectColor(0xFF000000u | uint32_t(before.red) << 16 | uint32_t(before.green) << 8 | before.blue);
    main_->ApplyAudioPaletteColour(msg);
    EXPECT_EQ(Record().sevenColor, 1) << "the same colour keeps it colourful";

    palette->SetSelectColor(0xFF102030);
    main_->ApplyAudioPaletteColour(msg);
    EXPECT_EQ(Foreground(Record()), (Rgb{0x10, 0x20, 0x30}));
    EXPECT_EQ(Record().sevenColor, 0);

    ASSERT_TRUE(driver_->Click(L"audio_BkColor_check"));
    palette->SetSelectColor(0xFF405060);
    main_->ApplyAudioPaletteColour(msg);
    EXPECT_EQ(Background(Record()), (Rgb{0x40, 0x50, 0x60}));
    EXPECT_EQ(Foreground(Record()), (Rgb{0x10, 0x20, 0x30}));
    EXPECT_EQ(StoredAudio()["BkColorG"].asInt(), 0x50);
    ExpectNothingWritten();
}

TEST_F(MainWindowMusicLightThreads, TheAudioModeComboIsTakenAndNoPageMeansNothing) {
    // The index in the combo is itself the stored mode, with no offset: entry 3 is stored as 3.
    ASSERT_TRUE(driver_->Select(L"light_combo_audiomodeSelect", 3));
    EXPECT_EQ(Record().audioMode, 3);
    EXPECT_EQ(StoredAudio()["AudioMode"].asInt(), 3);

    Unplug("Badger");
    Until([&] { return main_->GetCurrentDevice() == nullptr; }, "the mouse's page goes with it");
    // Copied before the commands run. With no current device each of them has to return without
    // touching the old page's record, which can still be read after the unplugging.
    const AudioLightInfo kept = Record();
    main_->ApplyAudioOptionColour(2);
    main_->ClearAudioBackground();
    main_->RefreshAudioLight();
    EXPECT_EQ(Record().ToWords(), kept.ToWords());
}

}  // namespace
