#pragma once
// The profile sections that only one device kind has.
#include <cstdint>
#include <string>
#include <vector>

#include "core/profile_data.h"

// Plain 16-bit and 32-bit fields: the natural layout is the packed one.
// Passed by value as 16-bit values, two to a 32-bit word.
struct MouseSystemStages {
    uint16_t DoubleClickTime;
    uint16_t MouseSpeed;
    uint16_t Sleep;
    uint16_t Lod;
    uint16_t Stabilization;
    uint16_t ReportStageActive;  // polling-rate stage, stored under "ReportStages"
    uint16_t LinearCalibration;
    uint16_t RippleControl;
    uint16_t MobileSynchronization;
    uint16_t QuicklySwitchDpi;
    uint16_t FpsSwitch;
    uint16_t MouseQuay;
    uint16_t XYOpen;
};
static_assert(sizeof(MouseSystemStages) == 26);

struct KeyboardSystemStages {
    uint16_t Repeat;
    uint16_t RepeatDelay;
    uint16_t Key6Flag;
    uint16_t PollingRate;
    uint16_t WFlag;
    uint16_t WinFlag;
    uint16_t KeyModeSwitsh;
    uint16_t RemoteHorizontalPositioning;
    uint16_t RemoteVerticalPositioning;
    uint16_t RemoteUpwardDisplacement;
    uint16_t RemoteDownwardDisplacement;
};
static_assert(sizeof(KeyboardSystemStages) == 22);

struct LedColor {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t alpha;  // the key's brightness
};
static_assert(sizeof(LedColor) == 4);

struct HeadsetSystemSetStages {
    int32_t MagicEnable;
    int32_t MagicType;
    int32_t EqType;
    int32_t CustomEqSeletIndex;  // -1: none
    int32_t MicInSelect;
    int32_t MicInValue;
    int32_t MicMoniterSelect;
    int32_t MicMoniterValue;
};
static_assert(sizeof(HeadsetSystemSetStages) == 32);

inline constexpr int EQ_BAND_COUNT = 10;
inline constexpr int EQ_TYPE_CUSTOM = 13;

class CMouseProfiledata : public CBasicProfiledata {
public:
    // Merges the file's stages into the list held: element i replaces entry i, extra
    // elements are appended, entries beyond the file's stay.
    std::vector<DpiStage> ReadDpiStages();
    void WriteDpiStages(const std::vector<DpiStage>& stages);
    int GetActiveDpiStage() const { return activeDpiStage_; }
    void SetActiveDpiStage(int stage);
    MouseSystemStages ReadSystemStages();
    void WriteSystemStages(const MouseSystemStages& stages);

private:
    std::vector<DpiStage> dpiStages_;
    int activeDpiStage_ = 0;
    MouseSystemStages systemStages_{};
};

class CKeyboardProfiledata : public CBasicProfiledata {
public:
    KeyboardSystemStages ReadSystemStages();
    void WriteSystemStages(const KeyboardSystemStages& stages);
    // count colours of a custom group; missing ones are written into the document as zero.
    std::vector<LedColor> ReadKeyColors(int group, int count);
    void WriteKeyColors(const std::vector<LedColor>& colors, int group);
    int ReadCustomLightGroup();
    void WriteCustomLightGroup(int group);

private:
    KeyboardSystemStages systemStages_{};
    std::vector<LedColor> keyColors_;
    int customLightGroup_ = 0;
};

class CHs6533Profiledata : public CBasicProfiledata {
public:
    HeadsetSystemSetStages ReadSystemSetStages();
    void WriteSystemSetStages(const HeadsetSystemSetStages& stages);
    // The same from the eight values in record order.
    void WriteSystemSetStages(int32_t magicEnable, int32_t magicType, int32_t eqType, int32_t customEqSeletIndex,
                              int32_t micInSelect, int32_t micInValue, int32_t micMoniterSelect, int32_t micMoniterValue) {
        WriteSystemSetStages(HeadsetSystemSetStages{magicEnable, magicType, eqType, customEqSeletIndex, micInSelect,
                                                    micInValue, micMoniterSelect, micMoniterValue});
    }
    // The ten band values of a built-in preset; empty for the custom preset.
    std::vector<int32_t> ReadEqValues(int eqType);
    void WriteEqValues(int eqType, const std::vector<int32_t>& values);
    std::vector<std::wstring> ReadCustomEqNames();
    void WriteCustomEqNames(const std::vector<std::wstring>& names);
    std::vector<int32_t> ReadCustomEqValues(int index);
    void WriteCustomEqValues(int index, const std::vector<int32_t>& values);
    // Removes custom preset index, its name and its values; the presets after it move up with
    // theirs.
    void RemoveCustomEq(int index);

private:
    HeadsetSystemSetStages systemSetStages_{};
};

// The "EQHzValueInfo" row of an equaliser preset; -1 for the custom preset, which has none.
int EqRowOf(int eqType);
