/*
 * Answers capability queries and decodes reports against the fields and caps lists in
 * PreparsedData. The functions that take a report pass it through CheckReport, then search the
 * fields by type, button or value, link collection and report id. Byte 0 of a report is its id,
 * and the bit offsets of fields count from byte 1. Buttons are gathered by GetUsages itself; both
 * value functions locate their slot with FindValue. No state is kept between calls.
 */
#include "platform/hid/usages.h"

#include <algorithm>
#include <cstdint>

namespace tolv::hid {
namespace {

// Has to hold before a type is used as an index into buttonCaps or valueCaps.
bool ValidType(ReportType type) { return static_cast<int>(type) < kReportTypeCount; }

// Page 0 accepts any field with at least one usage span; a field without spans matches no page,
// not even 0.
bool SpanHasPage(const ReportField& f, uint16_t page) {
    return std::any_of(f.usages.begin(), f.usages.end(), [&](const UsageSpan& u) { return page == 0 || u.page == page; });
}

// The match is exact: a field in a nested collection does not match the parent's number. Only 0
// spans all collections.
bool LinkMatches(const ReportField& f, uint16_t linkCollection) {
    return linkCollection == 0 || f.linkCollection == linkCollection;
}

// The report checks shared by the usage functions: preparsed data present, a known type, a
// report of exactly that type's length.
HidpStatus CheckReport(ReportType type, const PreparsedData* preparsed, std::span<const uint8_t> report) {
    if (!preparsed) return HIDP_STATUS_INVALID_PREPARSED_DATA;
    if (!ValidType(type)) return HIDP_STATUS_INVALID_REPORT_TYPE;
    const uint16_t length = preparsed->ReportByteLength(type);
    // A type whose report length is 0 is refused as well. After success the report has at least
    // one byte, so callers can read report[0] and take subspan(1).
    if (length == 0 || report.size() != length || report.data() == nullptr) return HIDP_STATUS_INVALID_REPORT_LENGTH;
    return HIDP_STATUS_SUCCESS;
}

// Reads a slot as signed only when the field's logical minimum is negative. With 8 bits and a
// minimum of -127, raw 0xFF has bit 7 set and becomes 255 - 256 = -1; with a minimum of 0 it stays
// 255.
int64_t SignedSlot(const ReportField& f, uint32_t raw) {
    if (f.logicalMin < 0 && f.reportSize > 0 && f.reportSize < 32 && (raw & (1u << (f.reportSize - 1)))) {
        return static_cast<int64_t>(raw) - (int64_t{1} << f.reportSize);
    }
    // A full 32-bit slot needs no extension, only reinterpretation: 0xFFFFFFFF becomes -1.
    if (f.logicalMin < 0 && f.reportSize == 32) return static_cast<int32_t>(raw);
    return raw;
}

// The value field and slot of a usage in a report: USAGE_NOT_FOUND when the collection has
// no such usage, INCOMPATIBLE_REPORT_ID when it lives in another report.
HidpStatus FindValue(ReportType type, uint16_t page, uint16_t linkCollection, uint16_t usage,
                     const PreparsedData& d, uint8_t reportId, const ReportField*& field, uint32_t& slot) {
    // Remembered rather than returned at once, because a later field in the wanted report may
    // carry the same usage.
    bool elsewhere = false;
    for (const ReportField& f : d.fields) {
        if (f.type != type || f.isButton || !LinkMatches(f, linkCollection)) continue;
        for (uint32_t i = 0; i < f.reportCount; ++i) {
            uint16_t p = 0, u = 0;
            // Page and usage must both be equal; 0 is no wildcard here, unlike for the link
            // collection.
            if (!f.UsageAt(i, p, u) || p != page || u != usage) continue;
            if (f.reportId != reportId) {
                elsewhere = true;
                // Leaves only the slot loop; the search goes on with the next field.
                break;
            }
            // The first match in field order wins. The pointer refers into d.fields, so it must
            // not outlive the preparsed data.
            field = &f;
            slot = i;
            return HIDP_STATUS_SUCCESS;
        }
    }
    return elsewhere ? HIDP_STATUS_INCOMPATIBLE_REPORT_ID : HIDP_STATUS_USAGE_NOT_FOUND;
}

}  // namespace

const char* IoStatusName(IoStatus status) {
    switch (status) {
        case IoStatus::Ok: return "ok";
        case IoStatus::Failed: return "failed";
        case IoStatus::TimedOut: return "timed out";
        case IoStatus::Aborted: return "aborted";
        case IoStatus::Disconnected: return "device disconnected";
    }
    // Reached only by a value outside the enumerators, such as one cast from a raw byte.
    return "unknown";
}

HidpStatus GetCaps(const PreparsedData* preparsed, HIDP_CAPS& caps) {
    if (!preparsed) return HIDP_STATUS_INVALID_PREPARSED_DATA;
    caps = preparsed->caps;
    return HIDP_STATUS_SUCCESS;
}

namespace {

// Button and value caps are picked alike: page, link collection and usage, 0 meaning any.
template <typename Cap>
std::vector<Cap> SpecificCaps(const std::vector<Cap>& all, uint16_t usagePage, uint16_t linkCollection, uint16_t usage) {
    std::vector<Cap> out;
    for (const Cap& c : all) {
        if (usagePage && c.UsagePage != usagePage) continue;
        if (linkCollection && c.LinkCollection != linkCollection) continue;
        if (usage) {
            // Both ends of a range belong to it: for usages 1 to 5, a query for 5 matches and one
            // for 6 does not.
            const bool in = c.IsRange ? usage >= c.Range.UsageMin && usage <= c.Range.UsageMax : usage == c.NotRange.Usage;
            if (!in) continue;
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace

HidpStatus GetButtonCaps(ReportType type, std::vector<HIDP_BUTTON_CAPS>& caps, const PreparsedData* preparsed) {
    // Cleared before the checks, so a failed call leaves an empty list and not the caller's old
    // entries.
    caps.clear();
    if (!preparsed) return HIDP_STATUS_INVALID_PREPARSED_DATA;
    if (!ValidType(type)) return HIDP_STATUS_INVALID_REPORT_TYPE;
    caps = preparsed->buttonCaps[static_cast<int>(type)];
    return HIDP_STATUS_SUCCESS;
}

HidpStatus GetValueCaps(ReportType type, std::vector<HIDP_VALUE_CAPS>& caps, const PreparsedData* preparsed) {
    caps.clear();
    if (!preparsed) return HIDP_STATUS_INVALID_PREPARSED_DATA;
    if (!ValidType(type)) return HIDP_STATUS_INVALID_REPORT_TYPE;
    caps = preparsed->valueCaps[static_cast<int>(type)];
    return HIDP_STATUS_SUCCESS;
}

std::vector<HIDP_BUTTON_CAPS> GetSpecificButtonCaps(ReportType type, uint16_t usagePage, uint16_t linkCollection,
                                                    uint16_t usage, const PreparsedData& preparsed) {
    // There is no status to return here, so an unknown type looks the same as no match.
    if (!ValidType(type)) return {};
    return SpecificCaps(preparsed.buttonCaps[static_cast<int>(type)], usagePage, linkCollection, usage);
}

std::vector<HIDP_VALUE_CAPS> GetSpecificValueCaps(ReportType type, uint16_t usagePage, uint16_t linkCollection,
                                                  uint16_t usage, const PreparsedData& preparsed) {
    if (!ValidType(type)) return {};
    return SpecificCaps(preparsed.valueCaps[static_cast<int>(type)], usagePage, linkCollection, usage);
}

uint32_t MaxUsageListLength(ReportType type, uint16_t usagePage, const PreparsedData& preparsed) {
    return preparsed.MaxUsageListLength(type, usagePage);
}

HidpStatus GetUsages(ReportType type, uint16_t usagePage, uint16_t linkCollection, uint16_t* usageList,
                     uint32_t& usageLength, const PreparsedData* preparsed, std::span<const uint8_t> report) {
    if (HidpStatus s = CheckReport(type, preparsed, report); s != HIDP_STATUS_SUCCESS) return s;
    const uint8_t reportId = report[0];
    const std::span<const uint8_t> data = report.subspan(1);
    // Two flags keep the failures apart: no matching button field at all, or matching fields only
    // in reports with another id. A matching field with nothing pressed is a success with length
    // 0.
    bool found = false, foundInReport = false;
    std::vector<uint16_t> on;
    for (const ReportField& f : preparsed->fields) {
        if (f.type != type || !f.isButton || !LinkMatches(f, linkCollection) || !SpanHasPage(f, usagePage)) continue;
        found = true;
        if (f.reportId != reportId) continue;
        foundInReport = true;
        for (uint32_t i = 0; i < f.reportCount; ++i) {
            // Slots lie back to back: with bitOffset 8 and reportSize 1, slot 3 is bit 11 after
            // the id byte.
            const uint32_t raw = ExtractBits(data, f.bitOffset + i * f.reportSize, f.reportSize);
            uint16_t page = 0, usage = 0;
            if (f.IsArray()) {
                // An index outside the logical extents, or past the usages, names no usage.
                const int64_t v = SignedSlot(f, raw);
                if (v < f.logicalMin || v > f.logicalMax) continue;
                // In an array the slot's value picks the usage, counted from the logical minimum:
                // with a minimum of 1, value 3 asks for usage index 2. The test above keeps the
                // index from going negative.
                if (!f.UsageAt(static_cast<uint32_t>(v - f.logicalMin), page, usage)) continue;
            } else {
                // Outside arrays the slot's position picks the usage, and any nonzero value means
                // on.
                if (raw == 0 || !f.UsageAt(i, page, usage)) continue;
            }
            // The page is tested again because SpanHasPage only shows that some span of the field
            // has it, not the one this usage came from. Usage 0 is dropped as no usage.
            if (usage == 0 || (usagePage && page != usagePage)) continue;
            on.push_back(usage);
        }
    }
    if (!found) return HIDP_STATUS_USAGE_NOT_FOUND;
    if (!foundInReport) return HIDP_STATUS_INCOMPATIBLE_REPORT_ID;
    // The room must be read before usageLength is overwritten with the count, which the caller
    // gets even when the list is too small.
    const uint32_t room = usageLength;
    usageLength = static_cast<uint32_t>(on.size());
    // Nothing is copied unless everything fits. A null list passes only when no usage is on.
    if (on.size() > room || (!usageList && !on.empty())) return HIDP_STATUS_BUFFER_TOO_SMALL;
    std::copy(on.begin(), on.end(), usageList);
    return HIDP_STATUS_SUCCESS;
}

HidpStatus GetUsageValue(ReportType type, uint16_t usagePage, uint16_t linkCollection, uint16_t usage,
                         uint32_t& value, const PreparsedData* preparsed, std::span<const uint8_t> report) {
    if (HidpStatus s = CheckReport(type, preparsed, report); s != HIDP_STATUS_SUCCESS) return s;
    const ReportField* f = nullptr;
    uint32_t slot = 0;
    if (HidpStatus s = FindValue(type, usagePage, linkCollection, usage, *preparsed, report[0], f, slot);
        s != HIDP_STATUS_SUCCESS) {
        return s;
    }
    // The bits are returned without sign extension: an 8-bit -1 comes out as 255.
    // GetScaledUsageValue is the one that honours the sign.
    value = ExtractBits(report.subspan(1), f->bitOffset + slot * f->reportSize, f->reportSize);
    return HIDP_STATUS_SUCCESS;
}

HidpStatus GetScaledUsageValue(ReportType type, uint16_t usagePage, uint16_t linkCollection, uint16_t usage,
                               int32_t& value, const PreparsedData* preparsed, std::span<const uint8_t> report) {
    if (HidpStatus s = CheckReport(type, preparsed, report); s != HIDP_STATUS_SUCCESS) return s;
    const ReportField* f = nullptr;
    uint32_t slot = 0;
    if (HidpStatus s = FindValue(type, usagePage, linkCollection, usage, *preparsed, report[0], f, slot);
        s != HIDP_STATUS_SUCCESS) {
        return s;
    }
    // From here on a failure leaves 0 in value; the earlier returns leave the caller's value
    // untouched.
    value = 0;
    const int64_t logMin = f->logicalMin, logMax = f->logicalMax;
    int64_t phyMin = f->physicalMin, phyMax = f->physicalMax;
    // Physical extents of 0 and 0 mean none were declared, so the mapping becomes the identity.
    if (phyMin == 0 && phyMax == 0) {
        phyMin = logMin;
        phyMax = logMax;
    }
    // Equal logical extents would make the divisor below zero.
    if (logMin >= logMax || phyMin >= phyMax) return HIDP_STATUS_BAD_LOG_PHY_VALUES;
    const int64_t v = SignedSlot(*f, ExtractBits(report.subspan(1), f->bitOffset + slot * f->reportSize, f->reportSize));
    if (v < logMin || v > logMax) {
        // A field with a null state may report outside its extents to say it has no value; for
        // other fields that is an error.
        return (f->flags & kFlagNullState) ? HIDP_STATUS_NULL : HIDP_STATUS_VALUE_OUT_OF_RANGE;
    }
    // Both spans reach 2^32, so the product needs more than 64 bits.
    const __int128 scaled = phyMin + static_cast<__int128>(v - logMin) * (phyMax - phyMin) / (logMax - logMin);
    // The division drops the fraction: logical 0 to 255 onto physical 0 to 100 maps 128 to 12800 /
    // 255 = 50. As v is within the logical extents, the result is within the physical ones.
    value = static_cast<int32_t>(std::clamp<__int128>(scaled, INT32_MIN, INT32_MAX));
    return HIDP_STATUS_SUCCESS;
}

}  // namespace tolv::hid
