// CPU time of one light frame for a page of 170 LEDs: each base kernel, each of the mouse's own
// kernels (wave, chase, row trail, starlight, ripple, the four music effects and the audio
// feed), the sequence player, the composed custom layers and the frame bytes, and one pass of a
// page's light thread through the mouse's mode map, for each base mode and each of the mouse's
// own. A wired page renders a frame every 10 ms.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "core/quandrel_usb_device.h"
#include "devices/mouse/quandrel_mouse_device.h"
#include "devices/mouse/light_engine.h"
#include "devices/mouse/mouse_light_effects.h"

namespace {

constexpr size_t LEDS = LIGHT_LED_LIMIT;

LightInfo Info(uint8_t speed, uint8_t direction, uint8_t multiColor) {
    return LightInfo{1, 2, speed, direction, multiColor, 40, 120, 200, {}, 0, 0, 0};
}

// A page of 170 LEDs on a clock that moves 1 ms per frame, so the blink kernels toggle.
struct Page {
    Page() {
        light.SetClock(&clock);
        light.SetLedCount(LEDS);
    }
    void NextFrame() { clock.Advance(1); }

    tolv::ManualClock clock{{2024, 1, 1, 0, 0, 0, 0}, 0};
    LightState light;
};

template <void (LightState::*Kernel)(const LightInfo&)>
void BaseKernel(benchmark::State& state) {
    Page page;
    const LightInfo info = Info(4, 1, uint8_t(state.range(0)));
    for (auto _ : state) {
        (page.light.*Kernel)(info);
        page.NextFrame();
        benchmark::DoNotOptimize(page.light.LedColorWords.data());
    }
}

void LightsOff(benchmark::State& state) {
    Page page;
    for (auto _ : state) {
        page.light.StepLightsOff();
        benchmark::DoNotOptimize(page.light.LedColorWords.data());
    }
}

// Steps of every drawing mode at the fastest speed, so each pass fills all LEDs.
void UserSequence(benchmark::State& state) {
    Page page;
    std::vector<LedEffectStep> steps;
    for (uint8_t mode : {0, 1, 2, 4, 5}) {
        LedEffectStep step{};
        step.light = Info(4, 0, 1);
        step.light.mode = mode;
        step.time = 5;
        steps.push_back(step);
    }
    page.light.LoadSequence(std::move(steps));
    const LightInfo device = Info(4, 0, 0);
    for (auto _ : state) {
        page.light.StepUserLightSequence(device);
        page.NextFrame();
        benchmark::DoNotOptimize(page.light.LedColorWords.data());
    }
}

// Every LED with a layer, the five layer modes in turn.
void ComposedLayers(benchmark::State& state) {
    Page page;
    std::vector<LightListEntry> layers(LEDS);
    const uint8_t modes[] = {LAYER_MODE_BREATHING, LAYER_MODE_STATIC, LAYER_MODE_COLOR_WHEEL, LAYER_MODE_BLINK,
                             LAYER_MODE_OFF};
    for (size_t i = 0; i < LEDS; ++i) {
        layers[i].mode = modes[i % 5];
        layers[i].speed = 4;
        layers[i].multiColor = 1;
        layers[i].present = 1;
    }
    page.light.LoadLayers(layers);
    for (auto _ : state) {
        page.light.ComposeCustomLayers();
        page.NextFrame();
        benchmark::DoNotOptimize(page.light.LedColorWords.data());
    }
}

void FrameBytes(benchmark::State& state) {
    Page page;
    page.light.StepColorWheel(Info(4, 1, 0));
    std::array<uint8_t, LIGHT_FRAME_BUFFER_SIZE> frame;
    for (auto _ : state) {
        BuildLightFrame(page.light.LedColorWords, frame);
        benchmark::DoNotOptimize(frame.data());
    }
}

void FadeAndTrail(benchmark::State& state) {
    Page page;
    page.light.TrailRing[0] = 1;
    for (auto _ : state) {
        page.light.LightTrailRing();
        page.light.RotateTrailRing(1);
        for (size_t i = 0; i < LEDS; ++i) page.light.FadeLed(uint8_t(i), 0);
        benchmark::DoNotOptimize(page.light.LedIntensity.data());
    }
}

// A page's light thread pass with its step due on every pass (speed level 4, the clock 2 ms on),
// under the LED lock, in the light mode given, through the mouse's mode map.
void LightThreadPass(benchmark::State& state) {
    tolv::ManualClock clock{{2024, 1, 1, 0, 0, 0, 0}, 0};
    CQuandrelUSBDevice page;
    page.GetLightState().SetClock(&clock);
    page.SetLedCount(int(LEDS));
    page.GetCommandChannel().SetOpened(true);
    const uint32_t mode = uint32_t(state.range(0));
    page.SetLightParameters(mode | 4u << 16 | 1u << 24, 1 | 40u << 8 | 120u << 16 | 200u << 24, 0, 0);
    LedEffectStep step{};
    step.light = Info(4, 1, 1);
    step.light.mode = 4;  // wave
    step.time = 1 << 30;
    page.GetLightState().LoadSequence({step});
    const LightModeMap& map = MouseLightModeMap;
    LightTickCounter counter(map.counting, clock.TickCount());
    for (auto _ : state) {
        clock.Advance(2);
        benchmark::DoNotOptimize(page.RunLightPass(map, counter));
    }
}

// The mouse's own kernels on a page of 170 LEDs, with the ripple planes full and loud levels
// before each frame, so every kernel does its most work. Argument: the colourful flag.
struct MousePage : Page {
    MousePage() { light.SeedRandom(3); }
    void Loud() {
        effects.AudioLevels.fill(1500);
        for (auto& plane : effects.RippleBits) plane.fill(0x07);
    }
    MouseLightEffects effects{light};
};

LightInfo MouseInfo(uint8_t mode, uint8_t multiColor) {
    LightInfo info = Info(4, 1, multiColor);
    info.mode = mode;
    return info;
}

template <void (MouseLightEffects::*Kernel)(const LightInfo&)>
void MouseKernel(benchmark::State& state) {
    MousePage page;
    const LightInfo info = MouseInfo(9, uint8_t(state.range(0)));
    page.light.TrailRing[0] = 1;
    for (auto _ : state) {
        page.Loud();
        (page.effects.*Kernel)(info);
        benchmark::DoNotOptimize(page.light.LedColorWords.data());
    }
}

void Starlight(benchmark::State& state) {
    MousePage page;
    const LightInfo info = MouseInfo(14, uint8_t(state.range(0)));
    int frame = 0;
    for (auto _ : state) {
        // The mouse starts it about once a second of frames.
        if (++frame % 100 == 0) page.effects.RestartStarlight(info);
        page.effects.StepStarlight(info);
        benchmark::DoNotOptimize(page.light.LedColorWords.data());
    }
}

// Argument: the audio mode, with a colourful foreground.
void MusicEffect(benchmark::State& state) {
    MousePage page;
    const LightInfo info = MouseInfo(11, 1);
    const AudioLightInfo audio{uint8_t(state.range(0)), 0, 0, 40, 200, 10, 10, 1, 1};
    for (auto _ : state) {
        page.Loud();
        page.effects.StepMusic(info, audio);
        benchmark::DoNotOptimize(page.light.LedColorWords.data());
    }
}

// One spectrum into the ripple effect, with its beats.
void FeedSpectrum(benchmark::State& state) {
    MousePage page;
    const int levels[9] = {2000, 1800, 2500, 900, 2000, 40, 2000, 3000, 2000};
    for (auto _ : state) {
        page.effects.FeedAudioSpectrum(levels, true, MOUSE_MUSIC_RIPPLE);
        benchmark::DoNotOptimize(page.effects.RippleBits.data());
    }
}

class BenchMouse : public CQuandrelMouseDevice {
public:
    using CQuandrelMouseDevice::SetMouseLightState;
};

// A mouse page's light thread pass with its step due on every pass (speed level 4, the clock
// 2 ms on, so the music mode steps on every second pass), under the LED lock. Argument: the
// light mode.
void MouseLightThreadPass(benchmark::State& state) {
    tolv::ManualClock clock{{2024, 1, 1, 0, 0, 0, 0}, 0};
    BenchMouse page;
    page.GetLightState().SetClock(&clock);
    page.SetLedCount(int(LEDS));
    page.GetCommandChannel().SetOpened(true);
    const uint8_t mode = uint8_t(state.range(0));
    page.SetLightParameters(mode | 4u << 16 | 1u << 24, 1 | 40u << 8 | 120u << 16 | 200u << 24, 0, 0);
    page.SetAudioLightInfo(MOUSE_MUSIC_BARS | 40u << 24, 200 | 10u << 8 | 10u << 16 | 1u << 24, 1);
    MouseLightSettings selection;
    selection.mode = mode;
    selection.speed = 4;
    page.SetMouseLightState(selection);
    page.RestartStarlight();
    const int levels[9] = {2000, 1800, 2500, 900, 2000, 40, 2000, 3000, 2000};
    const LightModeMap& map = page.GetLightModeMap();
    LightTickCounter counter(map.counting, clock.TickCount());
    for (auto _ : state) {
        page.FeedAudioSpectrum(levels, 500);
        clock.Advance(2);
        benchmark::DoNotOptimize(page.RunLightPass(map, counter));
    }
}

}  // namespace

