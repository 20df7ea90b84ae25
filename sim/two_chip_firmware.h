#pragma once
// The functional interface of the two-chip device: its radio chip takes new firmware through
// 65-byte feature reports (report id 0, 64 payload bytes) while the device runs normally.
//
// The host sets a command and reads the reply with a get. The firmware answers the version
// query, the begin command and the four acknowledged commands (1 prepare, 2 erase, 3 block
// count, 4 checksum) with the command's first bytes, a zero status and its acknowledgement
// pattern; after the block count every set is one 64-byte data block until the announced
// count has come. The checksum command is acknowledged only when its CRC-32 equals the one of
// the blocks received; the finish command then replaces the running image and version. Until
// then the old firmware stays, whatever happens (unplug, a wrong checksum, a new begin).
// A command out of order or a wrong checksum is answered with a nonzero status. A data phase
// that hears nothing for RADIO_RECEIVE_LAPSE_MS ends (its host went away): the blocks are
// dropped and the next set is a command again.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/firmware_model.h"

namespace tolv::sim {

class Bus;

// Told, after the firmware has handled it, of every report the host sent (1 the first): a test
// cuts a run at a chosen report with it, by unplugging the device or ending the host program.
class HostReportObserver {
public:
    void Set(std::function<void(size_t reports)> observer);
    // Counts one report and calls the observer outside the firmware's lock.
    void Tell();

private:
    mutable std::mutex mutex_;
    size_t reports_ = 0;
    std::function<void(size_t)> observer_;
};

// Where the two halves of the device are on the bus: its normal device and its bootloader,
// which replace each other when the device jumps into its bootloader and when the bootloader
// has programmed a new image. Without a bus the device never changes.
struct TwoChipNames {
    Bus* bus = nullptr;
    std::string device;      // the device in its normal mode
    std::string bootloader;  // the same device in its bootloader
};

inline constexpr size_t RADIO_REPORT_BYTES = 65;  // report id 0 and 64 payload bytes
inline constexpr size_t RADIO_BLOCK_BYTES = 64;
inline constexpr int64_t RADIO_RECEIVE_LAPSE_MS = 1000;
// The firmware's acknowledgement, in reply bytes 4-7 of commands 1 to 4.
inline constexpr uint8_t RADIO_ACK_PATTERN[4] = {0x5A, 0xA5, 0x0F, 0xF0};
// Status byte 3 of a refused command.
inline constexpr uint8_t RADIO_STATUS_OUT_OF_ORDER = 0x01;
inline constexpr uint8_t RADIO_STATUS_BAD_CHECKSUM = 0x02;

// The steps a test can make fail.
enum class RadioStep : uint8_t { Query, Begin, Prepare, Erase, BlockCount, Data, Checksum, Finish };
enum class RadioFault : uint8_t {
    RefuseSet,     // the set fails (the transfer is refused)
    RefuseGet,     // the reply cannot be read
    BadStatus,     // the reply repeats the command with a nonzero status byte
    WrongPattern,  // the reply carries another acknowledgement pattern
};

class TwoChipRadioFirmware final : public FirmwareModel {
public:
    // The version the radio chip runs, and the one a new image brings.
    explicit TwoChipRadioFirmware(uint16_t version = 0x0117, uint16_t versionAfterUpgrade = 0x0120,
                                  TwoChipNames names = {});

    bool OnOutputReport(DevicePort& port, std::span<const uint8_t> report) override;
    bool OnSetFeature(DevicePort& port, std::span<const uint8_t> report) override;
    bool OnGetFeature(DevicePort& port, std::span<uint8_t> reply) override;
    // A transfer under way is lost; the running firmware stays.
    void OnPowerLost() override;

    // Makes one step fail once (Data: the block of that index, counted from 0).
    void InjectFault(RadioStep step, RadioFault fault, uint32_t blockIndex = 0);
    void ClearFaults();

