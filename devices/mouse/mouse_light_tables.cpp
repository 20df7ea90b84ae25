/*
 * Constant seating tables that the mouse's light effects walk cell by cell, and a lookup that
 * tells LED numbers from filler cells.
 */
#include "devices/mouse/mouse_light_tables.h"

#include <algorithm>

namespace {
constexpr uint8_t N = MOUSE_NO_LED;
}  // namespace

constinit const MouseLedRows MouseLedRowMap = {{
    {0, 15, 13},
    {1, N, 12},
    {2, N, 11},
    {3, N, 10},
    {4, N, 9},
    {5, N, 8},
    {6, 14, 7},
}};

// Holds the rows of MouseLedRowMap in reverse, with the two sides in neighbouring columns so that
// a one-bit shift crosses the mouse.
constinit const MouseLedRows MouseRippleGrid = {{
    {6, 7, 14},
    {5, 8, N},
    {4, 9, N},
    {3, 10, N},
    {2, 11, N},
    {1, 12, N},
    {0, 13, 15},
}};

constinit const std::array<uint8_t, MOUSE_TABLE_LEDS> MouseLedOrder = {0, 1, 2, 3, 4, 5, 6, 14,
                                                                      7, 8, 9, 10, 11, 12, 13, 15};

constinit const std::array<std::array<uint8_t, MOUSE_BAR_LENGTH>, MOUSE_BAR_COUNT> MouseBarTable = {{
    {6, 5, 4, 3, 2, 1, 0, 15},
    {13, 12, 11, 10, 9, 8, 7, 14},
}};

constinit const std::array<std::array<uint8_t, MOUSE_GRID_SIZE>, MOUSE_GRID_SIZE> MouseGridTable = {{
    {14, 15, N, N, N},
    {3, 10, N, N, N},
    {2, 11, 4, 9, N},
    {1, 12, 5, 8, N},
    {0, 13, 6, 7, N},
}};

uint8_t LookupLed(int value) {
    // Compared as int, before narrowing: 256 is not taken for LED 0, and MOUSE_NO_LED finds no
    // match.
    const bool known = std::find(MouseLedOrder.begin(), MouseLedOrder.end(), value) != MouseLedOrder.end();
    return known ? uint8_t(value) : uint8_t(MOUSE_TABLE_LEDS);
}
