#pragma once
// The HID records the programs read: report types, parser status codes, capabilities,
// button and value caps and device attributes. Field names follow the HID class driver's,
// because the device code reads them by those names; the layout is ours.
#include <cstdint>
#include <string>

namespace tolv::hid {

enum class ReportType : uint8_t { Input = 0, Output = 1, Feature = 2 };
inline constexpr int kReportTypeCount = 3;

// Status codes of the usage functions; they reach traces, so they keep their values.
using HidpStatus = uint32_t;
inline constexpr HidpStatus HIDP_STATUS_SUCCESS = 0x00110000u;
inline constexpr HidpStatus HIDP_STATUS_NULL = 0x80110001u;
inline constexpr HidpStatus HIDP_STATUS_INVALID_PREPARSED_DATA = 0xC0110001u;
inline constexpr HidpStatus HIDP_STATUS_INVALID_REPORT_TYPE = 0xC0110002u;
inline constexpr HidpStatus HIDP_STATUS_INVALID_REPORT_LENGTH = 0xC0110003u;
inline constexpr HidpStatus HIDP_STATUS_USAGE_NOT_FOUND = 0xC0110004u;
inline constexpr HidpStatus HIDP_STATUS_VALUE_OUT_OF_RANGE = 0xC0110005u;
inline constexpr HidpStatus HIDP_STATUS_BAD_LOG_PHY_VALUES = 0xC0110006u;
inline constexpr HidpStatus HIDP_STATUS_BUFFER_TOO_SMALL = 0xC0110007u;
inline constexpr HidpStatus HIDP_STATUS_INCOMPATIBLE_REPORT_ID = 0xC0110010u;

struct HIDD_ATTRIBUTES {
    uint32_t Size = sizeof(HIDD_ATTRIBUTES);
    uint16_t VendorID = 0;
    uint16_t ProductID = 0;
    uint16_t VersionNumber = 0;
};

struct HIDP_CAPS {
    uint16_t Usage = 0;
    uint16_t UsagePage = 0;
    uint16_t InputReportByteLength = 0;   // report id byte included; 0 when there is none
    uint16_t OutputReportByteLength = 0;
    uint16_t FeatureReportByteLength = 0;
    uint16_t NumberLinkCollectionNodes = 0;
    uint16_t NumberInputButtonCaps = 0;
    uint16_t NumberInputValueCaps = 0;
    uint16_t NumberInputDataIndices = 0;
    uint16_t NumberOutputButtonCaps = 0;
    uint16_t NumberOutputValueCaps = 0;
    uint16_t NumberOutputDataIndices = 0;
    uint16_t NumberFeatureButtonCaps = 0;
    uint16_t NumberFeatureValueCaps = 0;
    uint16_t NumberFeatureDataIndices = 0;
};

// The usage part of a cap: a range when IsRange is set, else the single usage (NotRange).
struct HidpUsageRange {
    uint16_t UsageMin = 0, UsageMax = 0;
    uint16_t StringMin = 0, StringMax = 0;
    uint16_t DesignatorMin = 0, DesignatorMax = 0;
    uint16_t DataIndexMin = 0, DataIndexMax = 0;
};
struct HidpUsageSingle {
    uint16_t Usage = 0;
    uint16_t StringIndex = 0;
    uint16_t DesignatorIndex = 0;
    uint16_t DataIndex = 0;
};

struct HIDP_BUTTON_CAPS {
    uint16_t UsagePage = 0;
    uint8_t ReportID = 0;
    bool IsAlias = false;
    uint16_t BitField = 0;        // the main item's flags
    uint16_t LinkCollection = 0;
    uint16_t LinkUsage = 0;
    uint16_t LinkUsagePage = 0;
    bool IsRange = false;
    bool IsStringRange = false;
    bool IsDesignatorRange = false;
    bool IsAbsolute = false;
    uint16_t ReportCount = 0;     // bits (variable) or array slots of the field
    int32_t LogicalMin = 0;       // array fields: the index range of the slots
    int32_t LogicalMax = 0;
    HidpUsageRange Range;
    HidpUsageSingle NotRange;
};

struct HIDP_VALUE_CAPS {
    uint16_t UsagePage = 0;
    uint8_t ReportID = 0;
    bool IsAlias = false;
    uint16_t BitField = 0;
    uint16_t LinkCollection = 0;
    uint16_t LinkUsage = 0;
    uint16_t LinkUsagePage = 0;
    bool IsRange = false;
    bool IsStringRange = false;
    bool IsDesignatorRange = false;
    bool IsAbsolute = false;
    bool HasNull = false;
    uint16_t BitSize = 0;
    uint16_t ReportCount = 0;
    uint32_t UnitsExp = 0;
    uint32_t Units = 0;
    int32_t LogicalMin = 0, LogicalMax = 0;
    int32_t PhysicalMin = 0, PhysicalMax = 0;
    HidpUsageRange Range;
    HidpUsageSingle NotRange;
};

// Outcome of a transfer on an open interface.
enum class IoStatus : uint8_t {
    Ok,
    Failed,        // the device or the back end refused it; see the error text
    TimedOut,
    Aborted,       // the caller's abort event was signalled
    Disconnected,  // the device is gone; every later transfer fails too
};

struct IoResult {
    IoStatus status = IoStatus::Failed;
    size_t bytes = 0;
    std::string error;  // what happened, for traces; empty on success

    bool ok() const { return status == IoStatus::Ok; }
};

const char* IoStatusName(IoStatus status);

}  // namespace tolv::hid
