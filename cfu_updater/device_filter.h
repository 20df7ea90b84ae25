#pragma once
// The record that says which HID interface the updater works on: vendor and product id in the
// interface path, the top-level collection's usage page and usage, and the five reports of the
// CFU exchange. Callers hand it over as 190 raw bytes, so its layout is fixed.
#include <cstdint>
#include <string_view>

#include "platform/hid/hid_types.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the packed records are little-endian");

#pragma pack(push, 1)

// One report of the exchange. The id and the length are filled by the report lookup.
struct ReportEntry {
    uint8_t reportId;
    uint16_t usage;
    uint16_t reportLength;
    uint32_t reportType;  // REPORT_TYPE_INPUT, _OUTPUT or _FEATURE
};
static_assert(sizeof(ReportEntry) == 9);

inline constexpr uint32_t REPORT_TYPE_INPUT = 0;
inline constexpr uint32_t REPORT_TYPE_OUTPUT = 1;
inline constexpr uint32_t REPORT_TYPE_FEATURE = 2;

// The entries of DeviceFilter::reports, in their fixed order.
inline constexpr int REPORT_ENTRY_VERSION = 0;           // version feature report
inline constexpr int REPORT_ENTRY_OFFER_RESPONSE = 1;    // input
inline constexpr int REPORT_ENTRY_CONTENT_RESPONSE = 2;  // input
inline constexpr int REPORT_ENTRY_OFFER = 3;             // output
inline constexpr int REPORT_ENTRY_CONTENT = 4;           // output
inline constexpr int REPORT_ENTRY_COUNT = 5;

struct DeviceFilter {
    uint16_t vendorId;
    uint16_t productId;
    uint16_t usagePage;  // of the top-level collection
    uint16_t usage;
    uint8_t reportLookup;     // look the report ids and lengths up when an endpoint opens
    uint8_t versionCapCheck;  // strict discovery also needs a value cap for the version report
    ReportEntry reports[REPORT_ENTRY_COUNT];
    uint8_t reserved[135];

    // Whether an interface path names this filter's device: "VID_vvvv&PID_pppp" (USB) or
    // "VID&0001vvvv_PID&pppp" (Bluetooth) when both ids are set, the vendor alone otherwise;
    // letter case does not matter.
    bool MatchDevicePath(std::wstring_view path) const;
};
static_assert(sizeof(DeviceFilter) == 190);

#pragma pack(pop)

// The filter the updater starts from: product 0x226B, collection 0xFF0B/0x0104, the version
// cap check on, and the report usages of the CFU exchange.
DeviceFilter GetDefaultDeviceFilter();

namespace tolv::cfu {

// The vendor id of the build (the open test range our devices use).
inline constexpr uint16_t kBuildVendorId = 0x1209;

// The report type of an entry; false for a value that names none.
bool ReportTypeOf(uint32_t reportType, hid::ReportType& out);

}  // namespace tolv::cfu
