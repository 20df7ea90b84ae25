// CPU time of one light step of the keyboard's own kernels on a page of 170 key positions:
// the waves over the grid, the key walk and the grid-wave rows, the per-key fields, the
// ripples with their planes full, the reactive modes with every key held, the seven music
// effects at loud levels, and the frame of the streamed modes. The keyboard's light thread
// steps at most once every 2 ms; a wired page builds a frame every 10 ms.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "devices/keyboard/keyboard_light_effects.h"

namespace {

LightInfo Info(uint8_t mode, uint8_t multiColor) {
    return LightInfo{mode, 4, 4, 1, multiColor, 40, 120, 200, {}, 2, 0, 0};
}

struct Page {
    Page() {
        light.SetLedCount(KEY_POSITION_COUNT);
        light.SeedRandom(3);
        effects.InitRainbowPhases();
        effects.InitKeyBreathing();
        effects.InitPhaseField();
    }
    // Fronts in every cell and every key held: the ripple and reactive kernels do their most.
    void Busy() {
        for (auto& plane : effects.RipplePlanes) plane.fill(0x3F);
        effects.ReactiveState.fill(REACTIVE_PRESSED);
        effects.AudioLevels.fill(1500);
    }
    LightState light{KEYBOARD_LIGHT_SETTINGS};
    KeyboardLightEffects effects{light};
};

template <void (KeyboardLightEffects::*Step)(const LightInfo&)>
void Kernel(benchmark::State& state) {
    Page page;
    const LightInfo info = Info(1, uint8_t(state.range(0)));
    for (auto _ : state) {
        page.Busy();
        (page.effects.*Step)(info);
        benchmark::DoNotOptimize(page.light.LedColorWords.data());
    }
}

// Argument: the audio sub-mode, with a colourful foreground.
void Music(benchmark::State& state) {
    Page page;
    const LightInfo info = Info(KB_LIGHT_MUSIC, 1);
    const AudioLightInfo audio{uint8_t(state.range(0)), 0, 0, 40, 200, 10, 10, 1, 1};
    for (auto _ : state) {
        page.Busy();
        page.effects.StepMusic(info, audio);
        benchmark::DoNotOptimize(page.light.LedColorWords.data());
    }
}

// A press and a release of a key with twelve neighbours.
void ReactiveNeighbours(benchmark::State& state) {
    Page page;
    for (auto _ : state) {
        page.effects.MarkReactiveNeighbours(47, KEY_EVENT_PRESS);
        page.effects.MarkReactiveNeighbours(47, KEY_EVENT_RELEASE);
        benchmark::DoNotOptimize(page.light.LedIntensity.data());
    }
}

void FeedSpectrum(benchmark::State& state) {
    Page page;
    std::vector<int> levels(KEYBOARD_AUDIO_LEVELS, 2000);
    for (auto _ : state) {
        page.effects.FeedAudioSpectrum(levels.data(), KB_LIGHT_MUSIC, KB_MUSIC_RIPPLE);
        benchmark::DoNotOptimize(page.effects.RipplePlanes.data());
    }
}

// The streamed frame of 126 main keys, each with its own slot.
void Frame(benchmark::State& state) {
    Page page;
    page.effects.StepPerKeyRainbow(Info(KB_LIGHT_PER_KEY_RAINBOW, 1));
    KeyIndexMap slots;
    slots.fill(KEY_INDEX_NONE);
    for (size_t p = 0; p < KEYBOARD_KEY_POSITIONS; ++p) slots[p] = uint8_t(KEYBOARD_KEY_POSITIONS - 1 - p);
    std::array<uint8_t, LIGHT_FRAME_BUFFER_SIZE> frame;
    for (auto _ : state) {
        BuildKeyboardLightFrame(page.light.LedColorWords, slots, true, frame);
        benchmark::DoNotOptimize(frame.data());
    }
}

using E = KeyboardLightEffects;

}  // namespace

// Argument: the colourful flag.
BENCHMARK(Kernel<&E::StepBreathing>)->Name("StepBreathing")->Arg(1);
BENCHMARK(Kernel<&E::StepColumnWave>)->Name("StepColumnWave")->Arg(0)->Arg(1);
BENCHMARK(Kernel<&E::StepRowWave>)->Name("StepRowWave")->Arg(1);
BENCHMARK(Kernel<&E::StepSweepWave>)->Name("StepSweepWave")->Arg(0)->Arg(1);
BENCHMARK(Kernel<&E::StepGridWave>)->Name("StepGridWave")->Arg(1);
BENCHMARK(Kernel<&E::StepColumnGradientWave>)->Name("StepColumnGradientWave")->Arg(0)->Arg(1);
BENCHMARK(Kernel<&E::StepPerKeyRainbow>)->Name("StepPerKeyRainbow")->Arg(1);
BENCHMARK(Kernel<&E::StepKeyBreathing>)->Name("StepKeyBreathing")->Arg(1);
BENCHMARK(Kernel<&E::StepPhaseField>)->Name("StepPhaseField")->Arg(1);
BENCHMARK(Kernel<&E::StepStarlight>)->Name("StepStarlight")->Arg(1);
BENCHMARK(Kernel<&E::StepSnake>)->Name("StepSnake")->Arg(1);
BENCHMARK(Kernel<&E::StepFrameTable>)->Name("StepFrameTable")->Arg(0)->Arg(1);
BENCHMARK(Kernel<&E::StepProfileColor>)->Name("StepProfileColor")->Arg(0);
BENCHMARK(Kernel<&E::StepReactiveRipple>)->Name("StepReactiveRipple")->Arg(1);
BENCHMARK(Kernel<&E::StepKeyRipple>)->Name("StepKeyRipple")->Arg(1);
BENCHMARK(Kernel<&E::StepBouncingRipple>)->Name("StepBouncingRipple")->Arg(1);
BENCHMARK(Kernel<&E::StepBouncingRippleCentre>)->Name("StepBouncingRippleCentre")->Arg(1);
BENCHMARK(Kernel<&E::StepPathTrace>)->Name("StepPathTrace")->Arg(1);
BENCHMARK(Kernel<&E::StepReactiveFade>)->Name("StepReactiveFade")->Arg(1);
BENCHMARK(ReactiveNeighbours)->Name("MarkReactiveNeighbours");
// Argument: the audio sub-mode.
BENCHMARK(Music)->Name("StepMusic")->DenseRange(0, 6);
BENCHMARK(FeedSpectrum)->Name("FeedAudioSpectrum");
BENCHMARK(Frame)->Name("BuildKeyboardLightFrame");
