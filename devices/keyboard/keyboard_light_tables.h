#pragma once
// The constant tables of the keyboard's light effects: where each key position sits on the
// keyboard (a grid of columns and rows, a serpentine walk over the main keys) and the paths,
// seeds and frames the effects follow. Key positions 0-169 are the page's; GRID_CELL_NONE
// marks an empty cell.
#include <array>
#include <cstddef>
#include <cstdint>

#include "devices/keyboard/keyboard_key_tables.h"

// An empty cell of the tables (and no position). The per-key effects draw the positions below
// KEYBOARD_KEY_POSITIONS, and only those are streamed to the keyboard.
inline constexpr uint8_t GRID_CELL_NONE = 170;

inline constexpr size_t KEYBOARD_GRID_COLUMNS = 23;
inline constexpr size_t KEYBOARD_GRID_ROWS = 6;
// Column-major: KeyboardLedMatrix[column][row], column 0 at the left, row 0 at the top.
using KeyboardGrid = std::array<std::array<uint8_t, KEYBOARD_GRID_ROWS>, KEYBOARD_GRID_COLUMNS>;
extern const KeyboardGrid KeyboardLedMatrix;

// The walk over the main keys: 107 positions, then GRID_CELL_NONE.
inline constexpr size_t KEYBOARD_LED_ORDER_SIZE = 126;
extern const std::array<uint8_t, KEYBOARD_LED_ORDER_SIZE> KeyboardLedOrder;

// Brightness over a phase 0-191: a quick rise, a long fall, and dark from entry 88 on.
inline constexpr size_t PHASE_CURVE_SIZE = 192;
extern const std::array<uint8_t, PHASE_CURVE_SIZE> PhaseCurve;

// Start phase of the key breathing per grid cell, [column][row].
extern const std::array<std::array<uint8_t, KEYBOARD_GRID_ROWS>, KEYBOARD_GRID_COLUMNS> KeyBreathingStart;

// The phase field's cells: seven per column.
inline constexpr size_t PHASE_FIELD_CELLS = 7;
extern const std::array<std::array<uint8_t, PHASE_FIELD_CELLS>, KEYBOARD_GRID_COLUMNS> PhaseFieldGeometry;

// Indices into KeyboardLedOrder from which the starlight picks its stars.
inline constexpr size_t STARLIGHT_PICKS = 104;
extern const std::array<uint8_t, STARLIGHT_PICKS> StarlightPicks;

inline constexpr size_t SNAKE_PATH_SIZE = 170;
extern const std::array<uint8_t, SNAKE_PATH_SIZE> SnakePath;

// Rows of up to 12 positions; the rest of a row is GRID_CELL_NONE.
inline constexpr size_t TABLE_ROW_CELLS = 12;
using KeyPositionRow = std::array<uint8_t, TABLE_ROW_CELLS>;
inline constexpr size_t GRID_WAVE_ROWS = 12;
extern const std::array<KeyPositionRow, GRID_WAVE_ROWS> GridWaveTable;
inline constexpr size_t FRAME_TABLE_FRAMES = 52;
extern const std::array<KeyPositionRow, FRAME_TABLE_FRAMES> FrameTable;
inline constexpr size_t PATH_TRACE_ROWS = 20;
extern const std::array<KeyPositionRow, PATH_TRACE_ROWS> PathTraceTable;
inline constexpr size_t PATH_TRACE_PAIRS = 16;
extern const std::array<std::array<uint8_t, 2>, PATH_TRACE_PAIRS> PathTracePairs;
