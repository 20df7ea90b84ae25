#pragma once
// The limits of the macro editor: how many macros a model keeps, how many rows a recording
// may give, and how many events fit into a device's macro memory.
#include <cstddef>

inline constexpr int MAX_MACROS = 50;
inline constexpr int MAX_RECORDED_ROWS = 4000;
inline constexpr int MACRO_EVENT_LIMIT = 252;
inline constexpr int MACRO_EVENT_LIMIT_SMALL = 62;
