#pragma once
// The High-speed chip's upgrade through its USB HID bootloader: 513-byte reports (report id 0)
// with the erase, program, verify, end and final commands, the image in 32-byte chunks with
// their 16-bit offsets, and the progress values of a run.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class HidInterface;

namespace halvane {

inline constexpr size_t kIapReportBytes = 513;
inline constexpr size_t kIapChunkBytes = 32;
inline constexpr uint32_t kIapTimeoutMs = 8000;
// The largest resource the program takes, and the largest image a run programs.
inline constexpr size_t kIapImageCapacity = 0x40000;
inline constexpr size_t kIapRunCapacity = 174080;
inline constexpr uint8_t IAP_CMD_PROGRAM = 0x80;
inline constexpr uint8_t IAP_CMD_ERASE = 0x81;
inline constexpr uint8_t IAP_CMD_VERIFY = 0x82;
inline constexpr uint8_t IAP_CMD_END = 0x83;
inline constexpr uint8_t IAP_CMD_FINAL = 0x84;

// The request that makes the functional device jump to its bootloader: a 65-byte feature
// report with id 0 and these bytes, zeros after them; when the device refuses it, the same as
// an output report with this id.
inline constexpr std::array<uint8_t, 3> CMD_JUMP_TO_IAP = {0x06, 0xAA, 0x55};
inline constexpr uint8_t kJumpFallbackReportId = 0x04;

// The error numbers of a run (0: success).
inline constexpr int IAP_ERR_TOO_LARGE = 12;
inline constexpr int IAP_ERR_NO_HANDLE = 13;
inline constexpr int IAP_ERR_ERASE = 14;
inline constexpr int IAP_ERR_PROGRAM = 15;
inline constexpr int IAP_ERR_VERIFY = 16;

// The image of a resource: its bytes raised with zeros to the next multiple of 4; none for a
// resource larger than kIapImageCapacity.
std::optional<std::vector<uint8_t>> PrepareIapImage(std::span<const uint8_t> resource);
// The progress value before the chunk after s of L bytes: in the High-speed flow (after a jump
// this program asked for) 60-80 programming and 80-100 verifying, otherwise 10-55 and 55-100.
int IapProgress(bool flow, bool verifying, uint64_t s, uint64_t length);
// One chunk command: the command, its length c, the offset's low 16 bits, c data bytes.
std::vector<uint8_t> IapChunkCommand(uint8_t command, uint32_t offset, std::span<const uint8_t> data);

// The transfers: true when the write completed, or a reply came, within kIapTimeoutMs. A
// transfer that times out has ended inside the HID record before these return.
bool IapWriteCommand(HidInterface& boot, std::span<const uint8_t> command);
bool IapReadReply(HidInterface& boot, uint8_t* reply, size_t length);
bool IapErase(HidInterface& boot);
bool IapEnd(HidInterface& boot);
bool IapSendFinalCommand(HidInterface& boot);
// Every chunk of the image with the command (program or verify), each acknowledged 00 00;
// the progress value is set before each chunk.
bool IapWriteImage(HidInterface& boot, uint8_t command, std::span<const uint8_t> image, bool flow,
                   std::atomic<int>& progress);
// Steps of a run on an open bootloader: the length check, erase, program, verify, and on
// success the end and final commands. Answers 0 or the error number.
int RunIapTransfer(HidInterface& boot, std::span<const uint8_t> image, bool flow, std::atomic<int>& progress);

}  // namespace halvane
