// The keyboard page's lighting against the simulated keyboard of the default device file: the
// frames of the streamed modes reach the keyboard byte for byte in the slots it reported for
// its keys, the custom mode's colour sets move between the keyboard, the page and the profile
// (a failed read erases nothing), and a key pressed on the keyboard lights its position in a
// reactive mode through the listening channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "devices/keyboard/quandrel_keyboard_device.h"
#include "panels/light_control.h"
#include "platform/winmsg/timers.h"
#include "sim/keyboard_firmware.h"
#include "tests/app/sim_main_window_fixture.h"

namespace {

constexpr int kMole = 11;
constexpr uint32_t kSetStride = 512;

RgbColor ColorOf(uint32_t word) { return {LedRed(word), LedGreen(word), LedBlue(word)}; }

class KeyboardLightThreads : public SimMainWindowFixture<CMainWnd> {
protected:
    void Connect() {
        Plug("Mole");
        Until([&] { return CurrentModel() == kMole; }, "the keyboard is current");
        tolv::AdvanceTimers(clock_, CONNECT_DELAY_MS);
        keyboard_ = dynamic_cast<CQuandrelKeyboardDevice*>(main_->GetCurrentDevice());
        ASSERT_NE(keyboard_, nullptr);
        device_ = bus_.Find("Mole");
        state_ = &dynamic_cast<tolv::sim::SimKeyboardFirmware*>(device_->Model(1))->State();
        keys_ = keyboard_->GetDeviceInfo()[DEVICE_INFO_KEY_COUNT];
        ASSERT_GT(keys_, 0u);
    }
    // The page's light record with a mode, group and colour of the test's. The light thread
    // steps the settings record's mode, which the manual clock never lets it reach.
    void SetLight(uint8_t mode, uint8_t group = 0, RgbColor colour = {0, 0, 0}) {
        LightInfo info = keyboard_->GetLightParameters();
        info.mode = mode;
        info.customGroup = group;
        info.red = colour.red;
        info.green = colour.green;
        info.blue = colour.blue;
        const auto w = info.ToWords();
        keyboard_->SetLightParameters(w[0], w[1], w[2], w[3]);
    }
    // The bytes of a frame or colour set with colour at every main key's slot.
    std::vector<uint8_t> Image(RgbColor colour) {
        std::vector<uint8_t> bytes(3 * keys_, 0);
        const LedMaps& maps = keyboard_->GetLightEffects().Maps;
        for (size_t p = 0; p < KEYBOARD_KEY_POSITIONS; ++p) {
            const uint8_t slot = maps.LedKeyByteMap[p];
            if (slot == KEY_INDEX_NONE || 3u * slot + 2 >= bytes.size()) continue;
            bytes[3u * slot] = colour.red;
            bytes[3u * slot + 1] = colour.green;
            bytes[3u * slot + 2] = colour.blue;
        }
        return bytes;
    }
    std::vector<uint8_t> DeviceSet(uint32_t group) {
        const std::vector<uint8_t> memory = state_->Memory(HID_CMD_READ_KEY_COLOURS);
        const auto from = memory.begin() + group * kSetStride;
        return {from, from + 3 * keys_};
    }
    uint32_t Word(size_t p) {
        tolv::LockGuard guard(keyboard_->GetLightState().LedLock);
        return keyboard_->GetLightState().LedColorWords.at(p);
    }
    // A main key position the keyboard has a key for, and that key.
    std::pair<uint8_t, uint8_t> SomeKey() {
        const LedMaps& maps = keyboard_->GetLightEffects().Maps;
        for (size_t p = 30; p < KEYBOARD_KEY_POSITIONS; ++p)
            if (maps.LedKeyIndexMap[p] != KEY_INDEX_NONE && maps.LedKeyByteMap[p] != KEY_INDEX_NONE) return {uint8_t(p), maps.LedKeyIndexMap[p]};
        return {0, KEY_INDEX_NONE};
    }

    CQuandrelKeyboardDevice* keyboard_ = nullptr;
    std::shared_ptr<tolv::sim::SimDevice> device_;
    tolv::sim::CommandSetState* state_ = nullptr;
    size_t keys_ = 0;
};

TEST_F(KeyboardLightThreads, StreamedModesSendTheKeysColoursInTheirSlotsAndOthersSendNothing) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    const auto [position, key] = SomeKey();
    ASSERT_NE(key, KEY_INDEX_NONE) << "the keyboard's keys map to positions";

    // The custom mode paints the page but sends no frame.
    SetLight(KB_LIGHT_CUSTOM);
    const uint32_t frames = state_->LightFrames();
    keyboard_->RenderLights();
    EXPECT_EQ(state_->LightFrames(), frames);

    // The helper colour: every key at the audio program's colour, scaled by full brightness.
    SetLight(KB_LIGHT_HELPER_COLOUR);
    const int helper[6] = {10, 200, 30, 0, 0, 0};
    keyboard_->FeedHelperValues(helper, 6);
    {
        tolv::LockGuard guard(keyboard_->GetLightState().LedLock);
        keyboard_->StepHelperColor();
    }
    keyboard_->RenderLights();
    ASSERT_EQ(state_->LightFrames(), frames + 1);
    std::vector<uint8_t> frame = state_->LightFrameRecords().back();
    ASSERT_GE(frame.size(), 3 * keys_);
    frame.resize(3 * keys_);
    EXPECT_EQ(frame, Image({ScaleByte(10, 255), ScaleByte(200, 255), ScaleByte(30, 255)}));
    EXPECT_EQ(frame[3u * keyboard_->GetLightEffects().Maps.LedKeyByteMap[position] + 1], 199);
}

