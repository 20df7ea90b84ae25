/*
 * Plays the device side of the command protocol in memory: a report is decoded, perhaps bent by a
 * fault a test has set, run against byte arrays and turned into reply frames. Both firmware models
 * go through one helper, which asks the state for its replies and then sends them on the port. A
 * table ties the data commands to the arrays, so a read and a write command can meet on the same
 * bytes. The state also records what arrives, and its one mutex guards memory, faults and records
 * together.
 */
#include "sim/command_firmware.h"

#include "devices/mouse/packed_event_image.h"

#include <algorithm>
#include <cstring>

namespace tolv::sim {
namespace {

// The values serve only as keys into spaces_. A new one needs an entry in the CommandSetState
// constructor, because Memory uses at(), which throws on a missing key.
enum Space : int { kInfo, kBlock, kDefaultKeys, kKeys, kColours, kMacros, kShoot, kLightFrame, kStatus, kKeyBytes,
                   kSecondaryKeys };

struct CommandRow {
    uint8_t command;
    int space;
    bool write;
};

// Which address space each data command reads or writes.
constexpr CommandRow kCommandTable[] = {
    {HID_CMD_READ_INFO, kInfo, false},
    {HID_CMD_READ_BLOCK, kBlock, false},
    {HID_CMD_WRITE_BLOCK, kBlock, true},
    {HID_CMD_READ_DEFAULT_KEYS, kDefaultKeys, false},
    {HID_CMD_READ_KEYS, kKeys, false},
    {HID_CMD_WRITE_KEYS, kKeys, true},
    {HID_CMD_READ_KEY_COLOURS, kColours, false},
    {HID_CMD_WRITE_KEY_COLOURS, kColours, true},
    {HID_CMD_LIGHT_FRAME, kLightFrame, true},
    {HID_CMD_WRITE_MACROS, kMacros, true},
    {HID_CMD_WRITE_SHOOT, kShoot, true},
    {HID_CMD_READ_STATUS, kStatus, false},
    {HID_CMD_READ_KEY_BYTES, kKeyBytes, false},
    {HID_CMD_WRITE_SECONDARY_KEYS, kSecondaryKeys, true},
};

// Commands without an address space, such as those for sessions and reachability, have no row, so
// null is an ordinary result that callers must test for.
const CommandRow* FindRow(uint8_t command) {
    for (const auto& row : kCommandTable) {
        if (row.command == command) return &row;
    }
    return nullptr;
}

}  // namespace

CommandSetLayout GenericLayout() {
    CommandSetLayout layout;
    layout.info[5] = 11;  // keys
    layout.info[6] = 5;   // macro slots
    // Two-byte values go low byte first: 0x3955 is stored as 0x55, 0x39, and the largest position,
    // 520 (0x0208), as 0x08, 0x02.
    layout.info[9] = static_cast<uint8_t>(SIM_SENSOR_ID);
    layout.info[10] = static_cast<uint8_t>(SIM_SENSOR_ID >> 8);
    layout.info[11] = SIM_DPI_STEP;
    layout.info[12] = static_cast<uint8_t>(SIM_MAX_DPI_POSITION);
    layout.info[13] = static_cast<uint8_t>(SIM_MAX_DPI_POSITION >> 8);
    layout.info[14] = static_cast<uint8_t>(SIM_MIN_DPI);
    layout.info[15] = static_cast<uint8_t>(SIM_MIN_DPI >> 8);
    layout.deviceId = {0x12, 0x09, 0x00, 0x01, 0x00, 0x00};
    return layout;
}

// The parameter is already moved from when the body runs, so the body must read layout_ instead.
CommandSetState::CommandSetState(CommandSetLayout layout) : layout_(std::move(layout)) {
    spaces_[kInfo].assign(layout_.info.begin(), layout_.info.end());
    spaces_[kBlock].assign(layout_.blockBytes, 0);
    spaces_[kDefaultKeys] = layout_.defaultKeys;
    // Defaults shorter than keyBytes are padded with zeros and longer ones cut. The working keys
    // start as a copy of the result, so later key writes leave the defaults alone.
    spaces_[kDefaultKeys].resize(layout_.keyBytes, 0);
    spaces_[kKeys] = spaces_[kDefaultKeys];
    spaces_[kColours].assign(layout_.colourBytes, 0);
    spaces_[kMacros].assign(layout_.macroBytes, 0);
    spaces_[kShoot].assign(layout_.shootBytes, 0);
    spaces_[kLightFrame].assign(layout_.lightFrameBytes, 0);
    spaces_[kStatus].assign(layout_.statusBytes, 0);
    spaces_[kKeyBytes].assign(layout_.keyByteTableBytes, 0);
    spaces_[kSecondaryKeys].assign(layout_.keyBytes, 0);
}

// Needs mutex_ held, as the pointer leads into live memory. When the result is null, isWrite keeps
// the caller's value.
std::vector<uint8_t>* CommandSetState::SpaceOf(uint8_t command, bool& isWrite) {
    const CommandRow* row = FindRow(command);
    if (!row) return nullptr;
    isWrite = row->write;
    return &spaces_[row->space];
}

// Looks only at a chunk written to address 0; later chunks of the image pass with no check of
// their own.
uint8_t CommandSetState::CheckPackedImage(const CommandFrame& frame, const std::vector<uint8_t>& space) const {
    const uint8_t command = frame.Command();
    if (!layout_.packedImages || (command != HID_CMD_WRITE_MACROS && command != HID_CMD_WRITE_SHOOT) ||
        frame.Address() != 0) {
        return 0;
    }
    // The first chunk carries the image's header: what the device looks at before it takes it.
    const auto data = frame.Data();
    // The length test comes first so that the four header bytes are read only when the frame
    // carries them. Both header fields are little-endian: bytes 0x34, 0x12 would read as 0x1234.
    if (frame.Length() < 4 || size_t(data[0] | data[1] << 8) != PACKED_IMAGE_SIGNATURE) return HID_STATUS_ERROR_FF;
    // An image may fill the area exactly: with 0x4000 bytes of macro memory a declared size of
    // 0x4000 passes and 0x4001 is refused.
    if (size_t(data[2] | data[3] << 8) > space.size()) return HID_STATUS_ERROR_FE;
    return 0;
}

std::vector<uint8_t> CommandSetState::Reply(const CommandFrame& frame, uint8_t status) const {
    CommandFrame reply = CommandFrame::Build(frame.Command(), frame.Length(), frame.Address(), {}, status);
    return std::vector<uint8_t>(reply.Bytes().begin(), reply.Bytes().end());
}

// Holds the lock from decoding to the last reply, so a frame's memory change, records and fault
// count form one step for other threads.
bool CommandSetState::Answer(std::span<const uint8_t> report, std::vector<std::vector<uint8_t>>& replies) {
    std::lock_guard lock(mutex_);
    replies.clear();
    const CommandFrame frame = CommandFrame::FromBytes(report);
    const uint8_t command = frame.Command();

    // Works on a copy, since the entry may be erased below while its settings still shape this
    // reply. With passFirst 2 and times 1, two frames are answered normally, the third gets the
    // fault, and the fourth is normal again.
    CommandFault fault;
    if (auto it = faults_.find(command); it != faults_.end()) {
        if (it->second.passFirst > 0) {
            --it->second.passFirst;
        } else {
            fault = it->second;
            // Only a positive count runs down; -1 never reaches zero, so that fault stays until it
            // is replaced or cleared.
            if (it->second.times > 0 && --it->second.times == 0) faults_.erase(it);
        }
    }
    if (fault.failWrite) return false;  // never received: nothing is listed or answered
    // Light frames come a thousand chunks a second for as long as the device runs: they are
    // counted and their last frames kept, not listed.
    if (command != HID_CMD_LIGHT_FRAME) commands_.push_back(command);
    // The command is listed but not carried out: memory, session and the remembered last reply
    // stay as they were.
    if (fault.silent) return true;

    // Frame checks first: a real device rejects what it cannot trust.
    const bool wellFormed = report.size() == HID_REPORT_SIZE && frame.ReportId() == HID_REPORT_ID &&
                            frame.ChecksumValid() && frame.Length() <= HID_PAYLOAD_MAX;
    std::vector<uint8_t> reply;
    if (!wellFormed) {
        reply = Reply(frame, HID_STATUS_ERROR_FF);
    } else {
        switch (command) {
            case HID_CMD_SESSION_BEGIN:
                sessionOpen_ = true;
                reply = Reply(frame, 0);
                break;
            case HID_CMD_SESSION_END:
                sessionOpen_ = false;
                reply = Reply(frame, 0);
                break;
            case HID_CMD_LIGHT_CONTROL:
                reply = Reply(frame, 0);
                break;
            case HID_CMD_REACHABILITY:
                reply = Reply(frame, 0);
                // Changing data after Reply has built the frame is fine here, because every reply
                // is sealed again below.
                reply[CommandFrame::kData] = 0xFF;
                reply[CommandFrame::kData + 1] = 0xFF;
                break;
            case HID_CMD_READ_DEVICE_ID:
                reply = Reply(frame, 0);
                std::memcpy(reply.data() + CommandFrame::kData, layout_.deviceId.data(), layout_.deviceId.size());
                break;
            default: {
                bool isWrite = false;
                std::vector<uint8_t>* space = SpaceOf(command, isWrite);
                if (!space) {
                    reply = Reply(frame, HID_STATUS_ERROR_FF);
                    break;
                }
                // Added in 32 bits, since a 16-bit sum could wrap and pass the test: 0xFFF0 + 0x20
                // gives 0x10010. A range ending exactly at the memory's size is accepted, so 16
                // bytes at 0x0FF0 fit a 0x1000-byte space.
                const uint32_t end = static_cast<uint32_t>(frame.Address()) + frame.Length();
                if (end > space->size()) {
                    reply = Reply(frame, HID_STATUS_ERROR_FE);
                    break;
                }
                if (const uint8_t refused = CheckPackedImage(frame, *space); refused) {
                    reply = Reply(frame, refused);
                    break;
                }
                // A write's reply carries no data, only the echo and status 0; a read's is filled
                // from memory below.
                reply = Reply(frame, 0);
                if (isWrite) {
                    std::memcpy(space->data() + frame.Address(), frame.Data().data(), frame.Length());
                    if (command == HID_CMD_LIGHT_FRAME) {
                        RecordLightChunk(frame);
                    } else {
                        // Keeps whether a session was open at this moment, so tests can tell
                        // writes made outside one. Refused writes never get here.
                        writes_.push_back({command, frame.Address(), frame.Length(), sessionOpen_});
                    }
                } else {
                    std::memcpy(reply.data() + CommandFrame::kData, space->data() + frame.Address(), frame.Length());
                }
                break;
            }
        }
    }
    // Forced after the command has run, so a write can change memory and still be reported as
    // failed.
    if (fault.status) reply[CommandFrame::kStatus] = fault.status;
    if (fault.replyCommand) reply[CommandFrame::kCommand] = fault.replyCommand;
    CommandFrame sealed = CommandFrame::FromBytes(reply);
    // The checksum must cover the data and forced bytes put in since the frame was built.
    sealed.Seal();
    reply.assign(sealed.Bytes().begin(), sealed.Bytes().end());

    for (uint8_t i = 0; i < fault.staleReplies; ++i) {
        std::vector<uint8_t> stale = lastReply_;
        // A stale reply has to carry another command than the one asked. If the last reply is
        // missing or has the same command, one is made up for the next code; the cast wraps 0xFF
        // to 0.
        if (stale.empty() || stale[CommandFrame::kCommand] == command) {
            stale = Reply(CommandFrame::Build(static_cast<uint8_t>(command + 1), 0, 0), 0);
        }
        replies.push_back(stale);
    }
    if (!fault.withholdReply) replies.push_back(reply);
    // Remembered even when withheld, so it can turn up later as a stale reply to another command.
    lastReply_ = reply;
    return true;
}

void CommandSetState::SetFault(uint8_t command, const CommandFault& fault) {
    std::lock_guard lock(mutex_);
    faults_[command] = fault;
}

void CommandSetState::ClearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

// Returns a copy, and the read and write commands of one space give the same bytes. A command
// without a space gives an empty vector.
std::vector<uint8_t> CommandSetState::Memory(uint8_t command) const {
    std::lock_guard lock(mutex_);
    const CommandRow* row = FindRow(command);
    if (!row) return {};
    return spaces_.at(row->space);
}

void CommandSetState::SetMemory(uint8_t command, uint32_t address, std::span<const uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    const CommandRow* row = FindRow(command);
    if (!row) return;
    std::vector<uint8_t>& space = spaces_[row->space];
    // Grows the space instead of refusing, with zeros in any gap. Answer checks against the
    // current size, so the host can then reach the added bytes too.
    if (address + bytes.size() > space.size()) space.resize(address + bytes.size(), 0);
    std::copy(bytes.begin(), bytes.end(), space.begin() + address);
}

std::vector<WriteRecord> CommandSetState::Writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

std::vector<uint8_t> CommandSetState::Commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

bool CommandSetState::SessionOpen() const {
    std::lock_guard lock(mutex_);
    return sessionOpen_;
}

void CommandSetState::PowerLost() {
    std::lock_guard lock(mutex_);
    sessionOpen_ = false;
    // Without this, a stale-reply fault could send an answer from before the power cut. Faults and
    // records are kept.
    lastReply_.clear();
}

uint32_t CommandSetState::LightFrames() const {
    std::lock_guard lock(mutex_);
    return lightFrames_;
}

std::vector<std::vector<uint8_t>> CommandSetState::LightFrameRecords() const {
    std::lock_guard lock(mutex_);
    return {lightFrameRecords_.begin(), lightFrameRecords_.end()};
}

// Chunks must arrive in order without gaps. After 32 bytes at address 0 the next must start at 32;
// one at 64 closes the frame, which keeps its first 32 bytes, and chunks are dropped until the
// next address 0.
void CommandSetState::RecordLightChunk(const CommandFrame& frame) {
    if (frame.Address() == 0) {
        ++lightFrames_;
        // Drops the oldest record before adding one, so the deque never exceeds kLightFrameHistory
        // while lightFrames_ goes on counting.
        if (lightFrameRecords_.size() == kLightFrameHistory) lightFrameRecords_.pop_front();
        lightFrameRecords_.emplace_back();
        lightFrameOpen_ = true;
    } else if (!lightFrameOpen_ || lightFrameRecords_.empty() || frame.Address() != lightFrameRecords_.back().size()) {
        // Not the next chunk of the frame under way: a chunk of a frame whose beginning never
        // came. It and the rest of that frame belong to no frame recorded.
        lightFrameOpen_ = false;
        return;
    }
    std::vector<uint8_t>& record = lightFrameRecords_.back();
    const size_t end = size_t(frame.Address()) + frame.Length();
    if (record.size() < end) record.resize(end, 0);
    std::copy_n(frame.Data().begin(), frame.Length(), record.begin() + frame.Address());
}

void CommandSetState::ClearRecords() {
    std::lock_guard lock(mutex_);
    writes_.clear();
    commands_.clear();
    lightFrames_ = 0;
    lightFrameRecords_.clear();
    // The record under way is gone, so the rest of its chunks must be dropped until a new frame
    // begins.
    lightFrameOpen_ = false;
}

namespace {

// Answer has released the state's mutex by the time replies are sent, so SendInput runs outside
// that lock. False means nothing was taken and nothing is sent.
bool AnswerOn(CommandSetState& state, DevicePort& port, std::span<const uint8_t> report) {
    std::vector<std::vector<uint8_t>> replies;
    if (!state.Answer(report, replies)) return false;
    for (const auto& reply : replies) port.SendInput(reply);
    return true;
}

}  // namespace

bool CommandSetFirmware::OnOutputReport(DevicePort& port, std::span<const uint8_t> report) {
    return AnswerOn(*state_, port, report);
}

bool ReceiverFirmware::OnOutputReport(DevicePort& port, std::span<const uint8_t> report) {
    // With no link the frame never reaches the linked state: it is not listed there and uses up no
    // fault count. The host gets its own report back with the command byte replaced and the
    // checksum renewed.
    if (!Reachable()) {
        CommandFrame reply = CommandFrame::FromBytes(report);
        reply.MutableBytes()[CommandFrame::kCommand] = HID_RECEIVER_NO_LINK;
        reply.Seal();
        port.SendInput(reply.Bytes());
        return true;
    }
    // The receiver passes on what the device did not take.
    return AnswerOn(*linked_, port, report);
}

void ReceiverFirmware::SetReachable(bool reachable) {
    std::lock_guard lock(mutex_);
    reachable_ = reachable;
}

bool ReceiverFirmware::Reachable() const {
    std::lock_guard lock(mutex_);
    return reachable_;
}

// Each call of a factory makes its own state, so two devices of the same model share no memory,
// faults or records.
void RegisterCommandSetModels(ModelRegistry& registry) {
    registry.Register("command-set", [] {
        return std::make_unique<CommandSetFirmware>(std::make_shared<CommandSetState>(GenericLayout()));
    });
    registry.Register("receiver", [] {
        return std::make_unique<ReceiverFirmware>(std::make_shared<CommandSetState>(GenericLayout()));
    });
}

}  // namespace tolv::sim
