#pragma once
// Capabilities and usage decoding of one top-level collection, in the manner of the HID
// parser: caps by page, link collection and usage (0 meaning any), the usages that are on in
// a report, and raw and scaled values. Results are HIDP_STATUS codes.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/hid/report_descriptor.h"

namespace tolv::hid {

HidpStatus GetCaps(const PreparsedData* preparsed, HIDP_CAPS& caps);

// Every button or value cap of a report type, in descriptor order.
HidpStatus GetButtonCaps(ReportType type, std::vector<HIDP_BUTTON_CAPS>& caps, const PreparsedData* preparsed);
HidpStatus GetValueCaps(ReportType type, std::vector<HIDP_VALUE_CAPS>& caps, const PreparsedData* preparsed);

std::vector<HIDP_BUTTON_CAPS> GetSpecificButtonCaps(ReportType type, uint16_t usagePage, uint16_t linkCollection,
                                                    uint16_t usage, const PreparsedData& preparsed);
std::vector<HIDP_VALUE_CAPS> GetSpecificValueCaps(ReportType type, uint16_t usagePage, uint16_t linkCollection,
                                                  uint16_t usage, const PreparsedData& preparsed);

// How many usages of the page (0: every page) GetUsages can return for one report.
uint32_t MaxUsageListLength(ReportType type, uint16_t usagePage, const PreparsedData& preparsed);

// The button usages of the page that are on in the report. usageLength holds the room in
// usageList on entry and the number found on return (the number needed when the list is too
// small). The report must be exactly the report length of its type.
HidpStatus GetUsages(ReportType type, uint16_t usagePage, uint16_t linkCollection, uint16_t* usageList,
                     uint32_t& usageLength, const PreparsedData* preparsed, std::span<const uint8_t> report);

// The raw value of a usage (the first slot of a value array).
HidpStatus GetUsageValue(ReportType type, uint16_t usagePage, uint16_t linkCollection, uint16_t usage,
                         uint32_t& value, const PreparsedData* preparsed, std::span<const uint8_t> report);

// The value mapped from the logical onto the physical extents (the logical extents when no
// physical ones are given).
HidpStatus GetScaledUsageValue(ReportType type, uint16_t usagePage, uint16_t linkCollection, uint16_t usage,
                               int32_t& value, const PreparsedData* preparsed, std::span<const uint8_t> report);

}  // namespace tolv::hid
