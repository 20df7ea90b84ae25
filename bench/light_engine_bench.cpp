// CPU time of one light frame for a page of 170 LEDs: each base kernel, the sequence player,
// the composed custom layers and the frame bytes, and one pass of a page's light thread that
// runs each base kernel through the mode map. A wired page renders a frame every 10 ms.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "core/quandrel_usb_device.h"
#include "devices/mouse/quandrel_mouse_device.h"
#include "devices/mouse/light_engine.h"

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
        benchmark::DoNotOptimize(page.light.LedColors.data());
    }
}

void LightsOff(benchmark::State& state) {
    Page page;
    for (auto _ : state) {
        page.light.StepLightsOff();
        benchmark::DoNotOptimize(page.light.LedColors.data());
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
        benchmark::DoNotOptimize(page.light.LedColors.data());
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
        benchmark::DoNotOptimize(page.light.LedColors.data());
    }
}

void FrameBytes(benchmark::State& state) {
    Page page;
    page.light.StepColorWheel(Info(4, 1, 0));
    std::array<uint8_t, LIGHT_FRAME_BUFFER_SIZE> frame;
    for (auto _ : state) {
        BuildLightFrame(page.light.LedColors, frame);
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
