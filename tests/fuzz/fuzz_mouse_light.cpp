// Arbitrary bytes as what reaches the mouse's light effects from outside: the light and music
// records of a profile, the audio levels another program sends, the mouse's starlight reports,
// and the phase and colour indices other kernels leave. Byte 0: the page's LED count (0-255);
// bytes 1-8 the light record; 9-15 the music record; then operations, one byte each, some
// followed by their arguments (short inputs read as zeros). Every kernel must keep its indices
// in range, whatever it was given.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "devices/mouse/mouse_light_effects.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in{data, size};
    LightState light;
    light.SetLedCount(in.Byte());
    light.SeedRandom(1);
    MouseLightEffects fx(light);
    LightInfo info{in.Byte(), in.Byte(), in.Byte(), in.Byte(), in.Byte(), in.Byte(), in.Byte(), in.Byte(), {}, 0, 0, 0};
    AudioLightInfo audio{in.Byte(), in.Byte(), in.Byte(), in.Byte(), in.Byte(), in.Byte(), in.Byte(), 0, 1};
    const size_t leds = light.LedColorWords.size();

    for (int ops = 0; in.More() && ops < 4096; ++ops) {
        switch (in.Byte() % 12) {
            case 0: fx.StepWave(info); break;
            case 1: fx.StepChase(info); break;
            case 2: fx.StepRowTrail(info); break;
            case 3: fx.StepStarlight(info); break;
            case 4: fx.RestartStarlight(info); break;
            case 5: fx.StepMusic(info, audio); break;
            case 6: {
                int levels[MOUSE_AUDIO_LEVELS];
                for (int& v : levels) v = in.Int();
                fx.FeedAudioSpectrum(levels, true, audio.audioMode);
                if (fx.BeatAccumulator >= 64) std::abort();
                break;
            }
            case 7: {
                const int led = in.Int();
                fx.MarkRippleBit(led, in.Int());
                break;
            }
            case 8:
                light.EffectPhase = in.Byte();
                light.EffectColorIndex = in.Byte();
                fx.EffectCounter = in.Byte();
                break;
            case 9: audio.audioMode = in.Byte(); break;
            case 10: info.mode = in.Byte(); info.direction = in.Byte(); info.multiColor = in.Byte(); break;
            default:
                fx.LightRippleBits(info);
                fx.SpreadRippleBits();
                break;
        }
        if (light.LedColorWords.size() != leds) std::abort();
    }
    for (uint8_t state : fx.StarState)
        if (state > STAR_FALLING) std::abort();
    return 0;
}
