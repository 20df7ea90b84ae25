/*
 * Turns an offer or a payload record into the bytes of an output report, and picks the status out
 * of an input report. A builder fills a zeroed buffer of the device's own report length and
 * returns an empty vector when that length is too short; a parser returns nothing for a foreign id
 * or a short report. No state is kept between calls.
 */
#include "cfu_updater/cfu_reports.h"

#include <cstring>

namespace tolv::cfu {
namespace {

// Low byte first: 0x1234 in two bytes becomes 34 12. The caller has to make sure that at + bytes
// stays within r.
void PutLe(std::vector<uint8_t>& r, size_t at, uint32_t value, int bytes) {
    for (int k = 0; k < bytes; ++k) r[at + k] = static_cast<uint8_t>(value >> (8 * k));
}

}  // namespace

std::vector<uint8_t> BuildOfferReport(uint8_t reportId, uint16_t reportLength, const uint8_t (&offer)[CFU_OFFER_BYTES],
                                      const UpdateFlags& flags) {
    if (reportLength < CFU_OFFER_REPORT_MIN_BYTES) return {};
    std::vector<uint8_t> r(reportLength, 0);
    r[0] = reportId;
    std::memcpy(&r[1], offer, CFU_OFFER_BYTES);
    uint8_t& force = r[1 + CFU_OFFER_FLAGS_BYTE];
    // Cleared before they are set, so a bit already in the offer file cannot survive with its flag
    // off: with both flags off, 0xC5 goes out as 0x05.
    force &= static_cast<uint8_t>(~(CFU_OFFER_FORCE_RESET_BIT | CFU_OFFER_FORCE_IGNORE_VERSION_BIT));
    if (flags.ForceReset()) force |= CFU_OFFER_FORCE_RESET_BIT;
    if (flags.ForceIgnoreVersion()) force |= CFU_OFFER_FORCE_IGNORE_VERSION_BIT;
    uint8_t& misc = r[1 + CFU_OFFER_MISC_BYTE];
    misc &= static_cast<uint8_t>(~CFU_OFFER_MISC_FLAG_BIT);
    if (flags.MiscOfferFlag()) misc |= CFU_OFFER_MISC_FLAG_BIT;
    return r;
}

std::vector<uint8_t> BuildContentReport(uint8_t reportId, uint16_t reportLength, const CfuPayloadRecord& record,
                                        uint32_t baseAddress, size_t index, size_t count) {
    if (reportLength < CFU_CONTENT_REPORT_MIN_BYTES) return {};
    std::vector<uint8_t> r(reportLength, 0);
    r[0] = reportId;
    uint8_t flags = 0;
    if (index == 0) flags |= CFU_CONTENT_FIRST;
    // The last record carries its flag even when it is also the first: the device validates
    // the image on it.
    if (index + 1 == count) flags |= CFU_CONTENT_LAST;
    r[CFU_CONTENT_FLAGS_AT] = flags;
    r[CFU_CONTENT_LENGTH_AT] = record.used;
    // The number wraps at 16 bits, so index 65536 goes out as 0; SendPayload narrows its awaited
    // number the same way.
    PutLe(r, CFU_CONTENT_SEQUENCE_AT, static_cast<uint16_t>(index), 2);
    // With a base of 0x8000, a record at 0x8034 goes out as 34 00 00 00.
    PutLe(r, CFU_CONTENT_ADDRESS_AT, record.address - baseAddress, 4);
    // The whole data block is copied even for a shorter record; the length byte says how much of
    // it counts.
    std::memcpy(&r[CFU_CONTENT_DATA_AT], record.data, CFU_RECORD_DATA_BYTES);
    return r;
}

std::optional<uint8_t> ParseOfferResponse(std::span<const uint8_t> report, uint8_t reportId) {
    if (report.size() <= CFU_OFFER_STATUS_AT || report[0] != reportId) return std::nullopt;
    return report[CFU_OFFER_STATUS_AT];
}

std::optional<ContentResponse> ParseContentResponse(std::span<const uint8_t> report, uint8_t reportId) {
    if (report.size() <= CFU_CONTENT_STATUS_AT || report[0] != reportId) return std::nullopt;
    ContentResponse r;
    r.sequence = static_cast<uint16_t>(report[CFU_RESPONSE_SEQUENCE_AT] | (report[CFU_RESPONSE_SEQUENCE_AT + 1] << 8));
    r.status = report[CFU_CONTENT_STATUS_AT];
    return r;
}

}  // namespace tolv::cfu
