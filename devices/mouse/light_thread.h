#pragma once
// What a device page's light thread does on each pass, shared by every device kind: the kind's
// mode map says which step operation a light mode runs and how often (a speed-table row at the
// current speed level, a fixed number of ticks, or every pass), and a counter paces the steps.
// Each kind supplies one map; the thread procedure itself is the base page's.
#include <cstdint>
#include <span>
#include <type_traits>

#include "devices/mouse/light_tables.h"

class CQuandrelUSBDevice;

// One step operation of a device page; the light thread runs it under the page's LedLock.
using LightStepFn = void (*)(CQuandrelUSBDevice&);

// A map row's step: the page's operation Step (of Kind or of a class it derives from), virtual
// ones dispatched as usual. Kind is the class whose map names it; a page of another class
// (a test's or a benchmark's running the map) computes nothing in that row.
template <class Kind, auto Step>
void RunLightStep(CQuandrelUSBDevice& page) {
    if constexpr (std::is_same_v<Kind, CQuandrelUSBDevice>) {
        (page.*Step)();
    } else if (auto* kind = dynamic_cast<Kind*>(&page)) {
        (kind->*Step)();
    }
}

enum class LightCadence : uint8_t {
    SpeedRow,    // when the counter reaches the speed table's value at the row and the speed level
    EveryTicks,  // when the counter reaches a fixed number
    EveryPass,   // on every pass, the counter left alone
};

struct LightModeRow {
    uint8_t mode;
    LightStepFn step;  // null: the mode computes nothing and the LEDs keep their words
    LightCadence cadence;
    uint8_t value;  // the speed-table row, or the number of counts
};

enum class LightCounting : uint8_t {
    Ticks,   // one count whenever the tick count has moved on by more than 1 ms
    Passes,  // one count per pass
};

struct LightModeMap {
    const LightSpeedTable* speeds;
    LightCounting counting;
    std::span<const LightModeRow> rows;
    LightModeRow otherModes;  // for every mode without a row of its own
    bool composeLayers;       // the custom layers drawn over the frame after every pass
    // The debug line the thread writes when it ends.
    const wchar_t* exitTrace = L"MS灯光线程设定退出";

    const LightModeRow& RowFor(uint8_t mode) const;
};

// The light mode and speed level the thread dispatches on (the kinds keep them in different
// records).
struct LightSelection {
    uint8_t mode;
    uint8_t speed;
};

// The count between two steps. By ticks it remembers the tick count of the last count, at
// first the time the thread began.
class LightTickCounter {
public:
    LightTickCounter(LightCounting counting, uint32_t now) : counting_(counting), lastTick_(now) {}

    void Pass(uint32_t now);
    // Whether the row's step is due at this speed level; a due step restarts the count.
    bool StepDue(const LightModeMap& map, const LightModeRow& row, uint8_t speed);
    uint32_t Count() const { return count_; }

private:
    LightCounting counting_;
    uint32_t lastTick_;
    uint32_t count_ = 0;
};

// What one pass of a light thread did.
enum class LightPass : uint8_t {
    ChannelClosed,  // nothing; the thread pauses before the next pass
    Paused,         // the light-pause flag is set: nothing
    Counted,        // counted, no step due
    Stepped,        // a step was due and ran (or the mode computes nothing)
};