    uint16_t Version() const;
    void SetVersionAfterUpgrade(uint16_t version);
    // The running image (every block as received, zero fill included); empty before an upgrade.
    std::vector<uint8_t> Image() const;
    // The transfer under way: the count announced, the blocks received and the CRC-32 the
    // checksum command carried last.
    uint32_t AnnouncedBlocks() const;
    std::vector<std::vector<uint8_t>> ReceivedBlocks() const;
    std::optional<uint32_t> ChecksumReceived() const;
    uint32_t Upgrades() const;
    // Every feature report the host set (commands and data blocks alike).
    void SetReportObserver(std::function<void(size_t reports)> observer) { observer_.Set(std::move(observer)); }

private:
    bool HandleSet(std::span<const uint8_t> report, int64_t now);
    enum class State : uint8_t { Idle, Begun, Prepared, Erased, Receiving, Received, Verified };
    struct Fault {
        RadioStep step;
        RadioFault fault;
        uint32_t blockIndex;
    };
    // Under mutex_: takes a fault for the step (and block), if one is armed.
    std::optional<RadioFault> TakeFault(RadioStep step, uint32_t blockIndex = 0);
    void Acknowledge(const uint8_t* payload, uint8_t status, std::optional<RadioFault> fault);
    void ResetTransfer();

    mutable std::mutex mutex_;
    uint16_t version_;
    uint16_t versionAfter_;
    std::vector<uint8_t> image_;
    State state_ = State::Idle;
    uint32_t announced_ = 0;
    std::vector<std::vector<uint8_t>> blocks_;
    int64_t lastReceived_ = 0;  // when the block count or the last block came
    std::optional<uint32_t> checksum_;
    std::vector<uint8_t> reply_ = std::vector<uint8_t>(RADIO_BLOCK_BYTES, 0);
    bool refuseNextGet_ = false;
    std::vector<Fault> faults_;
    uint32_t upgrades_ = 0;
    TwoChipNames names_;
    HostReportObserver observer_;
};

// The bootloader of the two-chip device: 513-byte output reports (report id 0) carry erase
// (81 02 00 00), program (80 n offset-low offset-high data), verify (82, the same), end
// (83 02 00 00) and final (84 01 01); erase, program and verify are answered by an input report
// whose bytes 1-2 are 00 00, or 00 01 for a refused one. Chunks are taken in order, so the
// 16-bit offset field is checked against the position it wraps from. The new image replaces
// the running one at the final command only when every programmed byte was verified; the
// device then starts again in its normal mode with the new High-speed version.
inline constexpr size_t IAP_REPORT_BYTES = 513;

class TwoChipBootloaderFirmware final : public FirmwareModel {
public:
    explicit TwoChipBootloaderFirmware(uint16_t versionAfterUpgrade = 0x0105, TwoChipNames names = {});

    bool OnOutputReport(DevicePort& port, std::span<const uint8_t> report) override;
    bool OnSetFeature(DevicePort&, std::span<const uint8_t>) override { return false; }
    bool OnGetFeature(DevicePort&, std::span<uint8_t>) override { return false; }
    void OnPowerLost() override;

    // The chunk of that index (0 the first) of a command (0x80 program, 0x82 verify; 0x81 erase
    // with index 0) is answered 00 <status> once; status 0xFF: not answered at all.
    void InjectFault(uint8_t command, uint32_t index, uint8_t status);
    std::vector<uint8_t> Image() const;
    uint32_t Upgrades() const;
    // Offsets the program chunks carried, in order.
    std::vector<uint16_t> ProgramOffsets() const;
    // Every output report the host wrote.
    void SetReportObserver(std::function<void(size_t reports)> observer) { observer_.Set(std::move(observer)); }

private:
    bool HandleOutput(DevicePort& port, std::span<const uint8_t> report);
    void Reply(DevicePort& port, uint8_t status);

    mutable std::mutex mutex_;
    uint16_t versionAfter_;
    TwoChipNames names_;
    bool erased_ = false;
    std::vector<uint8_t> staging_;
    size_t verified_ = 0;
    bool complete_ = false;
    uint32_t programChunks_ = 0, verifyChunks_ = 0;
    std::vector<uint16_t> offsets_;
    std::vector<uint8_t> image_;
    uint32_t upgrades_ = 0;
    struct Fault {
        uint8_t command;
        uint32_t index;
        uint8_t status;
    };
    std::vector<Fault> faults_;
    HostReportObserver observer_;
};

// "two-chip" (radio version 0117, 0120 after an upgrade), "two-chip:VVVV", "two-chip:VVVV:NNNN"
// with hexadecimal versions, and "two-chip:VVVV:NNNN:DEVICE:BOOTLOADER" naming both halves
// of the device on the bus; "two-chip-boot:NNNN:BOOTLOADER:DEVICE", the bootloader whose image
// brings the High-speed version NNNN. The bus is the one the devices are added to.
void RegisterTwoChipModels(ModelRegistry& registry, Bus* bus = nullptr);

}  // namespace tolv::sim
