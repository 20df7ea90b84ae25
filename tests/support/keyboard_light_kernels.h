#pragma once
// The keyboard's light kernels that step on the light record alone, for the tests and the fuzz
// target that run every one of them on hostile state.
#include "devices/keyboard/keyboard_light_effects.h"

using KeyboardKernelStep = void (KeyboardLightEffects::*)(const LightInfo&);

inline constexpr KeyboardKernelStep kKeyboardKernelSteps[] = {
    &KeyboardLightEffects::StepBreathing,      &KeyboardLightEffects::StepColumnWave,
    &KeyboardLightEffects::StepRowWave,        &KeyboardLightEffects::StepSweepWave,
    &KeyboardLightEffects::StepGridWave,       &KeyboardLightEffects::StepColumnGradientWave,
    &KeyboardLightEffects::StepPerKeyRainbow,  &KeyboardLightEffects::StepKeyBreathing,
    &KeyboardLightEffects::StepPhaseField,     &KeyboardLightEffects::StepStarlight,
    &KeyboardLightEffects::StepSnake,          &KeyboardLightEffects::StepFrameTable,
    &KeyboardLightEffects::StepProfileColor,   &KeyboardLightEffects::StepHelperColor,
    &KeyboardLightEffects::StepReactiveRipple, &KeyboardLightEffects::StepKeyRipple,
    &KeyboardLightEffects::StepBouncingRipple, &KeyboardLightEffects::StepBouncingRippleCentre,
    &KeyboardLightEffects::StepPathTrace,      &KeyboardLightEffects::StepReactiveFade,
};
