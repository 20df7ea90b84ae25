#pragma once
// One step on a ring of bound positions, in byte arithmetic: forward wraps to 0 at the bound,
// backward (wrapping below 0) lands on bound - step.
#include <cstdint>

inline constexpr uint8_t RingStep(uint8_t forward, uint8_t bound, uint8_t value, uint8_t step) {
    if (forward != 0) {
        const uint8_t v = static_cast<uint8_t>(value + step);
        return v < bound ? v : 0;
    }
    const uint8_t v = static_cast<uint8_t>(value - step);
    return v < bound ? v : static_cast<uint8_t>(bound - step);
}