// Argument: the colourful flag.
BENCHMARK(BaseKernel<&LightState::StepBreathing>)->Name("StepBreathing")->Arg(0)->Arg(1);
BENCHMARK(BaseKernel<&LightState::StepFourColorBreathing>)->Name("StepFourColorBreathing")->Arg(0);
BENCHMARK(BaseKernel<&LightState::StepStaticColor>)->Name("StepStaticColor")->Arg(0);
BENCHMARK(BaseKernel<&LightState::StepColorWheel>)->Name("StepColorWheel")->Arg(0);
BENCHMARK(BaseKernel<&LightState::StepBlink>)->Name("StepBlink")->Arg(0)->Arg(1);
BENCHMARK(BaseKernel<&LightState::StepBlinkFourColor>)->Name("StepBlinkFourColor")->Arg(0);
BENCHMARK(LightsOff)->Name("StepLightsOff");
BENCHMARK(UserSequence)->Name("StepUserLightSequence");
BENCHMARK(ComposedLayers)->Name("ComposeCustomLayers");
BENCHMARK(FadeAndTrail)->Name("FadeLed170+TrailRing");
BENCHMARK(FrameBytes)->Name("BuildLightFrame");
// Argument: the light mode: breathing, colour wheel, static, user sequence (a wave step),
// four-colour breathing, four-colour blink, off, blink.
BENCHMARK(LightThreadPass)
    ->Name("LightThreadPass")
    ->Arg(MOUSE_LIGHT_BREATHING)
    ->Arg(MOUSE_LIGHT_COLOUR_WHEEL)
    ->Arg(MOUSE_LIGHT_STATIC)
    ->Arg(MOUSE_LIGHT_USER_SEQUENCE)
    ->Arg(MOUSE_LIGHT_FOUR_COLOUR_BREATHING)
    ->Arg(MOUSE_LIGHT_FOUR_COLOUR_BLINK)
    ->Arg(MOUSE_LIGHT_OFF)
    ->Arg(MOUSE_LIGHT_BLINK);
