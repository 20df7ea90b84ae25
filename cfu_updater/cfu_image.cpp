/*
 * Loads offer and payload files and turns them into in-memory structures. ReadImageFile fetches
 * the bytes under the caller's size limit, and the parsers accept them by size alone before
 * copying them unchanged.
 */
#include "cfu_updater/cfu_image.h"

#include <cstring>
#include <fstream>

namespace tolv::cfu {

bool ParseOfferFile(std::span<const uint8_t> bytes, CfuImage& image) {
    if (bytes.size() != CFU_OFFER_BYTES) return false;
    std::memcpy(image.offer, bytes.data(), CFU_OFFER_BYTES);
    image.offerLength = CFU_OFFER_BYTES;
    // A bank byte of 0x25 gives 2: the shift leaves 0x02 and the mask keeps its low two bits.
    image.bankTag = (image.offer[CFU_OFFER_BANK_BYTE] >> 4) & 0x03;
    image.secondTag = image.offer[CFU_OFFER_MISC_BYTE] & 0x03;
    return true;
}

bool ParsePayloadFile(std::span<const uint8_t> bytes, std::vector<CfuPayloadRecord>& records) {
    if (bytes.size() % CFU_PAYLOAD_RECORD_BYTES != 0) return false;
    const size_t count = bytes.size() / CFU_PAYLOAD_RECORD_BYTES;
    if (count > CFU_MAX_PAYLOAD_RECORDS) return false;
    records.resize(count);
    // Relies on the record being packed without padding, so 114 bytes fill exactly two records. An
    // empty file is valid and gives none.
    if (count > 0) std::memcpy(records.data(), bytes.data(), bytes.size());
    return true;
}

bool ReadImageFile(const std::filesystem::path& path, size_t maxBytes, std::vector<uint8_t>& bytes) {
    bytes.clear();
    std::error_code ec;
    // With an error code passed, a missing file yields false instead of an exception.
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > maxBytes) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.resize(static_cast<size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) return false;
    // A file that grew while it was read is not the file that was measured.
    return in.peek() == std::ifstream::traits_type::eof();
}

}  // namespace tolv::cfu
