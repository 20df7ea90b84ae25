/*
 * Plays both halves of an upgradable HID device for tests: a radio model that takes an image
 * through feature reports, and a bootloader model that takes one through output reports. Each runs
 * its own sequence in which a command out of order is refused, collects the image aside, and
 * replaces image_ only once the collected bytes were checked. Request handling and the accessors
 * share state under the model's mutex_, while observers are called with it released. When a model
 * has to restart or turn into its other half, it queues the unplug and plug on the bus. Armed
 * faults change single steps, and each is used up when it strikes.
 */
#include "sim/two_chip_firmware.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "sim/sim_bus.h"

namespace tolv::sim {

namespace {

constexpr uint8_t kQuery[4] = {0x04, 0x00, 0x00, 0xC0};
constexpr uint8_t kBegin[4] = {0x04, 0xEE, 0x00, 0xEE};
constexpr uint8_t kFinish[4] = {0x05, 0xAA, 0x55, 0x00};
constexpr uint8_t kJump[3] = {0x06, 0xAA, 0x55};

// Host calls a device stays away while it starts again: enough for a host that lists before
// it opens to see it gone.
constexpr int kAwayCalls = 3;

// Counts down by deferring itself again: with calls = 3 the first two runs only queue the next
// one, and the third plugs the device.
void PlugAfter(Bus& bus, std::string name, int calls) {
    bus.Defer([name = std::move(name), calls](Bus& later) {
        if (calls > 1) {
            PlugAfter(later, name, calls - 1);
            return;
        }
        std::string error;
        later.Plug(name, error);
    });
}

// The device leaves the bus as one half and comes back as the other (or as itself, started
// again): gone at the host's next call, back a few calls later, so the host sees it go.
void Reenumerate(const TwoChipNames& names, const std::string& from, const std::string& to,
                 std::function<void(Bus&)> meanwhile = {}) {
    // A model built without a bus or without both names still completes its upgrade; it just never
    // leaves the bus.
    if (!names.bus || from.empty() || to.empty()) return;
    // The callers hold their model's mutex_ here, so the work is only queued. The lambda owns
    // copies of the names because it runs after the caller has returned.
    names.bus->Defer([from, to, meanwhile](Bus& bus) {
        std::string error;
        bus.Unplug(from, error);
        // Runs while the device is unplugged, so a change made here is in place before the host
        // can open the device again.
        if (meanwhile) meanwhile(bus);
        PlugAfter(bus, to, kAwayCalls);
    });
}

bool Starts(const uint8_t* payload, const uint8_t (&command)[4]) { return std::memcmp(payload, command, 4) == 0; }

// Commands 1 to 4: the number, AA 55, a zero byte.
bool IsAcknowledged(const uint8_t* payload) {
    return payload[0] >= 1 && payload[0] <= 4 && payload[1] == 0xAA && payload[2] == 0x55 && payload[3] == 0x00;
}

// Byte by byte, so the result does not depend on the host's byte order or on alignment: 00 02 00
// 00 gives 512.
uint32_t LittleEndian32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Takes exactly four hexadecimal digits of either case, so the value cannot overflow 16 bits:
// "0117" grows through 0x0, 0x01 and 0x011 to 0x0117, while "117" is refused.
std::optional<uint16_t> ParseVersion(const std::string& text) {
    if (text.size() != 4) return std::nullopt;
    uint16_t v = 0;
    for (const char c : text) {
        int d = 0;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return std::nullopt;
        v = static_cast<uint16_t>(v << 4 | d);
    }
    return v;
}

}  // namespace

TwoChipRadioFirmware::TwoChipRadioFirmware(uint16_t version, uint16_t versionAfterUpgrade, TwoChipNames names)
    : version_(version), versionAfter_(versionAfterUpgrade), names_(std::move(names)) {}

// Output reports are accepted and ignored; they do not reach the observer either.
bool TwoChipRadioFirmware::OnOutputReport(DevicePort&, std::span<const uint8_t>) { return true; }

// The first armed fault that fits wins and is removed, so arming the same one twice fails two
// attempts. The block index counts only for Data; for the other steps it is ignored.
std::optional<RadioFault> TwoChipRadioFirmware::TakeFault(RadioStep step, uint32_t blockIndex) {
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->step == step && (step != RadioStep::Data || it->blockIndex == blockIndex)) {
            const RadioFault f = it->fault;
            faults_.erase(it);
            return f;
        }
    }
    return std::nullopt;
}

