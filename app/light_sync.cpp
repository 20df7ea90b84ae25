/*
 * Turns the published light parameters into LED colours on the pages that take part.
 * LightSyncThread wakes about every millisecond, LightSyncCounter slows that down to the chosen
 * speed, and RunLightSyncStep picks the step for the effect type. A step moves its part of g_steps
 * forward where the effect changes over time, then hands one colour to SetSyncColorAll for all
 * LEDs alike.
 */
#include "app/light_sync.h"

#include "app/main_window.h"
#include "app/ring_step.h"
#include "core/quandrel_usb_device.h"
#include "devices/mouse/light_engine.h"
#include "devices/mouse/light_tables.h"
#include "platform/base/clock.h"
#include "platform/base/debug_out.h"
#include "platform/base/event.h"

namespace {

// The values are atomic one by one, not as a group: a step that runs during an update can combine
// a new red with an old green until the next step.
LightSyncParams g_params;
// Plain data without a lock, so the steps must not run on two threads at once.
LightSyncStepState g_steps;

// Every effect type counts the same ticks per speed index: the standard row of the tables.
constexpr size_t kSyncSpeedRow = 0;
// The blink toggles after this many milliseconds per counted tick of its speed.
constexpr uint32_t kBlinkMsPerTick = BLINK_MS_PER_TICK;
// How far the blink moves along the wheel at each toggle, and the breathing colour at each
// breath.
constexpr uint8_t kBlinkColorStep = 14;
constexpr uint8_t kBreathColorStep = 16;

uint8_t Brightness() { return BrightnessOf(g_params.Brightness.load()); }

void SetOwnOrWheelColor(const LightSyncPages& pages, uint8_t wheelIndex, uint8_t brightness) {
    // MultiColor chooses between the moving wheel colour and the fixed published one; the
    // brightness applies to both.
    if (g_params.MultiColor.load() != 0) {
        const RgbColor c = WheelColor(wheelIndex);
        SetSyncColorAll(pages, c.red, c.green, c.blue, brightness);
    } else {
        SetSyncColorAll(pages, g_params.Red.load(), g_params.Green.load(), g_params.Blue.load(), brightness);
    }
}

}  // namespace

LightSyncParams& GetLightSyncParams() { return g_params; }
LightSyncStepState& GetLightSyncStepState() { return g_steps; }

void ResetLightSyncState() {
    g_steps = LightSyncStepState{};
    for (std::atomic<uint8_t>* v : {&g_params.EffectType, &g_params.Brightness, &g_params.Speed, &g_params.Direction,
                                    &g_params.MultiColor, &g_params.Red, &g_params.Green, &g_params.Blue}) {
        v->store(0);
    }
}

bool AnyPageTakesPart(const LightSyncPages& pages) {
    for (auto list : {pages.Mice, pages.Keyboards, pages.Pads, pages.Headsets}) {
        for (CQuandrelUSBDevice* page : list) {
            if (page && page->GetCommandChannel().IsOpened() && page->IsLightSyncEnabled()) return true;
        }
    }
    return false;
}

void SetSyncColorAll(const LightSyncPages& pages, uint8_t red, uint8_t green, uint8_t blue, uint8_t brightness) {
    const uint32_t word = MakeLedWord(red, green, blue, brightness);
    for (auto list : {pages.Mice, pages.Pads, pages.Headsets, pages.Keyboards}) {
        for (CQuandrelUSBDevice* page : list) {
            if (!page || !page->IsLightSyncEnabled()) continue;
            for (int led = 0; led < page->GetLedCount(); ++led) page->SetLedColor(led, word);
        }
    }
}

void StepSyncBreathing(const LightSyncPages& pages) {
    const uint8_t forward = g_params.Direction.load() != 0 ? 1 : 0;
    g_steps.BreathPhase = RingStep(forward, BREATHING_CURVE_SIZE, g_steps.BreathPhase, 1);
    // The wheel colour moves on only in phases 0 and 1 and then holds for the rest of the curve.
    if (g_params.MultiColor.load() != 0 && g_steps.BreathPhase < 2) {
        g_steps.BreathColor = RingStep(1, COLOR_WHEEL_SIZE, g_steps.BreathColor, kBreathColorStep);
    }
    // The curve value scales the brightness in 256ths: 200 at a curve value of 128 gives 100. The
    // product is formed as an integer wider than a byte, so it is not cut off before the division.
    const uint8_t brightness = static_cast<uint8_t>(Brightness() * BreathingCurve[g_steps.BreathPhase] / 256);
    SetOwnOrWheelColor(pages, g_steps.BreathColor, brightness);
}

