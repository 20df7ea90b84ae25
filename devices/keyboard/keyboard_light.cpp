// The keyboard page's light engine: its light thread's mode map, the frame output, the LED
// maps, the kernel slots over the keyboard's light effects, and the custom mode's per-key
// colours between the keyboard, the page and the profile.
#include <algorithm>
#include <chrono>
#include <thread>

#include "devices/keyboard/quandrel_keyboard_device.h"
#include "panels/device_picture.h"
#include "panels/light_control.h"
#include "core/diagnostics.h"

namespace {

using Page = CQuandrelUSBDevice;
using Keyboard = CQuandrelKeyboardDevice;

// The pause after a light frame or colour write the keyboard did not take.
constexpr auto kRefusedWritePause = std::chrono::milliseconds(200);
// The music mode steps every second tick, whatever the speed.
constexpr uint8_t kMusicTicks = 2;
// A colour set's address: group x the stride, inside the keyboard's 16-bit address space.
constexpr uint32_t kColourSetStride = 512;
// With a stride of 512 this gives 128 sets. Group 127 starts at 65024 and ends at 65535, while
// group 128 would start at 65536 and no longer fit in 16 bits.
constexpr int kColourSetLimit = 0x10000 / int(kColourSetStride);

// The step is a template argument, so each row points at its own instantiation of RunLightStep and
// the table can stay constexpr. Rows may share a speed row: breathing and four-colour breathing
// both pass 2.
template <auto Step>
constexpr LightModeRow Row(uint8_t mode, uint8_t speedRow) {
    return {mode, &RunLightStep<Keyboard, Step>, LightCadence::SpeedRow, speedRow};
}
// The same row for steps taken from the page class: RunLightStep needs the class that the member
// pointer belongs to.
template <auto Step>
constexpr LightModeRow BaseRow(uint8_t mode, uint8_t speedRow) {
    return {mode, &RunLightStep<Page, Step>, LightCadence::SpeedRow, speedRow};
}

// Mode, step, speed-table row (the mode's own unless said).
constexpr LightModeRow kKeyboardLightModes[] = {
    BaseRow<&Page::StepStaticColor>(KB_LIGHT_STATIC, 1),
    Row<&Keyboard::StepBreathing>(KB_LIGHT_BREATHING, 2),
    Row<&Keyboard::StepReactiveRipple>(KB_LIGHT_REACTIVE_RIPPLE, 3),
    BaseRow<&Page::StepColorWheel>(KB_LIGHT_COLOUR_WHEEL, 4),
    Row<&Keyboard::StepColumnWave>(KB_LIGHT_COLUMN_WAVE, 5),
    Row<&Keyboard::StepReactiveFade>(KB_LIGHT_REACTIVE_FADE, 6),
    Row<&Keyboard::StepCustomLight>(KB_LIGHT_CUSTOM, 7),
    BaseRow<&Page::StepLightsOff>(KB_LIGHT_OFF, 8),
    Row<&Keyboard::StepKeyRipple>(KB_LIGHT_KEY_RIPPLE, 9),
    Row<&Keyboard::StepStarlight>(KB_LIGHT_STARLIGHT, 10),
    Row<&Keyboard::StepPerKeyRainbow>(KB_LIGHT_PER_KEY_RAINBOW, 11),
    Row<&Keyboard::StepRowWave>(KB_LIGHT_ROW_WAVE, 12),
    Row<&Keyboard::StepBouncingRippleCentre>(KB_LIGHT_CENTRE_RIPPLE, 13),
    Row<&Keyboard::StepPathTrace>(KB_LIGHT_PATH_TRACE, 14),
    Row<&Keyboard::StepKeyBreathing>(KB_LIGHT_KEY_BREATHING, 15),
    Row<&Keyboard::StepBouncingRipple>(KB_LIGHT_BOUNCING_RIPPLE, 16),
    Row<&Keyboard::StepProfileColor>(KB_LIGHT_PROFILE_COLOUR, 17),
    Row<&Keyboard::StepGridWave>(KB_LIGHT_GRID_WAVE, 18),
    Row<&Keyboard::StepHelperColor>(KB_LIGHT_HELPER_COLOUR, 19),
    Row<&Keyboard::StepColumnGradientWave>(KB_LIGHT_COLUMN_GRADIENT_WAVE, 20),
    Row<&Keyboard::StepSnake>(KB_LIGHT_SNAKE, 21),
    Row<&Keyboard::StepPhaseField>(KB_LIGHT_PHASE_FIELD, 22),
    BaseRow<&Page::StepBlink>(KB_LIGHT_BLINK, 23),
    Row<&Keyboard::StepFrameTable>(KB_LIGHT_FRAME_TABLE, 24),
    Row<&Keyboard::StepReactiveFade>(KB_LIGHT_REACTIVE_NEIGHBOURS, 25),
    BaseRow<&Page::StepFourColorBreathing>(KB_LIGHT_FOUR_COLOUR_BREATHING, 2),
    BaseRow<&Page::StepBlinkFourColor>(KB_LIGHT_FOUR_COLOUR_BLINK, 23),
    {KB_LIGHT_MUSIC, &RunLightStep<Keyboard, &Keyboard::StepMusic>, LightCadence::EveryTicks, kMusicTicks},
    Row<&Keyboard::StepSweepWave>(KB_LIGHT_SWEEP_WAVE, 30),
};

// In these two modes RenderLights sends the computed frame to the keyboard; in the others it stops
// after painting the page.
bool Streamed(uint8_t mode) { return mode == KB_LIGHT_HELPER_COLOUR || mode == KB_LIGHT_MUSIC; }

// Unpacks each word into separate bytes, with the brightness byte as the fourth member.
// ShowColours packs that member back as brightness, so a trip through the list and back keeps it.
std::vector<LedColor> ColoursOf(std::span<const uint32_t> words) {
    std::vector<LedColor> colours(words.size());
    for (size_t i = 0; i < words.size(); ++i)
        colours[i] = {LedRed(words[i]), LedGreen(words[i]), LedBlue(words[i]), LedBrightness(words[i])};
    return colours;
}

}  // namespace

