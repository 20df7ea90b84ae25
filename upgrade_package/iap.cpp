/*
 * Programs a chip through its bootloader with fixed-size HID reports. RunIapTransfer erases, sends
 * the whole image once to program and again to verify, then sends two closing commands. Erase and
 * chunk commands each wait for a two-byte acknowledgement before the next command goes out, and
 * the first failure ends the run with the error number of its step. The shared atomic progress
 * value is written before the work it stands for.
 */
#include "upgrade_package/iap.h"

#include <algorithm>
#include <array>

#include "core/hid_interface.h"

namespace halvane {

std::optional<std::vector<uint8_t>> PrepareIapImage(std::span<const uint8_t> resource) {
    // The limit is itself a multiple of 4, so the padding below cannot push an accepted image past
    // it.
    if (resource.size() > kIapImageCapacity) return std::nullopt;
    std::vector<uint8_t> image(resource.begin(), resource.end());
    // 5 bytes become (5 + 3) / 4 * 4 = 8; 8 bytes stay 8 and an empty resource stays empty.
    image.resize((image.size() + 3) / 4 * 4, 0);
    return image;
}

int IapProgress(bool flow, bool verifying, uint64_t s, uint64_t length) {
    // An empty image gets the start value of its phase, which avoids dividing by zero below.
    if (length == 0) return flow ? (verifying ? 80 : 60) : (verifying ? 55 : 10);
    // Halfway gives 1000 / 100 = 10, so 70 or 90. As s stays below length in IapWriteImage, the
    // quotient ends at 19 at most.
    if (flow) return static_cast<int>(s * 2000 / length / 100) + (verifying ? 80 : 60);
    return static_cast<int>(s * 4500 / length / 100) + (verifying ? 55 : 10);
}

std::vector<uint8_t> IapChunkCommand(uint8_t command, uint32_t offset, std::span<const uint8_t> data) {
    // The length must fit one byte, which 32-byte chunks do. Offset 0x1234 goes out as 34 12.
    std::vector<uint8_t> bytes = {command, static_cast<uint8_t>(data.size()), static_cast<uint8_t>(offset & 0xFF),
                                  static_cast<uint8_t>(offset >> 8 & 0xFF)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

bool IapWriteCommand(HidInterface& boot, std::span<const uint8_t> command) {
    if (command.size() + 1 > kIapReportBytes) return false;
    std::array<uint8_t, kIapReportBytes> report{};
    // Byte 0 stays 0 as the report id, which is why a command may have at most 512 bytes.
    std::copy(command.begin(), command.end(), report.begin() + 1);
    uint32_t written = 0;
    return boot.WriteReport(report.data(), kIapReportBytes, &written, kIapTimeoutMs);
}

bool IapReadReply(HidInterface& boot, uint8_t* reply, size_t length) {
    if (length + 1 > kIapReportBytes) return false;
    std::array<uint8_t, kIapReportBytes> report{};
    uint32_t read = 0;
    if (!boot.ReadReport(report.data(), kIapReportBytes, &read, kIapTimeoutMs)) return false;
    std::copy_n(report.begin() + 1, length, reply);
    return true;
}

namespace {

bool Acknowledged(HidInterface& boot) {
    uint8_t reply[2] = {0xFF, 0xFF};
    return IapReadReply(boot, reply, 2) && reply[0] == 0 && reply[1] == 0;
}

}  // namespace

bool IapErase(HidInterface& boot) {
    const uint8_t command[] = {IAP_CMD_ERASE, 0x02, 0x00, 0x00};
    return IapWriteCommand(boot, command) && Acknowledged(boot);
}

bool IapEnd(HidInterface& boot) {
    const uint8_t command[] = {IAP_CMD_END, 0x02, 0x00, 0x00};
    return IapWriteCommand(boot, command);
}

bool IapSendFinalCommand(HidInterface& boot) {
    const uint8_t command[] = {IAP_CMD_FINAL, 0x01, 0x01};
    return IapWriteCommand(boot, command);
}

bool IapWriteImage(HidInterface& boot, uint8_t command, std::span<const uint8_t> image, bool flow,
                   std::atomic<int>& progress) {
    const bool verifying = command == IAP_CMD_VERIFY;
    for (size_t s = 0; s < image.size(); s += kIapChunkBytes) {
        progress = IapProgress(flow, verifying, s, image.size());
        // The last chunk may be shorter: 100 bytes go out as 32, 32, 32 and 4.
        const size_t c = std::min(kIapChunkBytes, image.size() - s);
        // The offset field keeps the low 16 bits only: it wraps to 0 after 64 KiB, as the
        // bootloader counts the chunks in order.
        const std::vector<uint8_t> bytes = IapChunkCommand(command, static_cast<uint32_t>(s), image.subspan(s, c));
        if (!IapWriteCommand(boot, bytes) || !Acknowledged(boot)) return false;
    }
    return true;
}

int RunIapTransfer(HidInterface& boot, std::span<const uint8_t> image, bool flow, std::atomic<int>& progress) {
    // Checked before anything is copied or sent.
    if (image.size() > kIapRunCapacity) return IAP_ERR_TOO_LARGE;
    if (!boot.IsOpen()) return IAP_ERR_NO_HANDLE;
    progress = flow ? 50 : 0;
    if (!IapErase(boot)) return IAP_ERR_ERASE;
    // Equals what IapProgress gives for s = 0, so the value does not jump when the chunks start.
    progress = flow ? 60 : 10;
    if (!IapWriteImage(boot, IAP_CMD_PROGRAM, image, flow, progress)) return IAP_ERR_PROGRAM;
    progress = flow ? 80 : 55;
    if (!IapWriteImage(boot, IAP_CMD_VERIFY, image, flow, progress)) return IAP_ERR_VERIFY;
    IapEnd(boot);  // neither result changes the outcome
    IapSendFinalCommand(boot);
    // Progress is still below 100 here, as the last chunk's value is 99 at most.
    return 0;
}

}  // namespace halvane