// Drops only what was collected. The caller sets state_ itself, and the running image and version
// are not touched.
void TwoChipRadioFirmware::ResetTransfer() {
    announced_ = 0;
    blocks_.clear();
    checksum_.reset();
}

// Builds the reply for the next get: an accepted prepare gives 01 AA 55 00 5A A5 0F F0 and zeros.
// BadStatus replaces only a zero status, so a genuine refusal keeps its own code; WrongPattern
// leaves the status alone and turns 5A into A5.
void TwoChipRadioFirmware::Acknowledge(const uint8_t* payload, uint8_t status, std::optional<RadioFault> fault) {
    std::fill(reply_.begin(), reply_.end(), 0);
    std::copy_n(payload, 3, reply_.begin());
    reply_[3] = fault == RadioFault::BadStatus && status == 0 ? RADIO_STATUS_OUT_OF_ORDER : status;
    std::copy_n(RADIO_ACK_PATTERN, 4, reply_.begin() + 4);
    if (fault == RadioFault::WrongPattern) reply_[4] ^= 0xFF;
}

void HostReportObserver::Set(std::function<void(size_t reports)> observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

// The observer is copied under the lock and called outside it, so it may call Set itself. Counting
// goes on without an observer: one set after five reports is first told 6.
void HostReportObserver::Tell() {
    std::function<void(size_t)> observer;
    size_t reports = 0;
    {
        std::lock_guard lock(mutex_);
        reports = ++reports_;
        observer = observer_;
    }
    if (observer) observer(reports);
}

bool TwoChipRadioFirmware::OnSetFeature(DevicePort& port, std::span<const uint8_t> report) {
    const bool taken = HandleSet(report, port.NowMs());
    // HandleSet has released mutex_ by now, so the observer can call accessors such as Version()
    // without a deadlock. Refused reports are told as well.
    observer_.Tell();
    return taken;
}

bool TwoChipRadioFirmware::HandleSet(std::span<const uint8_t> report, int64_t now) {
    // A report of the wrong size or id is no report of this interface.
    if (report.size() != RADIO_REPORT_BYTES || report[0] != 0) return false;
    const uint8_t* p = report.data() + 1;
    std::lock_guard lock(mutex_);
    // A refusal armed for an earlier reply that was never read must not hit the reply to this set.
    refuseNextGet_ = false;

    // The lapse is noticed only when the next set arrives; until then the old blocks stay
    // readable. A gap of exactly 1000 ms still continues the transfer, while after 1001 ms this
    // report is read as a command.
    if (state_ == State::Receiving && now - lastReceived_ > RADIO_RECEIVE_LAPSE_MS) {
        ResetTransfer();
        state_ = State::Idle;
    }
    // While receiving, every set is the next data block.
    if (state_ == State::Receiving) {
        lastReceived_ = now;
        // The index is the number of blocks already stored. A refused block is not stored, so the
        // host's retry has the same index and, with the fault used up, goes through.
        const auto fault = TakeFault(RadioStep::Data, static_cast<uint32_t>(blocks_.size()));
        if (fault == RadioFault::RefuseSet) return false;
        blocks_.emplace_back(p, p + RADIO_BLOCK_BYTES);
        // The last announced block ends the data phase, so the next set is read as a command
        // again.
        if (blocks_.size() >= announced_) state_ = State::Received;
        return true;
    }

    // Only three bytes are compared; the rest of the payload does not matter. Neither the transfer
    // state nor the stored reply changes here.
    if (std::memcmp(p, kJump, 3) == 0) {
        // Into the bootloader: the device starts again as its other half.
        Reenumerate(names_, names_.device, names_.bootloader);
        return true;
    }
    RadioStep step = RadioStep::Finish;
    if (Starts(p, kQuery)) step = RadioStep::Query;
    else if (Starts(p, kBegin)) step = RadioStep::Begin;
    else if (Starts(p, kFinish)) step = RadioStep::Finish;
    else if (IsAcknowledged(p)) {
        constexpr RadioStep kNumbered[] = {RadioStep::Prepare, RadioStep::Erase, RadioStep::BlockCount, RadioStep::Checksum};
        // Command numbers start at 1: a first byte of 3 picks entry 2, BlockCount.
        step = kNumbered[p[0] - 1];
    }
    else {
        // Nothing the firmware knows: the reply says so.
        std::fill(reply_.begin(), reply_.end(), 0);
        std::copy_n(p, 3, reply_.begin());
        reply_[3] = RADIO_STATUS_OUT_OF_ORDER;
        return true;
    }
    const auto fault = TakeFault(step);
    // Leaves before any state changes, so the host can send the same command again.
    if (fault == RadioFault::RefuseSet) return false;
    // The command itself still takes effect; only reading its reply fails.
    refuseNextGet_ = fault == RadioFault::RefuseGet;

    switch (step) {
    case RadioStep::Query:
        std::fill(reply_.begin(), reply_.end(), 0);
        std::copy_n(kQuery, 4, reply_.begin());
        // Report bytes 9 and 10: the version, high byte first.
        reply_[8] = static_cast<uint8_t>(version_ >> 8);
        reply_[9] = static_cast<uint8_t>(version_);
        if (fault == RadioFault::BadStatus) reply_[3] = RADIO_STATUS_OUT_OF_ORDER;
        break;
    // Accepted in every state that reads commands, and drops whatever was collected. The state
    // becomes Begun even when an injected fault makes the reply report failure.
    case RadioStep::Begin:
        ResetTransfer();
        state_ = State::Begun;
        std::fill(reply_.begin(), reply_.end(), 0);
        std::copy_n(kBegin, 4, reply_.begin());
        if (fault == RadioFault::BadStatus || fault == RadioFault::WrongPattern) reply_[3] = 0x01;
        break;
    case RadioStep::Prepare:
        Acknowledge(p, state_ == State::Begun ? 0 : RADIO_STATUS_OUT_OF_ORDER, fault);
        // The step counts only if the reply reports success. An injected BadStatus leaves the
        // state at Begun, so a repeated prepare can succeed; WrongPattern keeps status 0 and moves
        // on. Erase works the same way.
        if (state_ == State::Begun && reply_[3] == 0) state_ = State::Prepared;
        break;
    case RadioStep::Erase:
        Acknowledge(p, state_ == State::Prepared ? 0 : RADIO_STATUS_OUT_OF_ORDER, fault);
        if (state_ == State::Prepared && reply_[3] == 0) state_ = State::Erased;
        break;
    case RadioStep::BlockCount: {
        const uint32_t count = LittleEndian32(p + 8);
        // A count of zero is refused, since the data phase would have no block to end it.
        const bool ok = state_ == State::Erased && count > 0;
        Acknowledge(p, ok ? 0 : RADIO_STATUS_OUT_OF_ORDER, fault);
        if (ok && reply_[3] == 0) {
            // Must come before announced_ is set, because it zeroes that field too.
            ResetTransfer();
            announced_ = count;
            state_ = State::Receiving;
            // Starts the lapse time, so a host that vanishes before its first block also ends the
            // data phase.
            lastReceived_ = now;
        }
        break;
    }
    case RadioStep::Checksum: {
        const uint32_t crc = LittleEndian32(p + 8);
        // Kept before it is judged, so a test can also read a checksum that was refused.
        checksum_ = crc;
        uint8_t status = RADIO_STATUS_OUT_OF_ORDER;
        if (state_ == State::Received) {
            // Feeding the blocks one after another gives the CRC of all of them joined, including
            // the fill in the last one. After a mismatch the state stays Received, so another
            // checksum command may follow without resending the blocks.
            uLong own = crc32(0L, Z_NULL, 0);
            for (const auto& b : blocks_) own = crc32(own, b.data(), static_cast<uInt>(b.size()));
            status = static_cast<uint32_t>(own) == crc ? 0 : RADIO_STATUS_BAD_CHECKSUM;
        }
        Acknowledge(p, status, fault);
        if (reply_[3] == 0) state_ = State::Verified;
        break;
    }
    case RadioStep::Finish:
        std::fill(reply_.begin(), reply_.end(), 0);
        std::copy_n(kFinish, 4, reply_.begin());
        if (state_ == State::Verified) {
            // Only a verified image replaces the running one.
            image_.clear();
            for (const auto& b : blocks_) image_.insert(image_.end(), b.begin(), b.end());
            version_ = versionAfter_;
            ++upgrades_;
            // The radio chip starts the new firmware: the device enumerates again.
            Reenumerate(names_, names_.device, names_.device);
        } else {
            reply_[3] = RADIO_STATUS_OUT_OF_ORDER;
        }
        // Comes after the copy into image_, as it clears blocks_. A finish that was refused ends
        // the transfer too, so the host has to start over with begin.
        ResetTransfer();
        state_ = State::Idle;
        break;
    case RadioStep::Data: break;
    }
    return true;
}

bool TwoChipRadioFirmware::OnGetFeature(DevicePort&, std::span<uint8_t> reply) {
    if (reply.size() != RADIO_REPORT_BYTES || reply[0] != 0) return false;
    std::lock_guard lock(mutex_);
    if (refuseNextGet_) {
        // Only one get is refused; the next one reads the reply that was kept.
        refuseNextGet_ = false;
        return false;
    }
    std::copy(reply_.begin(), reply_.end(), reply.begin() + 1);
    return true;
}

// Image, version, upgrade count and armed faults survive, so a fault can be armed before a restart
// and strike after it.
void TwoChipRadioFirmware::OnPowerLost() {
    std::lock_guard lock(mutex_);
    ResetTransfer();
    state_ = State::Idle;
    std::fill(reply_.begin(), reply_.end(), 0);
}

void TwoChipRadioFirmware::InjectFault(RadioStep step, RadioFault fault, uint32_t blockIndex) {
    std::lock_guard lock(mutex_);
    faults_.push_back({step, fault, blockIndex});
}

void TwoChipRadioFirmware::ClearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

uint16_t TwoChipRadioFirmware::Version() const {
    std::lock_guard lock(mutex_);
    return version_;
}

// Read when the finish command succeeds, so it can still be changed during a transfer.
void TwoChipRadioFirmware::SetVersionAfterUpgrade(uint16_t version) {
    std::lock_guard lock(mutex_);
    versionAfter_ = version;
}

std::vector<uint8_t> TwoChipRadioFirmware::Image() const {
    std::lock_guard lock(mutex_);
    return image_;
}

uint32_t TwoChipRadioFirmware::AnnouncedBlocks() const {
    std::lock_guard lock(mutex_);
    return announced_;
}

std::vector<std::vector<uint8_t>> TwoChipRadioFirmware::ReceivedBlocks() const {
    std::lock_guard lock(mutex_);
    return blocks_;
}

std::optional<uint32_t> TwoChipRadioFirmware::ChecksumReceived() const {
    std::lock_guard lock(mutex_);
    return checksum_;
}

uint32_t TwoChipRadioFirmware::Upgrades() const {
    std::lock_guard lock(mutex_);
    return upgrades_;
}

// ---- the bootloader ----

TwoChipBootloaderFirmware::TwoChipBootloaderFirmware(uint16_t versionAfterUpgrade, TwoChipNames names)
    : versionAfter_(versionAfterUpgrade), names_(std::move(names)) {}

// The status lands in byte 2, after the report id and a zero byte.
void TwoChipBootloaderFirmware::Reply(DevicePort& port, uint8_t status) {
    std::vector<uint8_t> reply(IAP_REPORT_BYTES, 0);
    reply[2] = status;
    port.SendInput(reply);
}

bool TwoChipBootloaderFirmware::OnOutputReport(DevicePort& port, std::span<const uint8_t> report) {
    const bool taken = HandleOutput(port, report);
    observer_.Tell();
    return taken;
}

bool TwoChipBootloaderFirmware::HandleOutput(DevicePort& port, std::span<const uint8_t> report) {
    if (report.size() != IAP_REPORT_BYTES || report[0] != 0) return false;
    const uint8_t* p = report.data() + 1;
    std::unique_lock lock(mutex_);
    // Needs mutex_ held. The index counts chunks since the last erase, separately for program and
    // verify.
    auto fault = [&](uint8_t command, uint32_t index) -> std::optional<uint8_t> {
        for (auto it = faults_.begin(); it != faults_.end(); ++it) {
            if (it->command == command && it->index == index) {
                const uint8_t st = it->status;
                faults_.erase(it);
                return st;
            }
        }
        return std::nullopt;
    };
    auto answer = [&](uint8_t status, std::optional<uint8_t> injected) {
        if (injected == 0xFF) return;  // silent
        const uint8_t st = injected ? *injected : status;
        // Released before sending, so that whatever the input report sets off can enter this model
        // again. Guarded state must not be touched after answer(), which is why each caller
        // returns at once.
        lock.unlock();
        Reply(port, st);
    };
    switch (p[0]) {
    case 0x81: {  // erase
        const auto injected = fault(0x81, 0);
        const bool ok = p[1] == 0x02 && p[2] == 0 && p[3] == 0;
        // With a fault injected nothing is erased, and the earlier staging data stays as it was.
        if (ok && !injected) {
            erased_ = true;
            staging_.clear();
            verified_ = 0;
            complete_ = false;
            programChunks_ = verifyChunks_ = 0;
            offsets_.clear();
        }
        answer(ok ? 0 : 1, injected);
        return true;
    }
    case 0x80:
    case 0x82: {
        const bool program = p[0] == 0x80;
        // Counted for refused chunks too, so unlike a radio block, a chunk sent again gets the
        // next index.
        const uint32_t index = program ? programChunks_++ : verifyChunks_++;
        const auto injected = fault(p[0], index);
        const size_t n = p[1];
        // Low byte first: 20 01 means 0x0120.
        const uint16_t field = static_cast<uint16_t>(p[2] | p[3] << 8);
        if (program) offsets_.push_back(field);
        bool ok = erased_ && n > 0 && n <= 32 && !injected;
        if (ok && program) {
            // In order: the field is the low 16 bits of where the chunk goes.
            ok = (staging_.size() & 0xFFFF) == field && verified_ == 0;
            if (ok) staging_.insert(staging_.end(), p + 4, p + 4 + n);
        } else if (ok) {
            // The length test comes before the comparison and keeps it inside staging_. A mismatch
            // leaves verified_ in place, so the same position can be verified again.
            ok = (verified_ & 0xFFFF) == field && verified_ + n <= staging_.size() &&
                 std::equal(p + 4, p + 4 + n, staging_.begin() + static_cast<ptrdiff_t>(verified_));
            if (ok) verified_ += n;
        }
        // A genuine refusal cancels an earlier end command; an injected one does not.
        if (!ok && !injected) complete_ = false;
        answer(ok ? 0 : 1, injected);
        return true;
    }
    case 0x83:  // end
        // Sends no answer. The check for an empty staging_ matters because zero verified bytes
        // would otherwise equal zero staged ones.
        complete_ = erased_ && !staging_.empty() && verified_ == staging_.size();
        return true;
    case 0x84:  // final: starts the image only when it verified whole
        if (p[1] == 0x01 && p[2] == 0x01 && complete_) {
            image_ = staging_;
            ++upgrades_;
            // Copied because the lambda runs later, without mutex_. The version goes to the
            // simulated device's HID attributes, not into the radio model.
            const uint16_t version = versionAfter_;
            const std::string device = names_.device;
            Reenumerate(names_, names_.bootloader, names_.device, [device, version](Bus& bus) {
                if (auto d = bus.Find(device)) d->SetVersion(version);
            });
        }
        // Further chunks are refused until a new erase, whether or not the image was started.
        erased_ = false;
        return true;
    default:
        answer(1, std::nullopt);
        return true;
    }
}

// offsets_ and the chunk counters stay until the next erase, so a test can still read the program
// offsets after the device has gone.
void TwoChipBootloaderFirmware::OnPowerLost() {
    std::lock_guard lock(mutex_);
    erased_ = false;
    complete_ = false;
    staging_.clear();
    verified_ = 0;
}

void TwoChipBootloaderFirmware::InjectFault(uint8_t command, uint32_t index, uint8_t status) {
    std::lock_guard lock(mutex_);
    faults_.push_back({command, index, status});
}

std::vector<uint8_t> TwoChipBootloaderFirmware::Image() const {
    std::lock_guard lock(mutex_);
    return image_;
}

uint32_t TwoChipBootloaderFirmware::Upgrades() const {
    std::lock_guard lock(mutex_);
    return upgrades_;
}

// Covers the chunks since the last erase, refused ones included.
std::vector<uint16_t> TwoChipBootloaderFirmware::ProgramOffsets() const {
    std::lock_guard lock(mutex_);
    return offsets_;
}

namespace {

// Gives at least one part, even for empty text, so callers may read parts[0] unchecked. Empty
// parts are kept: "a::b" gives three.
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon - start));
        if (colon == std::string::npos) return parts;
        start = colon + 1;
    }
}

}  // namespace