// Modes 0, 28 and every mode past 30 play the user light sequence on every pass; the custom
// layers are drawn over every pass's frame.
constinit const LightModeMap KeyboardLightModeMap{
    &KeyboardSpeedTable, LightCounting::Ticks, kKeyboardLightModes,
    LightModeRow{KB_LIGHT_USER_SEQUENCE, &RunLightStep<Page, &Page::StepUserLightSequence>, LightCadence::EveryPass, 0},
    true, L"KB灯光线程设定退出"};

const LightModeMap& Keyboard::GetLightModeMap() const { return KeyboardLightModeMap; }

// Taken from the settings record, not from LightInfo, so a mode or speed counts here once it
// stands in the record.
LightSelection Keyboard::GetLightSelection() {
    return {SettingsRecord[KB_RECORD_MODE], SettingsRecord[KB_RECORD_SPEED]};
}

bool Keyboard::IsLightWorkHeld() { return ConnectionBusy.load(); }

// ---- maps and frames ----

void Keyboard::BuildLedMaps() {
    // The maps are built into a local first, so the lock below covers only the assignment. The
    // byte table is cut to one entry per key code; it must hold at least that many.
    const LedMaps maps = ::BuildLedMaps(FactoryKeys0, FactoryKeys1,
                                        std::span(KeyByteTable).first(KEYBOARD_KEY_BUFFER_SIZE / KEY_CODE_SIZE),
                                        DeviceInfo[DEVICE_INFO_KEY_COUNT]);
    // The listening thread looks keys up in the maps.
    tolv::LockGuard guard(Light.LedLock);
    KeyboardLight.Maps = maps;
}

