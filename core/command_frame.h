#pragma once
// The 64-byte command report that every device of the suite speaks, declared once for the
// host side and for the simulated firmware. Byte 0 report id 0x04; bytes 1-2 the low 16 bits
// of the sum of bytes 3..63 (little-endian); byte 3 command; byte 4 data length; bytes 5-6
// address (little-endian); byte 7 status; data from byte 8.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>

inline constexpr size_t HID_REPORT_SIZE = 64;
inline constexpr uint8_t HID_REPORT_ID = 0x04;
inline constexpr size_t HID_HEADER_SIZE = 8;
inline constexpr size_t HID_PAYLOAD_WIRED = 56;
inline constexpr size_t HID_PAYLOAD_RECEIVER = 24;
inline constexpr size_t HID_PAYLOAD_MAX = HID_REPORT_SIZE - HID_HEADER_SIZE;
inline constexpr uint16_t HID_TABLE_MAX = 512;

// Reply status bytes that mean failure; anything else is success.
inline constexpr uint8_t HID_STATUS_ERROR_FF = 0xFF;
inline constexpr uint8_t HID_STATUS_ERROR_FE = 0xFE;
// Byte 3 of a receiver's reply when the device behind it cannot be reached.
inline constexpr uint8_t HID_RECEIVER_NO_LINK = 0xAA;

enum HidCommand : uint8_t {
    HID_CMD_SESSION_BEGIN = 0x01,
    HID_CMD_SESSION_END = 0x02,
    HID_CMD_READ_INFO = 0x03,
    HID_CMD_READ_BLOCK = 0x05,
    HID_CMD_WRITE_BLOCK = 0x06,
    HID_CMD_READ_DEFAULT_KEYS = 0x07,
    HID_CMD_READ_KEYS = 0x08,
    HID_CMD_WRITE_KEYS = 0x09,
    HID_CMD_READ_KEY_COLOURS = 0x0A,
    HID_CMD_WRITE_KEY_COLOURS = 0x0B,
    HID_CMD_LIGHT_FRAME = 0x12,
    HID_CMD_WRITE_MACROS = 0x15,
    HID_CMD_WRITE_SHOOT = 0x17,
    HID_CMD_READ_STATUS = 0x1A,
    HID_CMD_READ_KEY_BYTES = 0x1B,
    HID_CMD_LIGHT_CONTROL = 0x1C,
    HID_CMD_WRITE_SECONDARY_KEYS = 0x27,
    HID_CMD_READ_DEVICE_ID = 0x30,
    HID_CMD_REACHABILITY = 0xAA,
};

class CommandFrame {
public:
    static constexpr size_t kCommand = 3, kLength = 4, kAddress = 5, kStatus = 7, kData = HID_HEADER_SIZE;

    CommandFrame() { bytes_.fill(0); }
    // A frame of the given bytes: a shorter input is padded with zeros, a longer one cut at 64.
    static CommandFrame FromBytes(std::span<const uint8_t> bytes) {
        CommandFrame f;
        if (!bytes.empty()) std::memcpy(f.bytes_.data(), bytes.data(), std::min(bytes.size(), HID_REPORT_SIZE));
        return f;
    }
    // A finished command report; data beyond the 56 bytes a report holds is not taken.
    static CommandFrame Build(uint8_t command, uint8_t length, uint16_t address,
                              std::span<const uint8_t> data = {}, uint8_t status = 0) {
        CommandFrame f;
        f.bytes_[0] = HID_REPORT_ID;
        f.bytes_[kCommand] = command;
        f.bytes_[kLength] = length;
        f.bytes_[kAddress] = static_cast<uint8_t>(address);
        f.bytes_[kAddress + 1] = static_cast<uint8_t>(address >> 8);
        f.bytes_[kStatus] = status;
        if (!data.empty()) std::memcpy(f.bytes_.data() + kData, data.data(), std::min(data.size(), HID_PAYLOAD_MAX));
        f.Seal();
        return f;
    }

    uint8_t ReportId() const { return bytes_[0]; }
    uint8_t Command() const { return bytes_[kCommand]; }
    uint8_t Length() const { return bytes_[kLength]; }
    uint16_t Address() const { return static_cast<uint16_t>(bytes_[kAddress] | bytes_[kAddress + 1] << 8); }
    uint8_t Status() const { return bytes_[kStatus]; }
    uint16_t StoredChecksum() const { return static_cast<uint16_t>(bytes_[1] | bytes_[2] << 8); }
    std::span<const uint8_t> Data() const { return std::span<const uint8_t>(bytes_).subspan(kData); }
    std::span<uint8_t> MutableData() { return std::span<uint8_t>(bytes_).subspan(kData); }

    // The low 16 bits of the sum of bytes 3..63.
    uint16_t ComputeChecksum() const {
        uint32_t sum = 0;
        for (size_t i = kCommand; i < HID_REPORT_SIZE; ++i) sum += bytes_[i];
        return static_cast<uint16_t>(sum);
    }
    bool ChecksumValid() const { return StoredChecksum() == ComputeChecksum(); }
    // A reply answers this frame when it echoes its command, length and address, as the
    // firmware does; anything else is a reply to some other frame.
    bool IsAnsweredBy(std::span<const uint8_t> reply) const {
        return reply.size() > kStatus && reply[kCommand] == Command() && reply[kLength] == Length() &&
               reply[kAddress] == bytes_[kAddress] && reply[kAddress + 1] == bytes_[kAddress + 1];
    }
    // Stores the checksum over the finished report; call after every change.
    void Seal() {
        const uint16_t sum = ComputeChecksum();
        bytes_[1] = static_cast<uint8_t>(sum);
        bytes_[2] = static_cast<uint8_t>(sum >> 8);
    }

    const std::array<uint8_t, HID_REPORT_SIZE>& Bytes() const { return bytes_; }
    std::array<uint8_t, HID_REPORT_SIZE>& MutableBytes() { return bytes_; }

private:
    std::array<uint8_t, HID_REPORT_SIZE> bytes_;
};
