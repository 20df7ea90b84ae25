// The device command set: each operation splits its data into chunks, takes its lock, runs
// one exchange per chunk and judges each reply.
#include <array>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "core/diagnostics.h"
#include "core/usb_hid_comm.h"

namespace {

constexpr uint32_t kAddressSpace = 0x10000;  // addresses travel as 16 bits
constexpr uint32_t kShootChunk = HID_PAYLOAD_WIRED;

// A group's start address; one that does not fit the address space stays out of it.
uint32_t GroupAddress(uint32_t group, uint32_t stride) {
    // Multiplied in 64 bits so that a large product cannot wrap to a small address. Group 3 with
    // stride 512 gives 1536; a product above 0x10000 gives 0x10001, which Chunked refuses for any
    // length, even 0.
    const uint64_t address = uint64_t{group} * stride;
    return address > kAddressSpace ? kAddressSpace + 1 : static_cast<uint32_t>(address);
}

// Only 0xFF and 0xFE count as failure. A zeroed reply reads as HID_OK, so callers check the
// exchange result first.
int JudgeStatus(const uint8_t* reply) {
    switch (reply[CommandFrame::kStatus]) {
        case HID_STATUS_ERROR_FF:
            return HID_ERR_STATUS_FF;
        case HID_STATUS_ERROR_FE:
            return HID_ERR_STATUS_FE;
        default:
            return HID_OK;
    }
}

}  // namespace

std::recursive_mutex* CUsbHidComm::LockFor(Lock lock) {
    switch (lock) {
        case Lock::Command:
            return &commandLock_;
        case Lock::Light:
            return &lightLock_;
        case Lock::None:
            break;
    }
    return nullptr;
}

// Runs one exchange for one report. The lock covers this exchange alone, so in a chunked transfer
// another thread may send its own command between two chunks. The reply buffer must hold 64 bytes;
// the status byte in it is left for the caller to judge.
int CUsbHidComm::Command(Kind kind, Lock lock, uint8_t command, uint8_t length, uint16_t address,
                         std::span<const uint8_t> data, uint8_t* reply) {
    const CommandFrame frame = CommandFrame::Build(command, length, address, data);
    std::memset(reply, 0, HID_REPORT_SIZE);
    std::unique_lock<std::recursive_mutex> guard;
    if (std::recursive_mutex* m = LockFor(lock)) guard = std::unique_lock(*m);
    return Exchange(kind, frame.Bytes().data(), HID_REPORT_SIZE, reply, HID_REPORT_SIZE, nullptr);
}

// Moves total bytes between a buffer and the device addresses from base on, stopping at the first
// failure. A write passes source, a read passes destination, and the other is null. With total 128
// and chunkSize 56 it sends lengths 56, 56 and 16 at base, base + 56 and base + 112. A total of 0
// sends nothing and returns HID_OK if the other arguments are in range.
int CUsbHidComm::Chunked(Kind kind, Lock lock, uint8_t command, uint32_t total, uint32_t base,
                         uint32_t chunkSize, const uint8_t* source, uint8_t* destination) {
    // An address beyond 16 bits would wrap onto some other part of the device's memory.
    if (total > kAddressSpace || base > kAddressSpace - total || chunkSize == 0 || chunkSize > HID_PAYLOAD_MAX) {
        // The total is tested first because the subtraction would wrap for a larger one. A
        // transfer may end exactly at the limit: base 0xFF00 with total 0x100 passes.
        return HID_NOT_SENT;
    }
    std::array<uint8_t, HID_REPORT_SIZE> reply{};
    for (uint32_t offset = 0; offset < total; offset += chunkSize) {
        const uint32_t length = offset + chunkSize >= total ? total - offset : chunkSize;
        const auto address = static_cast<uint16_t>(base + offset);
        const std::span<const uint8_t> data =
            source ? std::span<const uint8_t>(source + offset, length) : std::span<const uint8_t>();
        const int result = Command(kind, lock, command, static_cast<uint8_t>(length), address, data, reply.data());
        if (result != HID_OK) return result;
        if (const int status = JudgeStatus(reply.data()); status != HID_OK) return status;
        // A read that fails later keeps the chunks read so far; the caller judges the result.
        if (destination) std::memcpy(destination + offset, reply.data() + CommandFrame::kData, length);
    }
    return HID_OK;
}

int CUsbHidComm::CommandWithoutData(Kind kind, uint8_t command) {
    std::array<uint8_t, HID_REPORT_SIZE> reply{};
    const int result = Command(kind, Lock::Command, command, 0, 0, {}, reply.data());
    return result != HID_OK ? result : JudgeStatus(reply.data());
}

namespace {

bool ValidLayer(uint32_t layer) { return layer <= 1; }

}  // namespace

int CUsbHidComm::BeginSession() { return CommandWithoutData(Kind::Gated, HID_CMD_SESSION_BEGIN); }