// Works in three stages: copy the words and build the frame under the LED lock, paint the key
// buttons from the copy, then send the frame if the mode is a streamed one. Painting and sending
// can be slow, so both run after the lock is released.
void Keyboard::RenderLights() {
    if (!LightControlOn) return;
    // Left unset because BuildKeyboardLightFrame zeroes the whole buffer before it writes a
    // colour.
    std::array<uint8_t, LIGHT_FRAME_BUFFER_SIZE> frame;
    std::array<uint32_t, KEY_POSITION_COUNT> words{};
    size_t count = 0;
    {
        // Only the words and the frame under the lock: the light thread never waits for painting.
        tolv::LockGuard guard(Light.LedLock);
        // The smallest of three sizes, so neither the word list nor the local array is overrun. A
        // negative LedCount is raised to 0 first: cast to size_t directly, -1 would become a huge
        // count.
        count = std::min({size_t(std::max(LedCount, 0)), Light.LedColorWords.size(), KEY_POSITION_COUNT});
        std::copy_n(Light.LedColorWords.begin(), count, words.begin());
        // Scaled, because a frame slot has three colour bytes and no place for brightness: the
        // level has to be multiplied into the colours.
        BuildKeyboardLightFrame(std::span(words).first(count), KeyboardLight.Maps.LedKeyByteMap, true, frame);
    }
    const bool lightingTab = GetFunctionTab() == FUNCTION_TAB_LIGHTING;
    // There may be fewer buttons than words; the rest of the words still reach the frame.
    const size_t painted = std::min(count, LedButtons.size());
    for (size_t i = 0; i < painted; ++i) {
        CDeviceKeyButtonUI* button = LedButtons[i];
        // A position without a button holds null and is passed over.
        if (!button) continue;
        if (button->IsVisible() && lightingTab)
            button->SetLightColor(ButtonColorWord(words[i]), LedBrightness(words[i]), 1);
        else
            button->SetLightColor(0, 0, 1);
    }
    if (!Streamed(LightInfo.mode)) return;
    const size_t length = KeyboardFrameLength(DeviceInfo[DEVICE_INFO_KEY_COUNT]);
    // The pause comes with the lock already released, so a refused frame holds up this caller and
    // not the threads that want the LED words.
    if (CommandChannel.SendLightFrame(frame.data(), uint32_t(length)) != HID_OK) std::this_thread::sleep_for(kRefusedWritePause);
}

// ---- kernel slots ----

