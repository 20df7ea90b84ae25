#pragma once
// How the mouse's settings page turns slider positions into DPI values and back, by the
// mouse's sensor, and maps the option indices of its drop-down settings to slider positions.
// Pure functions of the device's information block values; the page (quandrel_mouse_device.h)
// applies them to its controls.
#include <cstdint>
#include <string>
#include <string_view>

// Sensors whose rules differ from the default (the part number as a hexadecimal number).
inline constexpr uint16_t MOUSE_SENSOR_3311 = 0x3311;
inline constexpr uint16_t MOUSE_SENSOR_3315 = 0x3315;
inline constexpr uint16_t MOUSE_SENSOR_3325 = 0x3325;
inline constexpr uint16_t MOUSE_SENSOR_3395 = 0x3395;
inline constexpr uint16_t MOUSE_SENSOR_3809 = 0x3809;
inline constexpr uint16_t MOUSE_SENSOR_3950 = 0x3950;
inline constexpr uint16_t MOUSE_SENSOR_3955 = 0x3955;

// The DPI scale of one mouse: the sensor id, DPI step and minimum DPI of its information
// block, and the page's model index (two models reach further on one sensor).
struct MouseDpiScale {
    uint16_t sensorId = 0;
    int step = 0;
    int minDpi = 0;
    int modelIndex = -1;

    // The step the rules divide and multiply by: a device that reports a step of 0 is taken
    // to step by 1, so no rule divides by zero and the two directions stay inverse.
    int Step() const { return step > 0 ? step : 1; }
};

// The sensor rule: the DPI of slider index n, raised to the minimum DPI when not above it.
int DpiOfIndex(const MouseDpiScale& scale, int n);
// The range labels' rule: the sensor rule, except that the 0x3809 sensor gives n x step.
int RangeLabelDpi(const MouseDpiScale& scale, int n);
// The sensor rule backwards: the slider index of d DPI, uncapped.
int IndexOfDpi(const MouseDpiScale& scale, int d);
// The highest DPI the single DPI value edits take for the sensor (d itself when it has none).
int CapDpi(const MouseDpiScale& scale, int d);
// The stage rule of the per-stage sliders and edits, both ways.
int StageDpiOfIndex(const MouseDpiScale& scale, int n);
int StageIndexOfDpi(const MouseDpiScale& scale, int d);

// A number typed into an edit: its leading decimal number (saturated, never overflowing), 0
// for an empty or non-numeric text, raised to the minimum DPI when below it.
int TypedDpi(std::wstring_view text, int minDpi);

// Drop-down settings shown on a slider of 0-85.
inline constexpr int OPTION_SLIDER_MAX = 85;
enum class OptionSlider {
    PollingRate,    // "rate_value_slider"
    Stabilization,  // "stabilization_value_slider"
    Sleep,          // "sleep_value_slider"
};
// Models whose polling-rate slider has 4 positions and stabilisation slider 3.
bool IsFewOptionModel(int modelIndex);
// Models whose lift-off distance shows on a 0.1-step scale.
bool IsLodScaleModel(int modelIndex);
// Models whose 0x3311 sensor reaches 26000 DPI.
bool IsHighDpi3311Model(int modelIndex);
// The slider position of option index k, and the option index of position p (a position
// above the slider's range comes back unchanged).
int OptionSliderPosition(OptionSlider slider, int modelIndex, int k);
int OptionIndexAt(OptionSlider slider, int modelIndex, int p);

// The lift-off label of value v (already inside the slider's range).
std::wstring LodCountText(int modelIndex, int v);
