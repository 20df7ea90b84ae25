#pragma once
// The firmware side of the 64-byte command set: a device with an address space per command,
// sessions, and a receiver that forwards to the device linked to it. Device kinds describe
// their memory with a CommandSetLayout; there is one model for all of them.
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "core/command_frame.h"
#include "sim/firmware_model.h"

namespace tolv::sim {

// Sizes and first contents of a device's memories.
struct CommandSetLayout {
    std::array<uint8_t, 35> info{};     // what HID_CMD_READ_INFO returns
    std::array<uint8_t, 6> deviceId{};  // what HID_CMD_READ_DEVICE_ID returns
    uint32_t blockBytes = 0x1000;       // settings blocks and the active-profile byte
    uint32_t keyBytes = 2 * HID_TABLE_MAX;  // two key layers
    uint32_t colourBytes = 8 * 512;
    uint32_t macroBytes = 0x4000;
    uint32_t shootBytes = 0x1000;
    uint32_t lightFrameBytes = 1024;
    uint32_t statusBytes = 64;
    uint32_t keyByteTableBytes = 256;
    std::vector<uint8_t> defaultKeys;   // HID_CMD_READ_DEFAULT_KEYS; also the first key tables
    // The macro and shoot areas take packed event images only: a first chunk whose signature
    // is wrong is refused (0xFF), one whose image is longer than the area (0xFE).
    bool packedImages = false;
};

// The sensor the simulated devices report by default. Its maximum is, as its firmware reports
// it, a position on the sensor's DPI scale (position x step = DPI): 520 x 50 = 26000 DPI. The
// minimum is in DPI.
inline constexpr uint16_t SIM_SENSOR_ID = 0x3955;
inline constexpr uint8_t SIM_DPI_STEP = 50;
inline constexpr uint16_t SIM_MAX_DPI_POSITION = 26000 / SIM_DPI_STEP;
inline constexpr uint16_t SIM_MIN_DPI = 50;

// A layout with plausible identity bytes: 11 keys, 5 macro slots, the default sensor above
// (26000 maximum and 50 minimum DPI), device id 1209 0001 0000.
CommandSetLayout GenericLayout();

struct CommandFault {
    bool silent = false;         // no reply at all
    uint8_t staleReplies = 0;    // replies to an earlier command sent first
    bool withholdReply = false;  // with staleReplies: the right reply never follows
    uint8_t status = 0;          // reply status byte to force (0xFF, 0xFE), 0 for none
    uint8_t replyCommand = 0;    // byte 3 of the reply to force, 0 to echo the command
    bool failWrite = false;      // the host's write of the frame fails; the device takes nothing
    int times = -1;              // frames the fault applies to; -1 for all
    int passFirst = 0;           // frames of the command answered normally before the fault applies
};

struct WriteRecord {
    uint8_t command = 0;
    uint16_t address = 0;
    uint8_t length = 0;
    bool insideSession = false;
};

// The device's memory and everything tests inspect. Shared by the device's own interface and
// by a receiver linked to it.
class CommandSetState {
public:
    explicit CommandSetState(CommandSetLayout layout);

    // Answers one frame into replies (none when the device stays silent); false when the
    // device does not take the frame at all (a failed-write fault), so the host's write fails.
    // Frames that are not 64-byte command reports with a valid checksum are answered with
    // status 0xFF; addresses beyond the memory of the command with status 0xFE. Every reply
    // echoes the command, the length and the address of its frame.
    bool Answer(std::span<const uint8_t> report, std::vector<std::vector<uint8_t>>& replies);
    // A fault of a command replaces the one set before for it.

    void SetFault(uint8_t command, const CommandFault& fault);
    void ClearFaults();

    std::vector<uint8_t> Memory(uint8_t command) const;  // of the command's address space
    void SetMemory(uint8_t command, uint32_t address, std::span<const uint8_t> bytes);
    // Every write and every command code received, in order, the light frames' chunks excepted
    // (LightFrames and LightFrameRecords keep those, bounded).
    std::vector<WriteRecord> Writes() const;
    std::vector<uint8_t> Commands() const;
    bool SessionOpen() const;
    // Power went away: the open session (kept in RAM) is gone; the memories (flash) stay.
    void PowerLost();
    // Light frames received: a frame begins with its chunk at address 0.
    uint32_t LightFrames() const;
    // The bytes of the last kLightFrameHistory frames, oldest first, each chunk at its address;
    // a chunk that does not continue the frame under way (its address-0 chunk never came) is
    // dropped with the rest of its frame.
    std::vector<std::vector<uint8_t>> LightFrameRecords() const;
    static constexpr size_t kLightFrameHistory = 1024;
    void ClearRecords();

private:
    std::vector<uint8_t>* SpaceOf(uint8_t command, bool& isWrite);
    std::vector<uint8_t> Reply(const CommandFrame& frame, uint8_t status) const;
    // The status a write of the macro or shoot area is refused with; 0 when it is taken.
    uint8_t CheckPackedImage(const CommandFrame& frame, const std::vector<uint8_t>& space) const;
    void RecordLightChunk(const CommandFrame& frame);  // under mutex_

    mutable std::mutex mutex_;
    CommandSetLayout layout_;
    std::map<int, std::vector<uint8_t>> spaces_;
    std::map<uint8_t, CommandFault> faults_;
    std::vector<WriteRecord> writes_;
    std::vector<uint8_t> commands_;
    std::vector<uint8_t> lastReply_;
    bool sessionOpen_ = false;
    uint32_t lightFrames_ = 0;
    std::deque<std::vector<uint8_t>> lightFrameRecords_;
    bool lightFrameOpen_ = false;  // chunks continue lightFrameRecords_.back()
};

// The device's own command interface.
class CommandSetFirmware : public FirmwareModel {
public:
    explicit CommandSetFirmware(std::shared_ptr<CommandSetState> state) : state_(std::move(state)) {}
    bool OnOutputReport(DevicePort& port, std::span<const uint8_t> report) override;
    bool OnSetFeature(DevicePort&, std::span<const uint8_t>) override { return false; }
    bool OnGetFeature(DevicePort&, std::span<uint8_t>) override { return false; }
    void OnPowerLost() override { state_->PowerLost(); }
    CommandSetState& State() { return *state_; }

private:
    std::shared_ptr<CommandSetState> state_;
};

// A 2.4 GHz receiver: forwards every frame to the linked device while it is reachable, and
// answers 0xAA in byte 3 while it is not.
class ReceiverFirmware : public FirmwareModel {
public:
    explicit ReceiverFirmware(std::shared_ptr<CommandSetState> linked) : linked_(std::move(linked)) {}
    bool OnOutputReport(DevicePort& port, std::span<const uint8_t> report) override;
    bool OnSetFeature(DevicePort&, std::span<const uint8_t>) override { return false; }
    bool OnGetFeature(DevicePort&, std::span<uint8_t>) override { return false; }
    void SetReachable(bool reachable);
    bool Reachable() const;
    CommandSetState& Linked() { return *linked_; }

private:
    std::shared_ptr<CommandSetState> linked_;
    mutable std::mutex mutex_;
    bool reachable_ = true;
};

// "command-set": a generic device of the command set; "receiver": a receiver with a generic
// device behind it, reachable.
void RegisterCommandSetModels(ModelRegistry& registry);

}  // namespace tolv::sim
