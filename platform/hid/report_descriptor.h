#pragma once
// Our report-descriptor parser: bytes in, one PreparsedData per top-level collection out.
// A descriptor comes from the device, so every size is capped and every item checked;
// a bad descriptor gives an error text, never a partial result.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/hid/hid_types.h"

namespace tolv::hid {

// Caps on what a descriptor may describe (hidraw's own descriptor limit is 4096 bytes).
inline constexpr size_t kMaxDescriptorBytes = 4096;
inline constexpr size_t kMaxReportBytes = 4096;        // one report, report id byte included
inline constexpr size_t kMaxFields = 1024;             // data main items in the descriptor
inline constexpr size_t kMaxCollections = 256;
inline constexpr size_t kMaxUsagesPerItem = 256;       // local usage items before one main item
inline constexpr size_t kMaxGlobalStack = 16;          // nesting of Push
inline constexpr uint16_t kMaxFieldBits = 32;          // report size of one slot
// Per report type of one top-level collection: decoded items (one per button cap, one per
// value usage) and the usage-list room of all button caps together.
inline constexpr uint64_t kMaxDataEntries = 64 * 1024;
inline constexpr uint64_t kMaxUsageListEntries = 64 * 1024;

// Main item flags (bits of the Input, Output and Feature items).
inline constexpr uint16_t kFlagConstant = 0x001;
inline constexpr uint16_t kFlagVariable = 0x002;
inline constexpr uint16_t kFlagRelative = 0x004;
inline constexpr uint16_t kFlagNullState = 0x040;

// A usage or a usage range on one page; a single usage has min == max.
struct UsageSpan {
    uint16_t page = 0;
    uint16_t min = 0;
    uint16_t max = 0;
    bool isRange = false;
};

// One data main item: where its slots sit in the report and what they mean.
struct ReportField {
    ReportType type = ReportType::Input;
    uint8_t reportId = 0;
    uint32_t bitOffset = 0;    // from the first bit after the report id byte
    uint16_t reportSize = 0;   // bits per slot
    uint16_t reportCount = 0;  // slots
    uint16_t flags = 0;
    bool isButton = false;     // one bit per usage, or an array of usage indices
    int32_t logicalMin = 0, logicalMax = 0;
    int32_t physicalMin = 0, physicalMax = 0;
    uint32_t unit = 0, unitExponent = 0;
    uint16_t linkCollection = 0;
    std::vector<UsageSpan> usages;

    bool IsArray() const { return (flags & kFlagVariable) == 0; }
    // The usage of a variable field's slot (the last usage repeats for extra slots), or of an
    // array field's index; false when there is none.
    bool UsageAt(uint32_t index, uint16_t& page, uint16_t& usage) const;
};

struct LinkCollectionNode {
    uint16_t LinkUsage = 0;
    uint16_t LinkUsagePage = 0;
    uint16_t Parent = 0;
    uint16_t NumberOfChildren = 0;
    uint8_t CollectionType = 0;
};

// What loading the capabilities of one report type allocates.
struct CapabilitySizes {
    uint64_t dataEntries = 0;       // one per button cap, plus one per usage of each value cap
    uint64_t usageListEntries = 0;  // the maximum usage list length of each button cap's page, summed
};

// Everything the usage functions need of one top-level collection.
struct PreparsedData {
    HIDP_CAPS caps;
    std::vector<LinkCollectionNode> links;
    std::vector<ReportField> fields;
    std::vector<HIDP_BUTTON_CAPS> buttonCaps[kReportTypeCount];
    std::vector<HIDP_VALUE_CAPS> valueCaps[kReportTypeCount];
    std::vector<uint8_t> reportIds[kReportTypeCount];  // ids of this collection's reports, sorted
    bool usesReportIds = false;

    uint16_t ReportByteLength(ReportType type) const;
    bool HasReport(ReportType type, uint8_t reportId) const;
    // How many usages of the page (0: every page) one report can have on.
    uint32_t MaxUsageListLength(ReportType type, uint16_t usagePage) const;
    CapabilitySizes Sizes(ReportType type) const;
};

struct ReportDescriptor {
    std::vector<std::shared_ptr<const PreparsedData>> collections;  // in descriptor order
};

// False with a text saying what is wrong and where (byte offset) for a bad descriptor.
bool ParseReportDescriptor(std::span<const uint8_t> bytes, ReportDescriptor& out, std::string& error);

// Reads size bits at bitOffset of data, least significant bit first; 0 beyond the end.
uint32_t ExtractBits(std::span<const uint8_t> data, uint32_t bitOffset, uint16_t size);

// Hexadecimal byte text ("05 01 09 02" or "050109") to bytes; false on anything else.
bool ParseHexBytes(std::string_view text, std::vector<uint8_t>& out);

}  // namespace tolv::hid
