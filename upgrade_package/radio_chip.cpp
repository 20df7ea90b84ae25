/*
 * Upgrades a radio chip by exchanging feature reports with the device that the host object
 * supplies. Run54lxxUpgrade sends the opening commands, the block count, the image and its
 * checksum in that order and stops at the first of these that fails. Commands go through Exchange,
 * which sets a report, waits and gets a reply, while data blocks are only set and paced. The
 * checksum builds up over the blocks as they are sent, so Send54lxxImage has to finish before
 * Send54lxxChecksum can run.
 */
#include "upgrade_package/radio_chip.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>

#include "app/updater_messages.h"
#include "core/hid_interface.h"
#include "platform/base/debug_out.h"

namespace halvane {

namespace {

std::wstring Hex4(uint16_t v) {
    wchar_t buf[8];
    std::swprintf(buf, 8, L"%04X", static_cast<unsigned>(v));
    return buf;
}

// N must be at least 4, since the four head bytes are copied unchecked; bytes after them stay 0
// until the caller fills in arguments.
template <size_t N>
std::array<uint8_t, N> Command(const RadioCommand& c) {
    std::array<uint8_t, N> bytes{};
    std::copy(c.head.begin(), c.head.end(), bytes.begin());
    return bytes;
}

// 0x12345678 is stored as 78 56 34 12, whatever the byte order of the host machine.
void PutLittleEndian32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

RadioReport BuildRadioReport(std::span<const uint8_t> command) {
    RadioReport report{};
    std::copy_n(command.begin(), std::min(command.size(), kRadioBlockBytes), report.begin() + 1);
    return report;
}

bool RadioReplyAccepted(std::span<const uint8_t> command, const RadioReport& reply) {
    // Too short to hold a command head, so there is nothing to compare and the reads below would
    // run past the end.
    if (command.size() < 4) return true;
    const uint8_t* payload = reply.data() + 1;
    // The begin command also has number 4 but carries EE where the others have AA. Without this
    // branch it would count as unacknowledged and pass with any reply.
    if (std::equal(CMD_54LXX_BEGIN.head.begin(), CMD_54LXX_BEGIN.head.end(), command.begin())) {
        return std::equal(CMD_54LXX_BEGIN.head.begin(), CMD_54LXX_BEGIN.head.end(), payload);
    }
    const bool acknowledged = command[0] >= 1 && command[0] <= 4 && command[1] == 0xAA && command[2] == 0x55;
    if (!acknowledged) return true;
    // The reply to 01 AA 55 00 must start 01 AA 55 00 5A A5 0F F0.
    return payload[0] == command[0] && payload[1] == 0xAA && payload[2] == 0x55 && payload[3] == 0 &&
           std::equal(kRadioAckPattern.begin(), kRadioAckPattern.end(), payload + 4);
}

// Index 0 is the report id, so these are payload bytes 8 and 9: 01 and 23 give 0x0123.
uint16_t RadioVersionOf(const RadioReport& reply) { return static_cast<uint16_t>(reply[9] << 8 | reply[10]); }

uint32_t Crc32Block(std::span<const uint8_t, kRadioBlockBytes> block, std::optional<uint32_t> previous) {
    // zlib takes a finished CRC as the start value and undoes the final inversion itself, so
    // results chain from block to block without adjustment.
    const uLong start = previous ? *previous : crc32(0L, Z_NULL, 0);
    return static_cast<uint32_t>(crc32(start, block.data(), static_cast<uInt>(block.size())));
}

// 100 bytes give 163 / 64 = 2 blocks, and 128 bytes give 191 / 64 = 2 as well.
uint64_t RadioBlockCount(uint64_t n) { return (n + kRadioBlockBytes - 1) / kRadioBlockBytes; }

std::array<uint8_t, kRadioBlockBytes> RadioBlock(std::span<const uint8_t> image, uint64_t k) {
    std::array<uint8_t, kRadioBlockBytes> block{};
    const uint64_t offset = k * kRadioBlockBytes;
    // Past the end the block is all zeros; returning here also keeps the unsigned subtraction
    // below from wrapping.
    if (offset >= image.size()) return block;
    const size_t take = static_cast<size_t>(std::min<uint64_t>(kRadioBlockBytes, image.size() - offset));
    std::copy_n(image.begin() + static_cast<ptrdiff_t>(offset), take, block.begin());
    return block;
}

// The percentage of bytes before block k, halved: for n = 6400 and k = 50 it is 320000 / 6400 / 2
// = 25. The last block reaches 49 at most.
int RadioProgress(uint64_t k, uint64_t n) { return n == 0 ? 0 : static_cast<int>(6400 * k / n / 2); }

namespace {

// Steps 1-4 of an exchange: the set, the wait, the get, all under the device's lock.
int Exchange(RadioChipHost& host, std::span<const uint8_t> command, uint32_t waitMs, RadioReport& reply) {
    if (!host.DevicePresent()) return 0;
    reply = BuildRadioReport(command);
    bool set = false;
    {
        std::lock_guard lock(host.DeviceLock());
        set = host.Device().SetFeature(reply.data(), kRadioReportBytes);
        host.Pause(waitMs);
    }
    if (!set) return 0;
    std::lock_guard lock(host.DeviceLock());
    // The buffer still holds the command. Left uncleared, it could pass for the device's echo in
    // RadioReplyAccepted if the get did not overwrite it.
    reply.fill(0);
    return host.Device().GetFeature(reply.data(), kRadioReportBytes) ? 1 : 0;
}

}  // namespace

int Send54lxxCommand(RadioChipHost& host, std::span<const uint8_t> command, uint32_t waitMs) {
    RadioReport reply{};
    if (!Exchange(host, command, waitMs, reply)) return 0;
    // A missing reply fails even for commands whose reply content is not checked.
    return RadioReplyAccepted(command, reply) ? 1 : 0;
}

int Send54lxxQuery(RadioChipHost& host, RadioReport& reply) {
    const auto command = Command<4>(CMD_54LXX_QUERY_VERSION);
    return Exchange(host, command, CMD_54LXX_QUERY_VERSION.waitMs, reply);
}

int Send54lxxData(RadioChipHost& host, std::span<const uint8_t, kRadioBlockBytes> block) {
    if (!host.DevicePresent()) return 0;
    const RadioReport report = BuildRadioReport(block);
    bool set = false;
    {
        std::lock_guard lock(host.DeviceLock());
        set = host.Device().SetFeature(report.data(), kRadioReportBytes);
    }
    if (!set) return 0;
    // Paces the blocks, which have no reply to wait for. The lock is already released, so others
    // can use the device between blocks.
    host.Pause(kDataBlockPauseMs);
    return 1;
}

uint16_t Read54lxxVersion(RadioChipHost& host) {
    RadioReport reply{};
    if (!Send54lxxQuery(host, reply)) {
        host.Log(L"54LXX Firmware version：error");
        return 0;
    }
    const uint16_t version = RadioVersionOf(reply);
    host.Log(L"54LXX Firmware version：" + Hex4(version));
    host.ShowRadioVersion(Hex4(version));
    return version;
}

int Send54lxxBlockCount(RadioChipHost& host, uint32_t count) {
    auto command = Command<12>(CMD_54LXX_BLOCK_COUNT);
    command[6] = 0x01;  // 00 00 01 00
    // Payload bytes 8-11: a count of 1000 (0x3E8) goes out as E8 03 00 00.
    PutLittleEndian32(command.data() + 8, count);
    return Send54lxxCommand(host, command, CMD_54LXX_BLOCK_COUNT.waitMs);
}

int Send54lxxChecksum(RadioChipHost& host, uint32_t crc) {
    wchar_t text[32];
    std::swprintf(text, 32, L"CS：0x%02x%02x%02x%02x", crc >> 24 & 0xFF, crc >> 16 & 0xFF, crc >> 8 & 0xFF, crc & 0xFF);
    tolv::OutputDebugText(text);
    auto command = Command<12>(CMD_54LXX_CHECKSUM);
    PutLittleEndian32(command.data() + 8, crc);
    return Send54lxxCommand(host, command, CMD_54LXX_CHECKSUM.waitMs);
}

uint32_t Send54lxxImage(RadioChipHost& host, std::span<const uint8_t> image) {
    const uint64_t n = image.size();
    // Past this point there is at least one block, so crc holds a value when it is read at the
    // end.
    if (n == 0) return 0;
    std::optional<uint32_t> crc;
    for (uint64_t k = 0, blocks = RadioBlockCount(n); k < blocks; ++k) {
        const std::array<uint8_t, kRadioBlockBytes> block = RadioBlock(image, k);
        // Covers the zero padding too: a 100-byte image is summed over 128 bytes, exactly what the
        // device receives.
        crc = Crc32Block(block, crc);
        if (!Send54lxxData(host, block)) {
            host.Broadcast(UPDATER_STATUS_FAILED, 0);
            return 0;
        }
        const int progress = RadioProgress(k, n);
        host.SetProgress(progress);
        host.Broadcast(UPDATER_STATUS_PROGRESS, progress);
    }
    wchar_t text[48];
    std::swprintf(text, 48, L"数据下载CRC 值：  %d", static_cast<int32_t>(*crc));
    tolv::OutputDebugText(text);
    return *crc;
}

int Run54lxxUpgrade(RadioChipHost& host, std::span<const uint8_t> image) {
    if (image.empty()) return 0;
    host.SetProgressRange(0, 100);
    host.SetProgress(0);
    // The step number in the log tells which of the six steps stopped the run.
    auto fail = [&](int step) {
        host.Broadcast(UPDATER_STATUS_FAILED, 0);
        host.Log(L"54LXX Upgrade failed " + std::to_wstring(step));
        return 0;
    };
    const auto begin = Command<4>(CMD_54LXX_BEGIN);
    if (!Send54lxxCommand(host, begin, CMD_54LXX_BEGIN.waitMs)) return fail(1);
    host.Pause(kStepPauseMs);
    const auto phase1 = Command<4>(CMD_54LXX_PHASE1);
    if (!Send54lxxCommand(host, phase1, CMD_54LXX_PHASE1.waitMs)) return fail(2);
    host.Pause(kStepPauseMs);
    const auto phase2 = Command<4>(CMD_54LXX_PHASE2);
    if (!Send54lxxCommand(host, phase2, CMD_54LXX_PHASE2.waitMs)) return fail(3);
    host.Pause(kStepPauseMs);
    // Uses the same rounding as the loop in Send54lxxImage, so the announced count matches the
    // blocks sent.
    if (!Send54lxxBlockCount(host, static_cast<uint32_t>(RadioBlockCount(image.size())))) return fail(4);
    host.Pause(kStepPauseMs);
    const uint32_t crc = Send54lxxImage(host, image);
    if (crc == 0) return fail(5);
    if (!Send54lxxChecksum(host, crc)) return fail(6);
    host.Pause(kFinishPauseMs);
    const auto finish = Command<4>(CMD_54LXX_FINISH);
    Send54lxxCommand(host, finish, CMD_54LXX_FINISH.waitMs);  // any reply, or none, passes
    host.Log(L"54LXX Upgrade successful");
    // One above the highest value RadioProgress gives, and the value RunIapTransfer starts from
    // when flow is set.
    host.SetProgress(50);
    return 1;
}

}  // namespace halvane