void Keyboard::ResetEffectState() { KeyboardLight.ResetEffectState(); }
void Keyboard::ResetAudioLevels() { KeyboardLight.ResetAudioLevels(); }
void Keyboard::StepBreathing() { KeyboardLight.StepBreathing(LightInfo); }
void Keyboard::LightRippleBits() { KeyboardLight.LightRippleBits(LightInfo); }
void Keyboard::SpreadRippleBits() { KeyboardLight.SpreadRippleBits(); }
void Keyboard::SpreadRippleBitsSideways() { KeyboardLight.SpreadRippleBitsSideways(); }
void Keyboard::OnDeviceKeyEvent(int key, int type) { KeyboardLight.OnDeviceKeyEvent(key, type, LightInfo); }
// The range is checked before the cast to a byte, since 256 would otherwise turn into position 0
// and light the wrong key. The other slots that take a position do the same.
void Keyboard::DispatchReactiveKey(int position, int type) {
    if (position >= 0 && position < int(KEY_POSITION_COUNT))
        KeyboardLight.DispatchReactiveKey(uint8_t(position), type, LightInfo.mode);
}
void Keyboard::StepColumnWave() { KeyboardLight.StepColumnWave(LightInfo); }
void Keyboard::StepRowWave() { KeyboardLight.StepRowWave(LightInfo); }
void Keyboard::StepSweepWave() { KeyboardLight.StepSweepWave(LightInfo); }
void Keyboard::StepSnake() { KeyboardLight.StepSnake(LightInfo); }
void Keyboard::InitPhaseField() { KeyboardLight.InitPhaseField(); }
void Keyboard::StepPhaseField() { KeyboardLight.StepPhaseField(LightInfo); }
void Keyboard::StepStarlight() { KeyboardLight.StepStarlight(LightInfo); }
void Keyboard::InitKeyBreathing() { KeyboardLight.InitKeyBreathing(); }
void Keyboard::StepKeyBreathing() { KeyboardLight.StepKeyBreathing(LightInfo); }
// A position outside the map gets the same answer as one that has no LED, so a caller has one
// value to test.
int Keyboard::LookupLed(int position) {
    return position >= 0 && position < int(KEY_POSITION_COUNT) ? KeyboardLightEffects::LookupLed(uint8_t(position))
                                                               : GRID_CELL_NONE;
}
void Keyboard::StepGridWave() { KeyboardLight.StepGridWave(LightInfo); }
void Keyboard::StepColumnGradientWave() { KeyboardLight.StepColumnGradientWave(LightInfo); }
void Keyboard::SeedRippleEdge() { KeyboardLight.SeedRippleEdge(); }
void Keyboard::StepBouncingRipple() { KeyboardLight.StepBouncingRipple(LightInfo); }
// The record the page keeps, not the profile document, which the UI thread may be rewriting.
void Keyboard::StepProfileColor() { KeyboardLight.StepProfileColor(LightInfo); }
// The music steps also take the audio settings, which choose the effect and its foreground and
// background colours.
void Keyboard::StepMusic() { KeyboardLight.StepMusic(LightInfo, AudioLightInfo); }
void Keyboard::StepMusicEffect0() { KeyboardLight.StepMusicEffect0(LightInfo, AudioLightInfo); }
void Keyboard::StepMusicEffect1() { KeyboardLight.StepMusicEffect1(LightInfo, AudioLightInfo); }
void Keyboard::StepMusicEffect2() { KeyboardLight.StepMusicEffect2(LightInfo, AudioLightInfo); }
void Keyboard::StepMusicEffect3() { KeyboardLight.StepMusicEffect3(LightInfo); }
void Keyboard::StepMusicEffect4() { KeyboardLight.StepMusicEffect4(LightInfo, AudioLightInfo); }
void Keyboard::StepMusicEffect5() { KeyboardLight.StepMusicEffect5(LightInfo, AudioLightInfo); }
void Keyboard::StepMusicMeter() { KeyboardLight.StepMusicMeter(LightInfo, AudioLightInfo); }
void Keyboard::StepMusicEffect6() { KeyboardLight.StepMusicEffect6(LightInfo, AudioLightInfo); }
void Keyboard::StepHelperColor() { KeyboardLight.StepHelperColor(LightInfo); }
void Keyboard::MarkRippleBitMode3(int position, int type) {
    if (position >= 0 && position < int(KEY_POSITION_COUNT)) KeyboardLight.MarkRippleBitMode3(uint8_t(position), type);
}
// Marks the same bits as mode 3. The two modes differ in the spreading: StepReactiveRipple lets
// the marks run in four directions, StepKeyRipple along the row.
void Keyboard::MarkRippleBitMode9(int position, int type) { MarkRippleBitMode3(position, type); }
void Keyboard::StepReactiveRipple() { KeyboardLight.StepReactiveRipple(LightInfo); }
void Keyboard::StepFrameTable() { KeyboardLight.StepFrameTable(LightInfo); }
void Keyboard::MarkReactiveKey(int position, int type) {
    if (position >= 0 && position < int(KEY_POSITION_COUNT)) KeyboardLight.MarkReactiveKey(uint8_t(position), type);
}
void Keyboard::StepReactiveFade() { KeyboardLight.StepReactiveFade(LightInfo); }
void Keyboard::MarkReactiveNeighbours(int position, int type) {
    if (position >= 0 && position < int(KEY_POSITION_COUNT))
        KeyboardLight.MarkReactiveNeighbours(uint8_t(position), type);
}
// The clamp keeps a large value from wrapping onto a real position: anything above GRID_CELL_NONE
// becomes GRID_CELL_NONE, which excludes no key, because empty cells are passed over anyway.
int Keyboard::HasLitNeighbour(int column, int row, int excluded) {
    return KeyboardLight.HasLitNeighbour(column, row, uint8_t(std::clamp(excluded, 0, int(GRID_CELL_NONE))));
}
void Keyboard::InitRainbowPhases() { KeyboardLight.InitRainbowPhases(); }
void Keyboard::StepPerKeyRainbow() { KeyboardLight.StepPerKeyRainbow(LightInfo); }
void Keyboard::SeedRippleCentre() { KeyboardLight.SeedRippleCentre(); }
void Keyboard::StepBouncingRippleCentre() { KeyboardLight.StepBouncingRippleCentre(LightInfo); }
void Keyboard::StepPathTrace() { KeyboardLight.StepPathTrace(LightInfo); }
void Keyboard::StepKeyRipple() { KeyboardLight.StepKeyRipple(LightInfo); }

// ---- custom per-key colours ----

