#pragma once
// The radio-chip upgrade over feature reports on the device's functional interface: the
// report format, the commands with their waits and reply checks, the block transfer with its
// chained CRC-32 and the six-step sequence. What the sequence needs of the program (the
// device and its lock, pacing, the status log, the progress bar, the status broadcasts) comes
// through RadioChipHost, so the sequence runs the same in the program and in tests.
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>

class HidInterface;

namespace halvane {

// One feature report: report id 0 and 64 payload bytes.
inline constexpr size_t kRadioReportBytes = 65;
inline constexpr size_t kRadioBlockBytes = 64;
using RadioReport = std::array<uint8_t, kRadioReportBytes>;

// The acknowledgement pattern of the radio chip's firmware in reply bytes 4-7 of commands 1-4.
inline constexpr std::array<uint8_t, 4> kRadioAckPattern = {0x5A, 0xA5, 0x0F, 0xF0};

struct RadioCommand {
    std::array<uint8_t, 4> head;  // the first payload bytes
    uint32_t waitMs;              // between the set and the get
};
inline constexpr RadioCommand CMD_54LXX_QUERY_VERSION{{0x04, 0x00, 0x00, 0xC0}, 1000};
inline constexpr RadioCommand CMD_54LXX_BEGIN{{0x04, 0xEE, 0x00, 0xEE}, 1000};
inline constexpr RadioCommand CMD_54LXX_PHASE1{{0x01, 0xAA, 0x55, 0x00}, 100};
inline constexpr RadioCommand CMD_54LXX_PHASE2{{0x02, 0xAA, 0x55, 0x00}, 500};
inline constexpr RadioCommand CMD_54LXX_BLOCK_COUNT{{0x03, 0xAA, 0x55, 0x00}, 100};
inline constexpr RadioCommand CMD_54LXX_CHECKSUM{{0x04, 0xAA, 0x55, 0x00}, 2000};
inline constexpr RadioCommand CMD_54LXX_FINISH{{0x05, 0xAA, 0x55, 0x00}, 1000};
inline constexpr uint32_t kDataBlockPauseMs = 11;
inline constexpr uint32_t kStepPauseMs = 500;
inline constexpr uint32_t kFinishPauseMs = 2500;

// Report id 0, the command bytes (at most 64), zeros after them.
RadioReport BuildRadioReport(std::span<const uint8_t> command);
// Whether a reply passes the check of the command it answers: the begin command's reply
// repeats it; commands 1-4 (number, AA, 55) are acknowledged by the repeated bytes, a zero
// byte 3 and the pattern; any other command passes with any reply.
bool RadioReplyAccepted(std::span<const uint8_t> command, const RadioReport& reply);
// The version in a query reply: report byte 9 high, byte 10 low.
uint16_t RadioVersionOf(const RadioReport& reply);
// The running CRC-32 (IEEE 802.3, zlib's) over one 64-byte block, from the previous value;
// none starts from the standard initial value.
uint32_t Crc32Block(std::span<const uint8_t, kRadioBlockBytes> block, std::optional<uint32_t> previous);
// The blocks of an image of n bytes: ceil(n / 64); block k holds the bytes from 64 k, the last
// filled up with zeros.
uint64_t RadioBlockCount(uint64_t n);
std::array<uint8_t, kRadioBlockBytes> RadioBlock(std::span<const uint8_t> image, uint64_t k);
// The progress shown after the block at offset index k of a transfer of n bytes.
int RadioProgress(uint64_t k, uint64_t n);

class RadioChipHost {
public:
    virtual ~RadioChipHost() = default;
    virtual bool DevicePresent() = 0;
    // The functional device's lock, held around every set and get and the wait between them;
    // the watcher holds it too when it reads the version after an arrival.
    virtual std::recursive_mutex& DeviceLock() = 0;
    virtual HidInterface& Device() = 0;
    virtual void Pause(uint32_t ms) = 0;
    virtual void Log(const std::wstring& line) = 0;
    virtual void SetProgressRange(int low, int high) = 0;
    virtual void SetProgress(int value) = 0;
    virtual void Broadcast(uint32_t status, intptr_t value) = 0;
    // The device's radio version, "%04X", for its static text.
    virtual void ShowRadioVersion(const std::wstring& text) = 0;
};

// Nonzero on success. The command is at most 64 bytes.
int Send54lxxCommand(RadioChipHost& host, std::span<const uint8_t> command, uint32_t waitMs);
// The version query; the reply unchecked. Nonzero on success.
int Send54lxxQuery(RadioChipHost& host, RadioReport& reply);
int Send54lxxData(RadioChipHost& host, std::span<const uint8_t, kRadioBlockBytes> block);
// Logs and shows the version; answers it (0 on failure, logged as an error).
uint16_t Read54lxxVersion(RadioChipHost& host);
int Send54lxxBlockCount(RadioChipHost& host, uint32_t count);
int Send54lxxChecksum(RadioChipHost& host, uint32_t crc);
// Sends the n bytes as 64-byte blocks; the final CRC-32, 0 on failure.
uint32_t Send54lxxImage(RadioChipHost& host, std::span<const uint8_t> image);
// The six steps; 1 on success, 0 on failure (logged and broadcast).
int Run54lxxUpgrade(RadioChipHost& host, std::span<const uint8_t> image);

}  // namespace halvane
