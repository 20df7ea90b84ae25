#pragma once
// The keyboard's light modes, as the light mode's index in the page's mode list; the light
// thread's mode map says what each one steps.
#include <cstdint>

// The keyboard's light modes (the light mode as list index).
inline constexpr uint8_t KB_LIGHT_USER_SEQUENCE = 0;
inline constexpr uint8_t KB_LIGHT_STATIC = 1;
inline constexpr uint8_t KB_LIGHT_BREATHING = 2;
inline constexpr uint8_t KB_LIGHT_REACTIVE_RIPPLE = 3;
inline constexpr uint8_t KB_LIGHT_COLOUR_WHEEL = 4;
inline constexpr uint8_t KB_LIGHT_COLUMN_WAVE = 5;
inline constexpr uint8_t KB_LIGHT_REACTIVE_FADE = 6;
inline constexpr uint8_t KB_LIGHT_CUSTOM = 7;
inline constexpr uint8_t KB_LIGHT_OFF = 8;
inline constexpr uint8_t KB_LIGHT_KEY_RIPPLE = 9;
inline constexpr uint8_t KB_LIGHT_STARLIGHT = 10;
inline constexpr uint8_t KB_LIGHT_PER_KEY_RAINBOW = 11;
inline constexpr uint8_t KB_LIGHT_ROW_WAVE = 12;
inline constexpr uint8_t KB_LIGHT_CENTRE_RIPPLE = 13;
inline constexpr uint8_t KB_LIGHT_PATH_TRACE = 14;
inline constexpr uint8_t KB_LIGHT_KEY_BREATHING = 15;
inline constexpr uint8_t KB_LIGHT_BOUNCING_RIPPLE = 16;
inline constexpr uint8_t KB_LIGHT_PROFILE_COLOUR = 17;
inline constexpr uint8_t KB_LIGHT_GRID_WAVE = 18;
inline constexpr uint8_t KB_LIGHT_HELPER_COLOUR = 19;
inline constexpr uint8_t KB_LIGHT_COLUMN_GRADIENT_WAVE = 20;
inline constexpr uint8_t KB_LIGHT_SNAKE = 21;
inline constexpr uint8_t KB_LIGHT_PHASE_FIELD = 22;
inline constexpr uint8_t KB_LIGHT_BLINK = 23;
inline constexpr uint8_t KB_LIGHT_FRAME_TABLE = 24;
inline constexpr uint8_t KB_LIGHT_REACTIVE_NEIGHBOURS = 25;
inline constexpr uint8_t KB_LIGHT_FOUR_COLOUR_BREATHING = 26;
inline constexpr uint8_t KB_LIGHT_FOUR_COLOUR_BLINK = 27;
inline constexpr uint8_t KB_LIGHT_MUSIC = 29;
inline constexpr uint8_t KB_LIGHT_SWEEP_WAVE = 30;