// The mouse's own kernels. Argument: the colourful flag.
BENCHMARK(MouseKernel<&MouseLightEffects::StepWave>)->Name("StepWave")->Arg(0)->Arg(1);
BENCHMARK(MouseKernel<&MouseLightEffects::StepChase>)->Name("StepChase")->Arg(0)->Arg(1);
BENCHMARK(MouseKernel<&MouseLightEffects::StepRowTrail>)->Name("StepRowTrail")->Arg(0);
BENCHMARK(MouseKernel<&MouseLightEffects::LightRippleBits>)->Name("LightRippleBits")->Arg(1);
BENCHMARK(Starlight)->Name("StepStarlight")->Arg(0)->Arg(1);
// Argument: the audio mode: bars, grid, rows, ripple.
BENCHMARK(MusicEffect)
    ->Name("StepMusic")
    ->Arg(MOUSE_MUSIC_BARS)
    ->Arg(MOUSE_MUSIC_GRID)
    ->Arg(MOUSE_MUSIC_ROWS)
    ->Arg(MOUSE_MUSIC_RIPPLE);
BENCHMARK(FeedSpectrum)->Name("FeedAudioSpectrum");
// Argument: the light mode: wave, chase, music (bars), starlight, second chase.
BENCHMARK(MouseLightThreadPass)
    ->Name("MouseLightThreadPass")
    ->Arg(MOUSE_LIGHT_WAVE)
    ->Arg(MOUSE_LIGHT_CHASE)
    ->Arg(MOUSE_LIGHT_MUSIC)
    ->Arg(MOUSE_LIGHT_STARLIGHT)
    ->Arg(MOUSE_LIGHT_CHASE_ALT);