int CUsbHidComm::EndSession(int /*unused*/) {
    // The device needs a moment after the last write before it commits the batch.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return CommandWithoutData(Kind::Gated, HID_CMD_SESSION_END);
}

int CUsbHidComm::SendLightControl() { return CommandWithoutData(Kind::Gated, HID_CMD_LIGHT_CONTROL); }

int CUsbHidComm::BeginSessionDirect() { return CommandWithoutData(Kind::Direct, HID_CMD_SESSION_BEGIN); }

// Unlike EndSession, this sends at once, without the 10 ms wait.
int CUsbHidComm::EndSessionDirect() { return CommandWithoutData(Kind::Direct, HID_CMD_SESSION_END); }

int CUsbHidComm::ReadDeviceInfo(uint8_t* destination) {
    // The identity is taken whole or not at all: the caller's block stays as it was unless every
    // chunk came.
    std::array<uint8_t, DEVICE_INFO_SIZE> info{};
    const int result =
        Chunked(Kind::Gated, Lock::Command, HID_CMD_READ_INFO, DEVICE_INFO_SIZE, 0, payloadSize_, nullptr, info.data());
    if (result == HID_OK) std::memcpy(destination, info.data(), info.size());
    return result;
}

// Layers lie back to back, each tableLength_ bytes long, so layer 1 starts at address
// tableLength_. If a later chunk fails, destination already holds the earlier ones.
int CUsbHidComm::ReadKeyLayer(uint8_t* destination, uint32_t layer) {
    if (!ValidLayer(layer)) return HID_ERR_BAD_LAYER;
    const uint32_t length = tableLength_;
    return Chunked(Kind::Gated, Lock::Command, HID_CMD_READ_KEYS, length, layer * length, payloadSize_, nullptr,
                   destination);
}

int CUsbHidComm::WriteKeyLayer(const uint8_t* source, uint32_t layer) {
    if (!ValidLayer(layer)) return HID_ERR_BAD_LAYER;
    const uint32_t length = tableLength_;
    return Chunked(Kind::Gated, Lock::Command, HID_CMD_WRITE_KEYS, length, layer * length, payloadSize_, source,
                   nullptr);
}

// Here the layers are spaced by the fixed HID_TABLE_MAX, not by the table length: layer 1 starts
// at 512 even when the table is shorter.
int CUsbHidComm::WriteSecondaryKeyLayer(const uint8_t* source, uint32_t layer) {
    if (!ValidLayer(layer)) return HID_ERR_BAD_LAYER;
    return Chunked(Kind::Gated, Lock::Command, HID_CMD_WRITE_SECONDARY_KEYS, tableLength_, layer * HID_TABLE_MAX,
                   payloadSize_, source, nullptr);
}

int CUsbHidComm::ReadDefaultKeys(uint8_t* destination) {
    return Chunked(Kind::Gated, Lock::Command, HID_CMD_READ_DEFAULT_KEYS, tableLength_, 0, payloadSize_, nullptr,
                   destination);
}

// Spaces the layers as ReadKeyLayer does; layer 0 gives the same request as ReadDefaultKeys.
int CUsbHidComm::ReadDefaultKeyLayer(uint8_t* destination, uint32_t layer) {
    if (!ValidLayer(layer)) return HID_ERR_BAD_LAYER;
    const uint32_t length = tableLength_;
    return Chunked(Kind::Gated, Lock::Command, HID_CMD_READ_DEFAULT_KEYS, length, layer * length, payloadSize_,
                   nullptr, destination);
}

// Reads a third as many bytes as a key table has: a tableLength_ of 384 gives 128 bytes. A
// remainder of the division is dropped.
int CUsbHidComm::ReadKeyBytes(uint8_t* destination) {
    return Chunked(Kind::Gated, Lock::Command, HID_CMD_READ_KEY_BYTES, tableLength_ / 3u, 0, payloadSize_, nullptr,
                   destination);
}

int CUsbHidComm::WriteMacroBytes(const uint8_t* source, uint32_t length) {
    return Chunked(Kind::Gated, Lock::Command, HID_CMD_WRITE_MACROS, length, 0, payloadSize_, source, nullptr);
}

// Takes neither the command lock nor the light lock, unlike the other chunked transfers here.
int CUsbHidComm::WriteShootBytes(const uint8_t* source, uint32_t length) {
    // Shoot data always travels in 56-byte chunks, also through a receiver.
    return Chunked(Kind::Gated, Lock::None, HID_CMD_WRITE_SHOOT, length, 0, kShootChunk, source, nullptr);
}

int CUsbHidComm::ReadKeyColors(uint8_t* destination, uint32_t length, uint32_t group, uint32_t stride) {
    return Chunked(Kind::Gated, Lock::Command, HID_CMD_READ_KEY_COLOURS, length, GroupAddress(group, stride), payloadSize_,
                   nullptr, destination);
}

