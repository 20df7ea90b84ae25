#pragma once
// The packed event image in which a mouse's macros and its guns' shoot patterns travel, built
// by the host and parsed by the simulated firmware from this one declaration. All 16-bit
// values little-endian:
//   0  signature 0x55AA (bytes AA 55)     2  total length in bytes     4  entry count n
//   6  ten reserved zero bytes            16 n offsets of the entries from the image's start
//   then the entries in order: event count c, two reserved zero bytes, c events of 4 bytes
//   (delay, kind with bit 7 for a press, code).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/device_records.h"

inline constexpr uint16_t PACKED_IMAGE_SIGNATURE = 0x55AA;
inline constexpr size_t PACKED_IMAGE_HEADER_SIZE = 16;
inline constexpr size_t PACKED_ENTRY_HEADER_SIZE = 4;
inline constexpr size_t PACKED_EVENT_SIZE = sizeof(MacroEvent);
// Lengths, counts and offsets are 16-bit: no image may be longer.
inline constexpr size_t PACKED_IMAGE_MAX = 0xFFFF;

// 16 + 2n + sum(4 + 4c) for entries of the given event counts.
inline size_t PackedImageLength(std::span<const size_t> eventCounts) {
    size_t total = PACKED_IMAGE_HEADER_SIZE + 2 * eventCounts.size();
    for (const size_t c : eventCounts) total += PACKED_ENTRY_HEADER_SIZE + PACKED_EVENT_SIZE * c;
    return total;
}

namespace packed_image_detail {
inline void PutLe16(std::vector<uint8_t>& out, size_t at, size_t value) {
    out[at] = static_cast<uint8_t>(value & 0xFF);
    out[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}
inline size_t GetLe16(std::span<const uint8_t> in, size_t at) { return size_t(in[at]) | size_t(in[at + 1]) << 8; }
}  // namespace packed_image_detail

// The image of the entries; empty when it would be longer than PACKED_IMAGE_MAX (its header
// could not tell its length).
inline std::vector<uint8_t> BuildPackedImage(const std::vector<std::vector<MacroEvent>>& entries) {
    using packed_image_detail::PutLe16;
    std::vector<size_t> counts;
    counts.reserve(entries.size());
    for (const auto& e : entries) counts.push_back(e.size());
    const size_t total = PackedImageLength(counts);
    if (total > PACKED_IMAGE_MAX) return {};
    std::vector<uint8_t> image(total, 0);
    PutLe16(image, 0, PACKED_IMAGE_SIGNATURE);
    PutLe16(image, 2, total);
    PutLe16(image, 4, entries.size());
    size_t at = PACKED_IMAGE_HEADER_SIZE + 2 * entries.size();
    for (size_t k = 0; k < entries.size(); ++k) {
        PutLe16(image, PACKED_IMAGE_HEADER_SIZE + 2 * k, at);
        PutLe16(image, at, entries[k].size());
        at += PACKED_ENTRY_HEADER_SIZE;
        for (const MacroEvent& e : entries[k]) {
            PutLe16(image, at, e.delay);
            image[at + 2] = e.kind;
            image[at + 3] = e.code;
            at += PACKED_EVENT_SIZE;
        }
    }
    return image;
}

// The entries of an image as a device reads it: nothing when the signature is wrong, the
// stated length is not what the bytes hold at least, or an offset or an entry's events reach
// past the stated length. Bytes after the stated length are not looked at.
inline std::optional<std::vector<std::vector<MacroEvent>>> ParsePackedImage(std::span<const uint8_t> bytes) {
    using packed_image_detail::GetLe16;
    if (bytes.size() < PACKED_IMAGE_HEADER_SIZE || GetLe16(bytes, 0) != PACKED_IMAGE_SIGNATURE) return std::nullopt;
    const size_t total = GetLe16(bytes, 2);
    const size_t n = GetLe16(bytes, 4);
    if (total > bytes.size() || PACKED_IMAGE_HEADER_SIZE + 2 * n > total) return std::nullopt;
    std::vector<std::vector<MacroEvent>> entries(n);
    for (size_t k = 0; k < n; ++k) {
        const size_t at = GetLe16(bytes, PACKED_IMAGE_HEADER_SIZE + 2 * k);
        if (at < PACKED_IMAGE_HEADER_SIZE + 2 * n || at + PACKED_ENTRY_HEADER_SIZE > total) return std::nullopt;
        const size_t count = GetLe16(bytes, at);
        if (at + PACKED_ENTRY_HEADER_SIZE + PACKED_EVENT_SIZE * count > total) return std::nullopt;
        entries[k].resize(count);
        for (size_t i = 0; i < count; ++i) {
            const size_t e = at + PACKED_ENTRY_HEADER_SIZE + PACKED_EVENT_SIZE * i;
            entries[k][i] = MacroEvent{static_cast<uint16_t>(GetLe16(bytes, e)), bytes[e + 2], bytes[e + 3]};
        }
    }
    return entries;
}