// The factories keep the bare bus pointer and hand it to models that are given names, so the bus
// must outlive both. A malformed argument yields a null model.
void RegisterTwoChipModels(ModelRegistry& registry, Bus* bus) {
    registry.Register("two-chip", [] { return std::make_unique<TwoChipRadioFirmware>(); });
    registry.RegisterWithArgument("two-chip", [bus](const std::string& argument) -> std::unique_ptr<FirmwareModel> {
        const std::vector<std::string> parts = Split(argument);
        const auto now = ParseVersion(parts[0]);
        if (!now || parts.size() == 3 || parts.size() > 4) return nullptr;
        // Without a second version the upgrade brings the next number: 0117 becomes 0118, and FFFF
        // wraps to 0000.
        if (parts.size() == 1) return std::make_unique<TwoChipRadioFirmware>(*now, static_cast<uint16_t>(*now + 1));
        const auto after = ParseVersion(parts[1]);
        if (!after) return nullptr;
        TwoChipNames names;
        if (parts.size() == 4) names = {bus, parts[2], parts[3]};
        return std::make_unique<TwoChipRadioFirmware>(*now, *after, names);
    });
    registry.RegisterWithArgument("two-chip-boot", [bus](const std::string& argument) -> std::unique_ptr<FirmwareModel> {
        const std::vector<std::string> parts = Split(argument);
        const auto after = ParseVersion(parts[0]);
        if (!after || (parts.size() != 1 && parts.size() != 3)) return nullptr;
        TwoChipNames names;
        // This argument names the bootloader first and the device second, the reverse of
        // "two-chip", hence the swapped indexes.
        if (parts.size() == 3) names = {bus, parts[2], parts[1]};
        return std::make_unique<TwoChipBootloaderFirmware>(*after, names);
    });
}

}  // namespace tolv::sim