// Group g starts at g * stride. The write takes the light lock, which SendLightFrame also takes,
// so the two take turns chunk by chunk; ReadKeyColors uses the command lock instead.
int CUsbHidComm::WriteKeyColors(const uint8_t* source, uint32_t length, uint32_t group, uint32_t stride) {
    return Chunked(Kind::Gated, Lock::Light, HID_CMD_WRITE_KEY_COLOURS, length, GroupAddress(group, stride), payloadSize_,
                   source, nullptr);
}

// Sends the data chunk by chunk at addresses from 0. A chunk met while busy_ is set is skipped and
// the loop goes on with the next, so HID_OK does not prove that the whole frame was sent.
int CUsbHidComm::SendLightFrame(const uint8_t* source, uint32_t length) {
    const uint32_t chunkSize = payloadSize_;
    // Keeps every offset within the 16-bit address: even at the limit of 65536 bytes the last
    // offset is at most 65535.
    if (length > kAddressSpace) return HID_NOT_SENT;
    std::array<uint8_t, HID_REPORT_SIZE> reply{};
    for (uint32_t offset = 0; offset < length; offset += chunkSize) {
        const uint32_t chunk = offset + chunkSize >= length ? length - offset : chunkSize;
        // Frames are dropped, not queued, while another exchange is running.
        if (busy_) {
            DebugOut(L"放弃灯光数据");
            continue;
        }
        const int result = Command(Kind::Quick, Lock::Light, HID_CMD_LIGHT_FRAME, static_cast<uint8_t>(chunk),
                                   static_cast<uint16_t>(offset), std::span<const uint8_t>(source + offset, chunk),
                                   reply.data());
        if (result != HID_OK) return result;
        if (const int status = JudgeStatus(reply.data()); status != HID_OK) return status;
    }
    return HID_OK;
}

// Chunked refuses a range that would run past 0x10000 before anything is sent.
int CUsbHidComm::ReadBlock(uint8_t* destination, uint32_t length, uint32_t address) {
    return Chunked(Kind::Gated, Lock::Command, HID_CMD_READ_BLOCK, length, address, payloadSize_, nullptr,
                   destination);
}

int CUsbHidComm::WriteBlock(const uint8_t* source, uint32_t length, uint32_t address) {
    return Chunked(Kind::Gated, Lock::Command, HID_CMD_WRITE_BLOCK, length, address, payloadSize_, source,
                   nullptr);
}

// Reads in one exchange rather than through Chunked, so one report bounds the length. The
// destination is written only after both the exchange result and the status are good.
int CUsbHidComm::ReadStatus(uint8_t* destination, uint32_t length, uint32_t address) {
    // One report carries at most 56 data bytes; a longer request would read past the reply.
    if (length > HID_PAYLOAD_MAX || address >= kAddressSpace) return HID_NOT_SENT;
    std::array<uint8_t, HID_REPORT_SIZE> reply{};
    const int result = Command(Kind::Gated, Lock::Command, HID_CMD_READ_STATUS, static_cast<uint8_t>(length),
                               static_cast<uint16_t>(address), {}, reply.data());
    if (result != HID_OK) return result;
    if (const int status = JudgeStatus(reply.data()); status != HID_OK) return status;
    std::memcpy(destination, reply.data() + CommandFrame::kData, length);
    return HID_OK;
}

// Outside receiver mode the answer is true with no exchange. Through a receiver, the exchange and
// its status must be good and at least one of the first two data bytes must be 0xFF.
bool CUsbHidComm::IsDeviceReachable() {
    if (!receiverMode_) return true;
    std::array<uint8_t, HID_REPORT_SIZE> reply{};
    const int result = Command(Kind::Gated, Lock::Command, HID_CMD_REACHABILITY, 0, 0, {}, reply.data());
    const bool flagged = reply[CommandFrame::kData] == 0xFF || reply[CommandFrame::kData + 1] == 0xFF;
    return flagged && result == HID_OK && JudgeStatus(reply.data()) == HID_OK;
}

int CUsbHidComm::ReadDeviceId(uint8_t* destination) {
    std::array<uint8_t, HID_REPORT_SIZE> reply{};
    const int result = Command(Kind::Direct, Lock::Command, HID_CMD_READ_DEVICE_ID, DEVICE_ID_SIZE, 0, {},
                               reply.data());
    if (result != HID_OK) return result;
    // An 0xFF in the command byte is a failure here too, which JudgeStatus would not notice. On
    // each failure path the destination stays unchanged.
    if (reply[CommandFrame::kStatus] == HID_STATUS_ERROR_FF || reply[CommandFrame::kCommand] == HID_STATUS_ERROR_FF) {
        return HID_ERR_STATUS_FF;
    }
    if (reply[CommandFrame::kStatus] == HID_STATUS_ERROR_FE) return HID_ERR_STATUS_FE;
    std::memcpy(destination, reply.data() + CommandFrame::kData, DEVICE_ID_SIZE);
    return HID_OK;
}
