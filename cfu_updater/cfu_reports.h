#pragma once
// The four reports of the CFU exchange as this updater writes and reads them: the offer and
// content output reports, and the offer and content responses.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "cfu_updater/cfu_image.h"

namespace tolv::cfu {

// Offer report: byte 0 the id, bytes 1-16 the offer.
inline constexpr size_t CFU_OFFER_REPORT_MIN_BYTES = 1 + CFU_OFFER_BYTES;
// Content report: id, flags, length, sequence (2), address (4), 52 data bytes.
inline constexpr size_t CFU_CONTENT_FLAGS_AT = 1;
inline constexpr size_t CFU_CONTENT_LENGTH_AT = 2;
inline constexpr size_t CFU_CONTENT_SEQUENCE_AT = 3;
inline constexpr size_t CFU_CONTENT_ADDRESS_AT = 5;
inline constexpr size_t CFU_CONTENT_DATA_AT = 9;
inline constexpr size_t CFU_CONTENT_REPORT_MIN_BYTES = CFU_CONTENT_DATA_AT + CFU_RECORD_DATA_BYTES;
inline constexpr uint8_t CFU_CONTENT_FIRST = 0x80;
inline constexpr uint8_t CFU_CONTENT_LAST = 0x40;
// Responses.
inline constexpr size_t CFU_OFFER_STATUS_AT = 13;
inline constexpr size_t CFU_RESPONSE_SEQUENCE_AT = 1;
inline constexpr size_t CFU_CONTENT_STATUS_AT = 5;

// Offer statuses.
inline constexpr uint8_t OFFER_STATUS_SKIP = 0x00;
inline constexpr uint8_t OFFER_STATUS_ACCEPT = 0x01;
inline constexpr uint8_t OFFER_STATUS_REJECT = 0x02;
inline constexpr uint8_t OFFER_STATUS_BUSY = 0x03;
inline constexpr uint8_t OFFER_STATUS_COMMAND_READY = 0x04;
inline constexpr uint8_t OFFER_STATUS_NOT_SUPPORTED = 0xFF;
// Content statuses the updater tells apart.
inline constexpr uint8_t CONTENT_STATUS_SUCCESS = 0x00;
inline constexpr uint8_t CONTENT_STATUS_WRITE_ERROR = 0x02;

// The four update flag bytes of SetUpdateFlags.
struct UpdateFlags {
    std::array<uint8_t, 4> bytes{};
    bool ForceReset() const { return bytes[0] != 0; }
    bool ForceIgnoreVersion() const { return bytes[1] != 0; }
    bool MiscOfferFlag() const { return bytes[2] != 0; }
    bool LongWaits() const { return bytes[3] != 0; }
};

// The offer as it goes out: byte 1 bits 7 and 6 and byte 10 bit 2 follow the flags, the rest
// is the file's. Empty when reportLength cannot hold it.
std::vector<uint8_t> BuildOfferReport(uint8_t reportId, uint16_t reportLength, const uint8_t (&offer)[CFU_OFFER_BYTES],
                                      const UpdateFlags& flags);

// Record index of count: first and last flags, the sequence number, the address relative to
// the payload's first record. Empty when reportLength cannot hold it.
std::vector<uint8_t> BuildContentReport(uint8_t reportId, uint16_t reportLength, const CfuPayloadRecord& record,
                                        uint32_t baseAddress, size_t index, size_t count);

struct ContentResponse {
    uint16_t sequence = 0;
    uint8_t status = 0;
};
// A response of the given id long enough to hold its fields; none otherwise.
std::optional<uint8_t> ParseOfferResponse(std::span<const uint8_t> report, uint8_t reportId);
std::optional<ContentResponse> ParseContentResponse(std::span<const uint8_t> report, uint8_t reportId);

}  // namespace tolv::cfu