void Keyboard::StepCustomLight() {
    // The custom picture lives in the LED words themselves, so this step replaces the brightness
    // byte and leaves the three colour bytes alone. A word rebuilt from any other colour would
    // lose the user's setting for that key.
    const uint8_t level = BrightnessOf(LightInfo.brightness);
    const size_t count = std::min<size_t>(Light.LedColorWords.size(), KEYBOARD_KEY_POSITIONS);
    for (size_t p = 0; p < count; ++p) {
        const uint32_t word = Light.LedColorWords[p];
        Light.LedColorWords[p] = MakeLedWord(LedRed(word), LedGreen(word), LedBlue(word), level);
    }
}

// Writes the shown colours into the keyboard's set LightInfo.customGroup. With scaled false the
// set keeps the plain colours; with true each colour is multiplied by its brightness first.
// Returns false for a group past the limit or a refused write.
bool Keyboard::SendKeyColours(bool scaled) {
    const int group = LightInfo.customGroup;
    if (group >= kColourSetLimit) return false;
    std::array<uint8_t, LIGHT_FRAME_BUFFER_SIZE> frame;
    {
        // The lock ends with the block, before the device write, so a slow write does not stop the
        // light steps.
        tolv::LockGuard guard(Light.LedLock);
        BuildKeyboardLightFrame(Light.LedColorWords, KeyboardLight.Maps.LedKeyByteMap, scaled, frame);
    }
    const size_t length = KeyboardFrameLength(DeviceInfo[DEVICE_INFO_KEY_COUNT]);
    const int result = CommandChannel.WriteKeyColors(frame.data(), uint32_t(length), uint32_t(group), kColourSetStride);
    if (result == HID_OK) return true;
    DebugOut(L"Keyboard colour set " + std::to_wstring(group) + L" not written, result " + std::to_wstring(result));
    std::this_thread::sleep_for(kRefusedWritePause);
    return false;
}

// Returns a copy made under the lock, so callers can hand it to the profile without holding the
// lock during file work.
std::vector<LedColor> Keyboard::ShownColours() {
    tolv::LockGuard guard(Light.LedLock);
    return ColoursOf(Light.LedColorWords);
}

// The shorter of the two lists decides: with 80 colours for 100 words, the last 20 words keep what
// they show. The lock is taken here, so callers must have ended their own locked block.
void Keyboard::ShowColours(const std::vector<LedColor>& colours) {
    tolv::LockGuard guard(Light.LedLock);
    const size_t count = std::min(colours.size(), Light.LedColorWords.size());
    for (size_t i = 0; i < count; ++i)
        Light.LedColorWords[i] = MakeLedWord(colours[i].red, colours[i].green, colours[i].blue, colours[i].alpha);
}

// Saves what is on show at this moment, so the words have to be updated before the call.
void Keyboard::StoreColours(int group) {
    ProfileData.WriteKeyColors(ShownColours(), group);
    SaveProfile();
}

// Takes the keyboard's set as the truth: device to LED words, words to profile, profile back to
// words, and from there to the keyboard if the custom mode is on.
void Keyboard::ReadCustomLightColors() {
    const int group = LightInfo.customGroup;
    std::array<uint8_t, LIGHT_FRAME_BUFFER_SIZE> frame{};
    const size_t length = KeyboardFrameLength(DeviceInfo[DEVICE_INFO_KEY_COUNT]);
    // A group past the limit is not asked for at all, as its address would not fit the 16-bit
    // space.
    const int result = group < kColourSetLimit
                           ? CommandChannel.ReadKeyColors(frame.data(), uint32_t(length), uint32_t(group), kColourSetStride)
                           : 0;
    if (result != HID_OK) {
        // Zeros taken from a failed read would erase the user's set in the profile and on the
        // keyboard: the shown colours stay, and nothing is stored or sent.
        DebugOut(L"Keyboard colour set " + std::to_wstring(group) + L" not read, result " + std::to_wstring(result));
        return;
    }
    {
        tolv::LockGuard guard(Light.LedLock);
        // The image holds no brightness, so each word keeps the brightness it had, and positions
        // without a slot stay unchanged.
        ReadKeyboardColorImage(frame, KeyboardLight.Maps.LedKeyByteMap, Light.LedColorWords);
    }
    // Stored before it is read back: the picture then shows exactly what the profile returns for
    // this group. In the other order the old profile colours would replace the set just read.
    ProfileData.WriteKeyColors(ShownColours(), group);
    ShowColours(ProfileData.ReadKeyColors(group, int(Light.LedColorWords.size())));
    WriteCustomLightColors();
}

