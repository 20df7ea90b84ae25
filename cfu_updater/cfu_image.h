#pragma once
// The firmware images the updater offers: the 16-byte offer file and the payload file of
// 57-byte records, parsed from bytes with their sizes checked, apart from the transport.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace tolv::cfu {

inline constexpr size_t CFU_OFFER_BYTES = 16;
inline constexpr size_t CFU_RECORD_DATA_BYTES = 52;
// Content sequence numbers are 16 bits: a longer payload would repeat numbers the device
// already acknowledged.
inline constexpr size_t CFU_MAX_PAYLOAD_RECORDS = 65536;

// Offer bytes the library reads or changes.
inline constexpr size_t CFU_OFFER_FLAGS_BYTE = 1;      // bits 6-7 force flags, bits 0-3 segment
inline constexpr size_t CFU_OFFER_COMPONENT_BYTE = 2;
inline constexpr size_t CFU_OFFER_VERSION_BYTE = 4;    // 4 bytes, little-endian
inline constexpr size_t CFU_OFFER_MISC_BYTE = 10;      // bits 0-1 second tag, bit 2 flag byte 2
inline constexpr size_t CFU_OFFER_BANK_BYTE = 12;      // bits 4-5 bank tag
inline constexpr uint8_t CFU_OFFER_FORCE_RESET_BIT = 0x80;
inline constexpr uint8_t CFU_OFFER_FORCE_IGNORE_VERSION_BIT = 0x40;
inline constexpr uint8_t CFU_OFFER_MISC_FLAG_BIT = 0x04;

#pragma pack(push, 1)
// One record of a payload file, as stored.
struct CfuPayloadRecord {
    uint32_t address;  // target address, little-endian
    uint8_t used;      // data bytes used
    uint8_t data[CFU_RECORD_DATA_BYTES];
};
#pragma pack(pop)
static_assert(sizeof(CfuPayloadRecord) == 57);
inline constexpr size_t CFU_PAYLOAD_RECORD_BYTES = sizeof(CfuPayloadRecord);

struct CfuImage {
    uint8_t bankTag = 0;    // offer byte 12, bits 4-5
    uint8_t secondTag = 0;  // offer byte 10, bits 0-1
    uint32_t offerLength = 0;
    uint8_t offer[CFU_OFFER_BYTES] = {};
    std::vector<CfuPayloadRecord> records;

    // The segment number of the single-bank policy: offer byte 1, low 4 bits.
    uint8_t Segment() const { return offer[CFU_OFFER_FLAGS_BYTE] & 0x0F; }
};

// The images the library offers, at most CFU_MAX_IMAGES in the order added, and whether
// adding is open (between StartAddCfuImage and StopAddCfuImage).
inline constexpr size_t CFU_MAX_IMAGES = 20;
struct CfuImageList {
    std::vector<CfuImage> images;
    bool adding = false;

    bool Full() const { return images.size() >= CFU_MAX_IMAGES; }
};

// An offer file is exactly 16 bytes; the tags are read from it.
bool ParseOfferFile(std::span<const uint8_t> bytes, CfuImage& image);
// A payload file is a whole number of records, at most CFU_MAX_PAYLOAD_RECORDS.
bool ParsePayloadFile(std::span<const uint8_t> bytes, std::vector<CfuPayloadRecord>& records);

// A whole file, refused (false) when it cannot be read or is longer than maxBytes.
bool ReadImageFile(const std::filesystem::path& path, size_t maxBytes, std::vector<uint8_t>& bytes);

}  // namespace tolv::cfu
