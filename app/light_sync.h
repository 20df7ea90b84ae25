#pragma once
// The shared light effect: one effect computed on the computer and put into the LEDs of every
// device page whose light-sync flag is set, while those pages' own light threads rest. The
// lighting panel publishes the effect (LightSyncParams); the light-sync thread counts ticks and
// steps it. The step state lives as long as the process; a new effect does not reset it.
#include <atomic>
#include <cstdint>
#include <span>

class CQuandrelUSBDevice;
struct WorkerContext;

// Shared effect types, as the light panel maps each kind's light modes onto them.
using LightSyncEffectType = uint8_t;
inline constexpr LightSyncEffectType LIGHT_SYNC_BREATHING = 0;
inline constexpr LightSyncEffectType LIGHT_SYNC_STATIC = 1;
inline constexpr LightSyncEffectType LIGHT_SYNC_BLINK = 2;
inline constexpr LightSyncEffectType LIGHT_SYNC_COLOR_WHEEL = 3;
inline constexpr LightSyncEffectType LIGHT_SYNC_OFF = 4;
inline constexpr LightSyncEffectType LIGHT_SYNC_EFFECT_COUNT = 5;

// Written by the UI thread, read by the light-sync thread: each value one byte.
struct LightSyncParams {
    std::atomic<LightSyncEffectType> EffectType{0};
    std::atomic<uint8_t> Brightness{0};
    std::atomic<uint8_t> Speed{0};
    std::atomic<uint8_t> Direction{0};
    std::atomic<uint8_t> MultiColor{0};
    std::atomic<uint8_t> Red{0};
    std::atomic<uint8_t> Green{0};
    std::atomic<uint8_t> Blue{0};
};
LightSyncParams& GetLightSyncParams();

// The step state of the shared effect (process-wide, all 0 at start).
struct LightSyncStepState {
    uint8_t BreathPhase = 0;
    uint8_t BreathColor = 0;
    bool BlinkOn = false;
    uint8_t BlinkColor = 0;
    uint32_t LastBlinkToggle = 0;
    uint8_t WheelPosition = 0;
};
LightSyncStepState& GetLightSyncStepState();
// Back to the state of a fresh process (tests).
void ResetLightSyncState();

// The page lists the shared effect walks, in the main window's creation order.
struct LightSyncPages {
    std::span<CQuandrelUSBDevice* const> Mice;
    std::span<CQuandrelUSBDevice* const> Keyboards;
    std::span<CQuandrelUSBDevice* const> Pads;
    std::span<CQuandrelUSBDevice* const> Headsets;
};

// Whether some page takes part: its command channel open and its light-sync flag set.
bool AnyPageTakesPart(const LightSyncPages& pages);

// Every LED of every page whose light-sync flag is set gets {red, green, blue, brightness}:
// mice, then pads, then headsets, then keyboards. The channel is not looked at: a closed page
// still holds the colours in memory.
void SetSyncColorAll(const LightSyncPages& pages, uint8_t red, uint8_t green, uint8_t blue, uint8_t brightness);

// The five steps, one per effect type, on the published parameters. A speed or brightness
// index beyond the tables counts as the last one.
void StepSyncBreathing(const LightSyncPages& pages);
void StepSyncStatic(const LightSyncPages& pages);
void StepSyncBlink(const LightSyncPages& pages);
void ColorWheelStep(const LightSyncPages& pages);
void StepSyncOff(const LightSyncPages& pages);
// The step of the effect type; nothing for a type above 4.
void RunLightSyncStep(LightSyncEffectType effectType, const LightSyncPages& pages);

// Ticks between two steps for a speed index (a larger index is faster; beyond 4 as 4).
uint8_t LightSyncSpeedTicks(uint8_t speed);

// The counting of the light-sync thread: a tick counts when the tick count has moved more than
// 1 ms past the last counted one; the effect steps when the count reaches its speed's ticks.
class LightSyncCounter {
public:
    explicit LightSyncCounter(uint32_t startTick) : lastTick_(startTick) {}
    // One pass with some page taking part: true when it ran a step.
    bool Pass(const LightSyncPages& pages);
    uint32_t Count() const { return counter_; }

private:
    uint32_t counter_ = 0;
    uint32_t lastTick_;
};

// While no page takes part the thread looks once a second, waiting on its stop event.
inline constexpr uint32_t LIGHT_SYNC_IDLE_MS = 1000;
// The thread of worker slot 8: the main window's page lists, stepped until its stop event.
void LightSyncThread(const WorkerContext& context);