void StepSyncStatic(const LightSyncPages& pages) {
    SetSyncColorAll(pages, g_params.Red.load(), g_params.Green.load(), g_params.Blue.load(), Brightness());
}

void StepSyncBlink(const LightSyncPages& pages) {
    const uint32_t now = tolv::GetTickCount();
    const uint32_t period = uint32_t(LightSyncSpeedTicks(g_params.Speed.load())) * kBlinkMsPerTick;
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it gives
    // 32. The test runs only when a step runs, so a toggle can come somewhat later than its
    // period.
    if (now - g_steps.LastBlinkToggle >= period) {
        g_steps.BlinkOn = !g_steps.BlinkOn;
        g_steps.LastBlinkToggle = now;
        // The colour moves at dark toggles too, so two lit phases are normally 28 positions apart.
        // The sum is wider than a byte so that the end of the wheel is noticed; beyond it the
        // colour restarts at 0 without carrying the rest over.
        const unsigned next = g_steps.BlinkColor + kBlinkColorStep;
        g_steps.BlinkColor = next >= COLOR_WHEEL_SIZE ? 0 : static_cast<uint8_t>(next);
    }
    if (g_steps.BlinkOn) {
        SetOwnOrWheelColor(pages, g_steps.BlinkColor, Brightness());
    } else {
        SetSyncColorAll(pages, 0, 0, 0, 0);
    }
}

void ColorWheelStep(const LightSyncPages& pages) {
    g_steps.WheelPosition = RingStep(1, COLOR_WHEEL_SIZE, g_steps.WheelPosition, 1);
    const RgbColor c = WheelColor(g_steps.WheelPosition);
    SetSyncColorAll(pages, c.red, c.green, c.blue, Brightness());
}

void StepSyncOff(const LightSyncPages& pages) { SetSyncColorAll(pages, 0, 0, 0, 0); }

void RunLightSyncStep(LightSyncEffectType effectType, const LightSyncPages& pages) {
    using Step = void (*)(const LightSyncPages&);
    // Indexed by effect type, so the order must match the LIGHT_SYNC_ constants 0 to 4.
    static constexpr Step kSteps[LIGHT_SYNC_EFFECT_COUNT] = {&StepSyncBreathing, &StepSyncStatic, &StepSyncBlink,
                                                             &ColorWheelStep, &StepSyncOff};
    if (effectType < LIGHT_SYNC_EFFECT_COUNT) kSteps[effectType](pages);
}

uint8_t LightSyncSpeedTicks(uint8_t speed) { return SpeedThreshold(PadSpeedTable, kSyncSpeedRow, speed); }

bool LightSyncCounter::Pass(const LightSyncPages& pages) {
    const uint32_t now = tolv::GetTickCount();
    // From a last tick of 100, tick 101 does not count and 102 does. A long pause also counts as a
    // single tick, so no burst of steps follows it.
    if (now - lastTick_ > 1) {
        lastTick_ = now;
        ++counter_;
    }
    // The speed is read at each pass, so a faster setting takes effect in the middle of a count.
    if (counter_ < LightSyncSpeedTicks(g_params.Speed.load())) return false;
    counter_ = 0;
    RunLightSyncStep(g_params.EffectType.load(), pages);
    return true;
}

void LightSyncThread(const WorkerContext& context) {
    // The stop event is not reset here: a stop signalled before the thread first ran still
    // counts.
    LightSyncCounter counter(tolv::GetTickCount());
    for (;;) {
        // This wait both paces the loop and notices a stop.
        if (context.StopEvent->Wait(1) == tolv::WaitResult::Signalled) break;
        bool idle = false;
        context.MainWnd->VisitLightSyncPages([&](const LightSyncPages& pages) {
            // The callback only notes that nothing takes part; the long wait happens after the
            // visit has returned.
            idle = !AnyPageTakesPart(pages);
            if (!idle) counter.Pass(pages);
        });
        // Idle: once a second, and a stop is seen at once.
        if (idle && context.StopEvent->Wait(LIGHT_SYNC_IDLE_MS) == tolv::WaitResult::Signalled) break;
    }
    tolv::OutputDebugText(L"同步灯光线程设定退出");
}
