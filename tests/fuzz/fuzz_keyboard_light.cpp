// Arbitrary bytes as what reaches the keyboard's light effects from outside: the key tables and
// key bytes the keyboard reports (its maps), a colour set it answers with, the light and music
// records of a profile, the audio levels and helper values another program sends, the key
// events of its listening channel, and the phases other kernels leave. Byte 0: the page's LED
// count (0-255); 1: the key count; then operations, one byte each, some followed by their
// arguments (short inputs read as zeros). Every kernel must keep its indices in range.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "devices/keyboard/keyboard_light_effects.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/support/keyboard_light_kernels.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in{data, size};
    LightState light(KEYBOARD_LIGHT_SETTINGS);
    const size_t leds = in.Byte();
    light.SetLedCount(leds);
    KeyboardLightEffects fx(light);
    const uint8_t keyCount = in.Byte();
    LightInfo info{};
    AudioLightInfo audio{};

    while (in.More()) {
        switch (in.Byte() % 12) {
            case 0: {  // the keyboard's tables: 3 bytes a key per layer, then one key byte each
                std::vector<uint8_t> layer0(3 * size_t(keyCount)), layer1(3 * size_t(keyCount)), bytes(keyCount);
                for (auto& b : layer0) b = in.Byte();
                for (auto& b : layer1) b = in.Byte();
                for (auto& b : bytes) b = in.Byte();
                fx.Maps = BuildLedMaps(layer0, layer1, bytes, keyCount);
                break;
            }
            case 1: {  // a colour set as the keyboard answers it
                std::array<uint8_t, LIGHT_FRAME_BUFFER_SIZE> frame{};
                for (size_t i = 0; i < KeyboardFrameLength(keyCount); ++i) frame[i] = in.Byte();
                ReadKeyboardColorImage(frame, fx.Maps.LedKeyByteMap, light.LedColorWords);
                BuildKeyboardLightFrame(light.LedColorWords, fx.Maps.LedKeyByteMap, in.Byte() & 1, frame);
                break;
            }
            case 2:
                for (uint8_t* b : {&info.mode, &info.brightness, &info.speed, &info.direction, &info.multiColor,
                                   &info.red, &info.green, &info.blue, &info.qrlxMode, &info.customGroup})
                    *b = in.Byte();
                break;
            case 3:
                for (uint8_t* b : {&audio.audioMode, &audio.bkRed, &audio.fgGreen, &audio.sevenColor}) *b = in.Byte();
                break;
            case 4: {
                std::array<int, KEYBOARD_AUDIO_LEVELS> levels;
                for (int& v : levels) v = in.Int();
                fx.FeedAudioSpectrum(levels.data(), info.mode, audio.audioMode);
                break;
            }
            case 5: {
                std::array<int, KEYBOARD_LIGHT_HELPER_VALUES> values;
                for (int& v : values) v = in.Int();
                fx.FeedHelperValues(values.data());
                break;
            }
            case 6: {
                const int key = in.Int();
                fx.OnDeviceKeyEvent(key, in.Byte() % 4, info);
                break;
            }
            case 7:  // phases another kernel left
                light.EffectPhase = in.Byte();
                fx.EffectPhase2 = in.Byte();
                fx.RippleStage = in.Byte();
                fx.LedPhase[in.Byte() % KEY_POSITION_COUNT] = in.Byte();
                light.LedIntensity[in.Byte() % KEY_POSITION_COUNT] = in.Byte();
                break;
            case 8: {
                const uint8_t which = in.Byte() % 4;
                if (which == 0) fx.InitRainbowPhases();
                if (which == 1) fx.InitKeyBreathing();
                if (which == 2) fx.InitPhaseField();
                if (which == 3) fx.ResetEffectState();
                fx.SeedRippleEdge();
                fx.SeedRippleCentre();
                break;
            }
            case 9:
                fx.StepMusic(info, audio);
                break;
            case 10:
                fx.MarkReactiveNeighbours(in.Byte(), in.Byte() % 3);
                break;
            default:
                (fx.*kKeyboardKernelSteps[in.Byte() % std::size(kKeyboardKernelSteps)])(info);
                break;
        }
        if (light.LedColorWords.size() != leds) std::abort();
    }
    return 0;
}
