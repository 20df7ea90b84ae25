#pragma once
// Where the LEDs of a mouse sit, for the mouse's own light effects: up to 16 LEDs (0-15) in
// two columns of seven along the sides, one at the top and the logo. A cell without an LED
// holds MOUSE_NO_LED.
#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr uint8_t MOUSE_NO_LED = 0xFF;
inline constexpr size_t MOUSE_TABLE_LEDS = 16;
inline constexpr size_t MOUSE_LED_ROWS = 7;
inline constexpr size_t MOUSE_LED_COLUMNS = 3;
using MouseLedRows = std::array<std::array<uint8_t, MOUSE_LED_COLUMNS>, MOUSE_LED_ROWS>;

// Rows from the front of the mouse to its back, for the wave and the chase.
extern const MouseLedRows MouseLedRowMap;
// Rows from the back to the front, for the ripple and the rows music effect; bit c of a ripple
// plane's row byte stands for column c.
extern const MouseLedRows MouseRippleGrid;
// Every LED once, in the order the ripple music effect visits them.
extern const std::array<uint8_t, MOUSE_TABLE_LEDS> MouseLedOrder;
// The two level bars of the bars music effect, each from its bottom position up.
inline constexpr size_t MOUSE_BAR_COUNT = 2;
inline constexpr size_t MOUSE_BAR_LENGTH = 8;
extern const std::array<std::array<uint8_t, MOUSE_BAR_LENGTH>, MOUSE_BAR_COUNT> MouseBarTable;
// The grid of the grid music effect, row 0 lit first.
inline constexpr size_t MOUSE_GRID_SIZE = 5;
extern const std::array<std::array<uint8_t, MOUSE_GRID_SIZE>, MOUSE_GRID_SIZE> MouseGridTable;

// The value when it names an LED of MouseLedOrder, else MOUSE_TABLE_LEDS (no LED).
uint8_t LookupLed(int value);
