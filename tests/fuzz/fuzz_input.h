#pragma once
// A fuzz input read as a stream of operands: bytes and little-endian 32-bit values, zeros once
// the input has run out, so a short input still drives every operation it names.
#include <cstddef>
#include <cstdint>

struct FuzzInput {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    int32_t Int() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(Byte()) << (8 * i);
        return int32_t(v);
    }
    bool More() const { return at < size; }
};