// Outside the custom mode nothing is sent. The return value is 0 in each case, so it does not tell
// whether the keyboard took the colours.
int Keyboard::WriteCustomLightColors() {
    if (LightInfo.mode != KB_LIGHT_CUSTOM) return 0;
    SendKeyColours(false);
    return 0;
}

// Differs from WriteCustomLightColors in two ways: it sends in whatever mode is set, and it sends
// the colours scaled by brightness. The group is LightInfo's, not the one the profile has
// selected.
void Keyboard::ApplyCustomLightColors() {
    ShowColours(ProfileData.ReadKeyColors(LightInfo.customGroup, int(Light.LedColorWords.size())));
    SendKeyColours(true);
}

// Records the choice in the panel, the profile and the settings record, and saves it. It neither
// loads nor sends colours; LoadCustomLight and ReloadCustomLight do that.
void Keyboard::SelectCustomLight(int index) {
    if (LightControlItem) LightControlItem->SelectCustomLightMode(index);
    ProfileData.WriteCustomLightGroup(index);
    // The record has one byte for the group, so an index has to lie within 0 to 255 to survive.
    SettingsRecord[KB_RECORD_CUSTOM_GROUP] = uint8_t(index);
    SaveProfile();
}

// The colours are shown before they are written, because WriteCustomLightColors sends the LED
// words and not the profile's list.
void Keyboard::LoadCustomLight() {
    const int group = ProfileData.ReadCustomLightGroup();
    ShowColours(ProfileData.ReadKeyColors(group, int(Light.LedColorWords.size())));
    if (LightControlItem) LightControlItem->SelectCustomLightMode(group);
    WriteCustomLightColors();
}

// As LoadCustomLight, but the panel's selection is left as it is.
void Keyboard::ReloadCustomLight() {
    const int group = ProfileData.ReadCustomLightGroup();
    ShowColours(ProfileData.ReadKeyColors(group, int(Light.LedColorWords.size())));
    WriteCustomLightColors();
}

// Without a panel the answer is -1, which the callers below take as having no group to store into.
int Keyboard::PanelCustomGroup() const { return LightControlItem ? LightControlItem->GetCustomLightMode() : -1; }

// Recolours one key with the current colour, then stores the set and sends it. Ignored outside the
// custom mode and for positions LedCount does not cover.
void Keyboard::SetCustomLedColor(int position) {
    if (LightInfo.mode != KB_LIGHT_CUSTOM || position < 0 || position >= LedCount) return;
    {
        tolv::LockGuard guard(Light.LedLock);
        // LedCount was tested without the lock and is separate from the list's size, so the index
        // is checked again here.
        if (size_t(position) >= Light.LedColorWords.size()) return;
        uint32_t& word = Light.LedColorWords[size_t(position)];
        word = MakeLedWord(LightInfo.red, LightInfo.green, LightInfo.blue, LedBrightness(word));
    }
    const int group = PanelCustomGroup();
    // Without a panel the new colour stays in the LED words but is neither stored nor sent.
    if (group < 0) return;
    StoreColours(group);
    SendKeyColours(false);
}

// Any value of on other than 0 paints the current colour; 0 paints black. Brightness bytes are
// kept in both cases.
void Keyboard::FillCustomLight(int on) {
    const uint32_t colour = on ? MakeLedWord(LightInfo.red, LightInfo.green, LightInfo.blue, 0) : 0;
    {
        tolv::LockGuard guard(Light.LedLock);
        const size_t count = std::min<size_t>(Light.LedColorWords.size(), KEYBOARD_KEY_POSITIONS);
        // The low 24 bits are the colour, the top byte the brightness: a word 0x80112233 filled
        // with 0x00FF0000 becomes 0x80FF0000.
        for (size_t p = 0; p < count; ++p)
            Light.LedColorWords[p] = (colour & 0xFFFFFF) | (Light.LedColorWords[p] & 0xFF000000u);
    }
    // Sent before the group is looked up, so the keyboard gets the fill even when there is no
    // panel to name a set for the profile.
    WriteCustomLightColors();
    const int group = PanelCustomGroup();
    if (group < 0) return;
    StoreColours(group);
}