TEST_F(KeyboardLightThreads, CustomColourSetsMoveBetweenKeyboardPageAndProfile) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    const auto [position, key] = SomeKey();
    ASSERT_NE(key, KEY_INDEX_NONE);
    const RgbColor colour{1, 2, 3};
    SetLight(KB_LIGHT_CUSTOM, 1, colour);
    const int panelSet = keyboard_->GetLightControlItem() ? keyboard_->GetLightControlItem()->GetCustomLightMode() : -1;

    // Fill: every key in the colour, sent unscaled to the record's set 1.
    keyboard_->FillCustomLight(1);
    EXPECT_EQ(DeviceSet(1), Image(colour));
    EXPECT_EQ(LedRed(Word(position)), 1);
    if (panelSet >= 0) {
        EXPECT_EQ(keyboard_->GetProfileData().ReadKeyColors(panelSet, 170).at(position).blue, 3);
    }

    // One key painted in another colour.
    SetLight(KB_LIGHT_CUSTOM, 1, {50, 60, 70});
    keyboard_->SetCustomLedColor(position);
    EXPECT_EQ(ColorOf(Word(position)), (RgbColor{50, 60, 70}));
    const uint8_t slot = keyboard_->GetLightEffects().Maps.LedKeyByteMap[position];
    if (panelSet >= 0) {
        EXPECT_EQ(DeviceSet(1)[3u * slot], 50);
    } else {
        // No set chosen on the panel: the shown colour only.
        EXPECT_EQ(DeviceSet(1)[3u * slot], 1);
    }

    // A read the keyboard refuses keeps what the page shows and sends nothing back.
    const std::vector<uint8_t> stored(3 * keys_, 9);
    state_->SetMemory(HID_CMD_READ_KEY_COLOURS, kSetStride, stored);
    state_->SetFault(HID_CMD_READ_KEY_COLOURS, {.status = HID_STATUS_ERROR_FF});
    const uint32_t before = Word(position);
    keyboard_->ReadCustomLightColors();
    EXPECT_EQ(Word(position), before);
    EXPECT_EQ(DeviceSet(1), stored);

    // A read that succeeds shows the keyboard's set, keeps it in the profile's set 1 and sends
    // the keys' colours back unchanged (slots of no key position are not sent).
    state_->ClearFaults();
    keyboard_->ReadCustomLightColors();
    EXPECT_EQ(ColorOf(Word(position)), (RgbColor{9, 9, 9}));
    EXPECT_EQ(DeviceSet(1), Image({9, 9, 9}));
    EXPECT_EQ(keyboard_->GetProfileData().ReadKeyColors(1, 170).at(position).green, 9);

    // Outside the custom mode painting a key does nothing.
    SetLight(KB_LIGHT_STATIC, 1, {200, 200, 200});
    keyboard_->SetCustomLedColor(position);
    EXPECT_EQ(ColorOf(Word(position)), (RgbColor{9, 9, 9}));
}

TEST_F(KeyboardLightThreads, AKeyPressedOnTheKeyboardLightsItsPositionInTheReactiveFade) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    Until([&] { return keyboard_->IsSyncThreadRunning(DEVICE_KIND_KEYBOARD); }, "the cable's reader listens");
    const auto [position, key] = SomeKey();
    ASSERT_NE(key, KEY_INDEX_NONE);
    SetLight(KB_LIGHT_REACTIVE_FADE);
    std::string error;
    ASSERT_TRUE(tolv::sim::ActOnKeyboard(*device_, tolv::sim::KeyboardAction::Key, key, error)) << error;
    auto& light = keyboard_->GetLightState();
    Until([&] {
        tolv::LockGuard guard(light.LedLock);
        return keyboard_->GetLightEffects().ReactiveState[position] == REACTIVE_RELEASED;
    }, "the press and the release reach the light state");
    tolv::LockGuard guard(light.LedLock);
    EXPECT_EQ(light.LedIntensity[position], 255);
}

// Key codes still arriving while the page goes: the listening thread's key events reach the
// light engine without going through the page's virtual table, which the page's destructors
// rewrite while they stop the thread (ThreadSanitizer sees the difference).
TEST_F(KeyboardLightThreads, KeyCodesArrivingWhileThePageIsDestroyedAreHarmless) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    Until([&] { return keyboard_->IsSyncThreadRunning(DEVICE_KIND_KEYBOARD); }, "the cable's reader listens");
    const auto [position, key] = SomeKey();
    ASSERT_NE(key, KEY_INDEX_NONE);
    SetLight(KB_LIGHT_REACTIVE_FADE);
    std::string error;
    auto burst = [&] {
        for (int i = 0; i < 64; ++i) {
            ASSERT_TRUE(tolv::sim::ActOnKeyboard(*device_, tolv::sim::KeyboardAction::Key, key, error)) << error;
        }
    };
    ASSERT_NO_FATAL_FAILURE(burst());
    auto& light = keyboard_->GetLightState();
    Until([&] {
        tolv::LockGuard guard(light.LedLock);
        return keyboard_->GetLightEffects().ReactiveState[position] == REACTIVE_RELEASED;
    }, "the key events reach the light state");
    // Another burst, and the window with its pages goes while the codes are in flight.
    ASSERT_NO_FATAL_FAILURE(burst());
    CloseAndQuit();
    main_.reset();
    keyboard_ = nullptr;
    // The keyboard goes on sending to an interface nobody reads.
    ASSERT_NO_FATAL_FAILURE(burst());
}

}  // namespace
