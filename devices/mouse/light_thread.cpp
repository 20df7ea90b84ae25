#include "devices/mouse/light_thread.h"

namespace {

// The tick count has to move on by more than this before it counts.
constexpr uint32_t kTickGranularityMs = 1;

}  // namespace

const LightModeRow& LightModeMap::RowFor(uint8_t mode) const {
    for (const LightModeRow& row : rows)
        if (row.mode == mode) return row;
    return otherModes;
}

void LightTickCounter::Pass(uint32_t now) {
    if (counting_ == LightCounting::Passes) {
        ++count_;
        return;
    }
    // Unsigned difference: the tick count wraps after 49 days.
    if (now - lastTick_ > kTickGranularityMs) {
        lastTick_ = now;
        ++count_;
    }
}

bool LightTickCounter::StepDue(const LightModeMap& map, const LightModeRow& row, uint8_t speed) {
    uint32_t threshold = 0;
    switch (row.cadence) {
        case LightCadence::EveryPass:
            return true;
        case LightCadence::EveryTicks:
            threshold = row.value;
            break;
        case LightCadence::SpeedRow:
            // Rows and speed levels from files and devices are brought into the table.
            threshold = SpeedThreshold(*map.speeds, row.value, speed);
            break;
    }
    if (count_ < threshold) return false;
    count_ = 0;
    return true;
}
