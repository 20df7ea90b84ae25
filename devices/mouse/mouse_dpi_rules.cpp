/*
 * Converts between slider indices and DPI values with piecewise linear rules picked by sensor id,
 * and places the options of a few settings on a slider of 0-85. The conversions compute in long
 * long and narrow to int as the last step, so extreme device values or typed numbers saturate
 * instead of overflowing. DpiOfIndex and IndexOfDpi belong together, while the per-stage sliders
 * follow rules of their own, so an index of one kind must not be passed to the other. No state is
 * kept: the model lists and option scales are constant tables.
 */
#include "devices/mouse/mouse_dpi_rules.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <span>

#include "platform/ui/ui_string.h"

namespace {

// The 0x3311 and 0x3315 sensors: min + n x step up to index 199, then 100 DPI per index up to
// index 299, then 200 DPI per index.
constexpr int kFineLastIndex = 199;
constexpr int kMiddleLastIndex = 299;
constexpr int kMiddleDpiPerIndex = 100;
constexpr int kHighDpiPerIndex = 200;
// The DPI at the ends of the first two ranges for a minimum and a step of 50: 50 + 199 x 50 =
// 10000, and 100 indices of 100 DPI more give 20000. IndexOfDpi compares with these fixed values,
// while SteppedHighDpi derives its boundary from the scale.
constexpr int kFineLastDpi = 10000;
constexpr int kMiddleLastDpi = 20000;
// The 0x3325 sensor's stages: min + n x step up to index 48, then 200 DPI per index.
constexpr int kStageFineLastIndex = 48;
constexpr int kStageFineLastDpi = 5000;
constexpr int kStageHighDpiPerIndex = 200;

// Clamps before the cast, because narrowing a larger long long directly would not keep its value.
int ToIntRange(long long v) { return int(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

int RaisedToMin(long long dpi, int minDpi) { return ToIntRange(dpi <= minDpi ? minDpi : dpi); }

// Each range starts from the DPI where the one before it ended, so the curve has no jump. With
// minimum and step 50, index 250 gives 10000 + 51 x 100 = 15100, and index 310 gives 10000 + 100 x
// 100 + 11 x 200 = 22200.
long long SteppedHighDpi(const MouseDpiScale& s, long long n) {
    const long long fineEnd = s.minDpi + kFineLastIndex * static_cast<long long>(s.Step());
    if (n <= kFineLastIndex) return s.minDpi + n * s.Step();
    if (n <= kMiddleLastIndex) return fineEnd + (n - kFineLastIndex) * kMiddleDpiPerIndex;
    return fineEnd + (kMiddleLastIndex - kFineLastIndex) * kMiddleDpiPerIndex + (n - kMiddleLastIndex) * kHighDpiPerIndex;
}

template <size_t N>
bool In(const int (&models)[N], int model) {
    return std::find(std::begin(models), std::end(models), model) != std::end(models);
}

constexpr int FewOptionModels[] = {4, 6, 12, 18, 23, 24, 25, 26};
constexpr int LodScaleModels[] = {15, 16, 19, 20, 29, 30, 31, 32, 34, 35, 36, 37};
constexpr int kHighDpi3311Models[] = {12, 18};

// A slider of option indices: the distance between two options' positions, the position from
// which an option sits at the slider's end, and the last position of each option.
struct OptionScale {
    int stride;
    // Needed because stride times the last index is 84 in each scale, one short of the slider's
    // end at 85.
    int endFrom;
    // Ascending and ending with OPTION_SLIDER_MAX; the binary search in OptionIndexAt relies on
    // both.
    std::span<const int> lastPositions;
};

// The limits lie halfway between neighbouring options: with options at 0, 14 and 28, positions up
// to 7 belong to option 0 and 8 to 21 to option 1.
constexpr int kSevenLast[] = {7, 21, 35, 49, 63, 77, OPTION_SLIDER_MAX};
constexpr int kFourLast[] = {14, 42, 70, OPTION_SLIDER_MAX};
constexpr int kThreeLast[] = {21, 63, OPTION_SLIDER_MAX};
constexpr OptionScale kSevenOptions{14, 83, kSevenLast};
constexpr OptionScale kFourOptions{28, 81, kFourLast};
constexpr OptionScale kThreeOptions{42, 83, kThreeLast};

const OptionScale& ScaleOf(OptionSlider slider, int modelIndex) {
    const bool few = IsFewOptionModel(modelIndex);
    switch (slider) {
        case OptionSlider::PollingRate:
            return few ? kFourOptions : kSevenOptions;
        case OptionSlider::Stabilization:
            return few ? kThreeOptions : kSevenOptions;
        // Sleep has seven options on every model, so the model index plays no part.
        case OptionSlider::Sleep:
            break;
    }
    return kSevenOptions;
}

}  // namespace

int DpiOfIndex(const MouseDpiScale& s, int n) {
    long long dpi = 0;
    switch (s.sensorId) {
        case MOUSE_SENSOR_3311:
        case MOUSE_SENSOR_3315:
            dpi = SteppedHighDpi(s, n);
            break;
        case MOUSE_SENSOR_3809:
            dpi = s.minDpi + static_cast<long long>(n) * s.Step();
            break;
        case MOUSE_SENSOR_3395:
        case MOUSE_SENSOR_3950:
            // For these sensors the slider index is the DPI value itself; step is not used.
            dpi = n;
            break;
        default:
            dpi = static_cast<long long>(n) * s.Step();
            break;
    }
    // Low indices can share one value: under the default rule with step 50 and minimum 200,
    // indices 0 to 4 all give 200.
    return RaisedToMin(dpi, s.minDpi);
}

int RangeLabelDpi(const MouseDpiScale& s, int n) {
    if (s.sensorId == MOUSE_SENSOR_3809) return RaisedToMin(static_cast<long long>(n) * s.Step(), s.minDpi);
    return DpiOfIndex(s, n);
}

// Division drops the remainder, so a DPI between two indices goes to the lower one: with minimum
// and step 50, 10150 becomes 100 x 1 + 10000, index 200. A DPI below the minimum can give a
// negative index for the sensors that subtract it.
int IndexOfDpi(const MouseDpiScale& s, int d) {
    const long long dpi = d;
    switch (s.sensorId) {
        case MOUSE_SENSOR_3311:
        case MOUSE_SENSOR_3315:
            if (dpi <= kFineLastDpi) return ToIntRange((dpi - s.minDpi) / s.Step());
            if (dpi <= kMiddleLastDpi) return ToIntRange((dpi - kFineLastDpi) / kMiddleDpiPerIndex + kFineLastIndex);
            return ToIntRange((dpi - kMiddleLastDpi) / kHighDpiPerIndex + kMiddleLastIndex);
        case MOUSE_SENSOR_3395:
        case MOUSE_SENSOR_3950:
            return d;
        case MOUSE_SENSOR_3809:
            return ToIntRange((dpi - s.minDpi) / s.Step());
        default:
            return ToIntRange(dpi / s.Step());
    }
}

int CapDpi(const MouseDpiScale& s, int d) {
    int cap = INT_MAX;
    switch (s.sensorId) {
        case MOUSE_SENSOR_3311:
            cap = IsHighDpi3311Model(s.modelIndex) ? 26000 : 12000;
            break;
        case MOUSE_SENSOR_3315:
            cap = 32000;
            break;
        case MOUSE_SENSOR_3395:
            cap = 40000;
            break;
        case MOUSE_SENSOR_3950:
            cap = 42000;
            break;
        case MOUSE_SENSOR_3809:
            cap = 6000;
            break;
        case MOUSE_SENSOR_3955:
            cap = 65000;
            break;
        // INT_MAX stays as the cap, so the value passes through unchanged.
        default:
            break;
    }
    return std::min(d, cap);
}

int StageDpiOfIndex(const MouseDpiScale& s, int n) {
    // Stops counting fine steps at index 48; the 0x3325 branch adds the rest at 200 DPI each. With
    // minimum 200 and step 100, index 60 gives 5000 + 12 x 200 = 7400.
    const long long fine = s.minDpi + static_cast<long long>(std::min(n, kStageFineLastIndex)) * s.Step();
    if (s.sensorId == MOUSE_SENSOR_3325 && n > kStageFineLastIndex) {
        return ToIntRange(fine + static_cast<long long>(n - kStageFineLastIndex) * kStageHighDpiPerIndex);
    }
    return ToIntRange(s.minDpi + static_cast<long long>(n) * s.Step());
}

int StageIndexOfDpi(const MouseDpiScale& s, int d) {
    if (s.sensorId == MOUSE_SENSOR_3325 && d > kStageFineLastDpi) {
        return ToIntRange((static_cast<long long>(d) - s.minDpi - kStageFineLastDpi) / kStageHighDpiPerIndex +
                          kStageFineLastIndex);
    }
    return ToIntRange((static_cast<long long>(d) - s.minDpi) / s.Step());
}

int TypedDpi(std::wstring_view text, int minDpi) { return std::max(tolv::ui::ToInt(text), minDpi); }

bool IsFewOptionModel(int modelIndex) { return In(FewOptionModels, modelIndex); }
bool IsLodScaleModel(int modelIndex) { return In(LodScaleModels, modelIndex); }
bool IsHighDpi3311Model(int modelIndex) { return In(kHighDpi3311Models, modelIndex); }

int OptionSliderPosition(OptionSlider slider, int modelIndex, int k) {
    const OptionScale& scale = ScaleOf(slider, modelIndex);
    const long long position = static_cast<long long>(k) * scale.stride;
    // With seven options, index 6 gives 84, which reaches endFrom 83 and snaps to 85.
    return position >= scale.endFrom ? OPTION_SLIDER_MAX : ToIntRange(position);
}

int OptionIndexAt(OptionSlider slider, int modelIndex, int p) {
    if (p > OPTION_SLIDER_MAX) return p;
    const auto last = ScaleOf(slider, modelIndex).lastPositions;
    // Finds the first limit not below p. Since p is at most 85 here and the last limit is 85, a
    // limit is always found; a negative p gives option 0.
    return int(std::lower_bound(last.begin(), last.end(), p) - last.begin());
}

std::wstring LodCountText(int modelIndex, int v) {
    if (IsLodScaleModel(modelIndex)) {
        // v x 0.1 + 0.7 in tenths, so no rounding of a binary fraction shows.
        const long long tenths = static_cast<long long>(v) + 7;
        // For v = 3 the tenths are 10, which prints as "1.0".
        return std::to_wstring(tenths / 10) + L"." + std::to_wstring(tenths % 10);
    }
    switch (v) {
        case 0:
            return L"0.7";
        case 1:
            return L"1.0";
        case 2:
            return L"2.0";
        default:
            // Other values have no label on these models.
            return L"";
    }
}
