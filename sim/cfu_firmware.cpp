/*
 * Plays the device side of a firmware update: it judges offers, collects content blocks and
 * answers each over the port. An accepted offer opens transfer_, the blocks fill image_, and the
 * last one either applies the image at once or leaves swapPending_ set until OnPowerLost. Scripted
 * answers, used up one per report, can replace the firmware's own verdict, suppress an answer or
 * hold it back. The state is guarded by mutex_, which is released before the port or the observer
 * is called.
 */
#include "sim/cfu_firmware.h"

#include <algorithm>

namespace tolv::sim {
namespace {

// Where a received image may lie: the size of the simulated flash bank.
constexpr uint32_t kBankBytes = 1u << 20;

// Reads four bytes, lowest first, without a bounds check; both handlers pass spans long enough.
// The top byte is made unsigned before the shift, since as an int it could run into the sign bit.
uint32_t Le32(std::span<const uint8_t> b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

std::vector<uint8_t> OfferResponse(uint8_t token, uint8_t status, uint8_t rejectReason) {
    std::vector<uint8_t> r(CFU_RESPONSE_BYTES, 0);
    r[0] = CFU_REPORT_OFFER_RESPONSE;
    r[4] = token;
    r[9] = rejectReason;
    r[13] = status;
    return r;
}

// The sequence goes out low byte first: 0x1234 becomes 0x34, 0x12.
std::vector<uint8_t> ContentResponse(uint16_t sequence, uint8_t status) {
    std::vector<uint8_t> r(CFU_RESPONSE_BYTES, 0);
    r[0] = CFU_REPORT_CONTENT_RESPONSE;
    r[1] = static_cast<uint8_t>(sequence);
    r[2] = static_cast<uint8_t>(sequence >> 8);
    r[5] = status;
    return r;
}

}  // namespace

CfuFirmware::CfuFirmware() { components_.push_back({0, 0x01000010, 0, 0}); }

void CfuFirmware::SetComponents(std::vector<CfuComponent> components) {
    std::lock_guard lock(mutex_);
    // Entries beyond the limit are dropped from the end without notice.
    if (components.size() > CFU_MAX_COMPONENTS) components.resize(CFU_MAX_COMPONENTS);
    components_ = std::move(components);
}

std::vector<CfuComponent> CfuFirmware::Components() const {
    std::lock_guard lock(mutex_);
    return components_;
}

// Replaces whatever is still queued. Each offer takes one answer from the front, and once the
// queue is empty the firmware decides by itself.
void CfuFirmware::ScriptOffers(std::vector<CfuScriptedAnswer> answers) {
    std::lock_guard lock(mutex_);
    offerScript_.assign(answers.begin(), answers.end());
}

void CfuFirmware::ScriptContent(std::vector<CfuScriptedAnswer> answers) {
    std::lock_guard lock(mutex_);
    contentScript_.assign(answers.begin(), answers.end());
}

std::vector<CfuOfferRecord> CfuFirmware::Offers() const {
    std::lock_guard lock(mutex_);
    return offers_;
}

std::map<uint32_t, uint8_t> CfuFirmware::ReceivedImage() const {
    std::lock_guard lock(mutex_);
    return image_;
}

// Counts since the last accepted offer, including blocks that were refused or answered by script.
size_t CfuFirmware::ContentReports() const {
    std::lock_guard lock(mutex_);
    return contentReports_;
}

std::map<uint32_t, uint8_t> CfuFirmware::ActiveImage() const {
    std::lock_guard lock(mutex_);
    return active_;
}

uint64_t CfuFirmware::AnswersSent() const {
    std::lock_guard lock(mutex_);
    return answersSent_;
}

// The observer runs after the answer was handled and without the lock, so it may call the
// accessors of this class.
void CfuFirmware::SetContentObserver(std::function<void(size_t reports)> observer) {
    std::lock_guard lock(mutex_);
    contentObserver_ = std::move(observer);
}

void CfuFirmware::SetClaimedComponentCount(std::optional<uint8_t> count) {
    std::lock_guard lock(mutex_);
    claimedCount_ = count;
}

bool CfuFirmware::SwapPending() const {
    std::lock_guard lock(mutex_);
    return swapPending_;
}

bool CfuFirmware::OnOutputReport(DevicePort& port, std::span<const uint8_t> report) {
    if (report.empty()) return true;
    // The offer and the content travel in output reports of their own ids; each carries at
    // least the protocol's bytes or it is not answered, as a firmware drops a runt report.
    if (report[0] == CFU_REPORT_OFFER && report.size() >= 17) {
        // The report id is cut off, so offsets in the handlers are one lower than in the report;
        // bytes past the fixed length are ignored.
        HandleOffer(port, report.subspan(1, 16));
    } else if (report[0] == CFU_REPORT_CONTENT && report.size() >= 61) {
        HandleContent(port, report.subspan(1, 60));
    }
    return true;
}

// Byte 1 holds the flags, 2 the component, 3 the token that the answer repeats, and 4 to 7 the
// version.
void CfuFirmware::HandleOffer(DevicePort& port, std::span<const uint8_t> offer) {
    const uint8_t token = offer[3];
    uint8_t status = CFU_OFFER_ACCEPT;
    uint8_t reason = 0;
    std::optional<CfuScriptedAnswer> scripted;
    {
        // This scope must end before Answer, which takes the same mutex.
        std::lock_guard lock(mutex_);
        offers_.push_back({{offer.begin(), offer.end()}, 0});
        if (!offerScript_.empty()) {
            scripted = offerScript_.front();
            offerScript_.pop_front();
        }
        // An entry with own set leaves the verdict to the firmware; its silent and late still take
        // effect in Answer.
        if (scripted && !scripted->own) {
            offers_.back().status = scripted->status;
            status = scripted->status;
            // A status the host takes as an accept opens the transfer, whatever the firmware
            // would have said.
            if ((status == CFU_OFFER_ACCEPT || status == CFU_OFFER_COMMAND_READY) && !scripted->silent) {
                // The new transfer has no last sequence yet, so without a script its content must
                // begin with a block flagged as first.
                transfer_ = Transfer{offer[2], Le32(offer, 4), (offer[1] & CFU_OFFER_FORCE_IMMEDIATE_RESET) != 0, {}, false};
                image_.clear();
                contentReports_ = 0;
            }
        } else {
            const uint8_t component = offer[2];
            const uint32_t version = Le32(offer, 4);
            auto it = std::find_if(components_.begin(), components_.end(),
                                   [&](const CfuComponent& c) { return c.id == component; });
            // The two special component numbers are answered before the swap check, so they
            // succeed even while a swap is pending, and they open no transfer.
            if (component == CFU_COMPONENT_OFFER_INFO) {
                status = CFU_OFFER_ACCEPT;
            } else if (component == CFU_COMPONENT_OFFER_COMMAND) {
                status = CFU_OFFER_COMMAND_READY;
            } else if (swapPending_) {
                status = CFU_OFFER_REJECT, reason = CFU_REJECT_SWAP_PENDING;
            } else if (it == components_.end()) {
                status = CFU_OFFER_REJECT, reason = CFU_REJECT_INVALID_COMPONENT;
            } else if ((offer[1] & CFU_OFFER_FORCE_IGNORE_VERSION) == 0 && version <= it->version) {
                // An equal version is refused too: a component at 0x01000010 takes 0x01000011 or
                // higher unless the offer says to ignore versions.
                status = CFU_OFFER_REJECT, reason = CFU_REJECT_OLD_FIRMWARE;
            } else {
                transfer_ = Transfer{component, version, (offer[1] & CFU_OFFER_FORCE_IMMEDIATE_RESET) != 0, {}, false};
                image_.clear();
                contentReports_ = 0;
            }
            offers_.back().status = status;
        }
    }
    Answer(port, scripted ? &*scripted : nullptr, OfferResponse(token, status, reason));
}

void CfuFirmware::HandleContent(DevicePort& port, std::span<const uint8_t> content) {
    const uint8_t flags = content[0];
    const uint8_t length = content[1];
    const uint16_t sequence = static_cast<uint16_t>(content[2] | (content[3] << 8));
    const uint32_t address = Le32(content, 4);
    uint16_t answerSequence = sequence;
    uint8_t status = CFU_CONTENT_SUCCESS;
    std::optional<CfuScriptedAnswer> scripted;
    std::function<void(size_t)> observer;
    size_t reports = 0;
    {
        std::lock_guard lock(mutex_);
        reports = ++contentReports_;
        // Copied under the lock so that it can be called after the lock is released, even if it is
        // replaced meanwhile.
        observer = contentObserver_;
        if (!contentScript_.empty()) {
            scripted = contentScript_.front();
            contentScript_.pop_front();
        }
        if (scripted && !scripted->own) {
            const CfuScriptedAnswer& answer = *scripted;
            status = answer.status;
            // A scripted answer only changes what is sent: the block is not stored and the
            // transfer does not advance.
            answerSequence = static_cast<uint16_t>(sequence + answer.sequenceDelta);
        } else if (!transfer_ || transfer_->complete) {
            status = CFU_CONTENT_ERROR_NO_OFFER;
        } else if (length > CFU_CONTENT_DATA_BYTES) {
            status = CFU_CONTENT_ERROR_INVALID;
        } else if (address > kBankBytes - length) {
            // Compared by subtraction because address + length could wrap round: 0xFFFFFFFF + 1 is
            // 0. The length is at most 255, so the subtraction itself cannot wrap.
            status = CFU_CONTENT_ERROR_INVALID_ADDRESS;
        } else if ((flags & CFU_FLAG_FIRST_BLOCK) == 0 && !transfer_->lastSequence) {
            status = CFU_CONTENT_ERROR_INVALID;  // the image must start with its first block
        } else if ((flags & CFU_FLAG_FIRST_BLOCK) == 0 && sequence == *transfer_->lastSequence) {
            status = CFU_CONTENT_SUCCESS;  // a block sent again after a lost answer: taken once
        } else if ((flags & CFU_FLAG_FIRST_BLOCK) == 0 && sequence != static_cast<uint16_t>(*transfer_->lastSequence + 1)) {
            // Reached on a gap or a step back. The successor is cut to 16 bits, so 0 correctly
            // follows 0xFFFF.
            status = CFU_CONTENT_ERROR_INVALID;
        } else {
            // A block flagged as first starts the image afresh, whatever its sequence number.
            if (flags & CFU_FLAG_FIRST_BLOCK) image_.clear();
            for (uint8_t i = 0; i < length; ++i) image_[address + i] = content[8 + i];
            transfer_->lastSequence = sequence;
            if (flags & CFU_FLAG_LAST_BLOCK) {
                transfer_->complete = true;
                if (transfer_->resetAtOnce) {
                    ApplyImage();
                } else {
                    swapPending_ = true;
                }
            }
        }
    }
    Answer(port, scripted ? &*scripted : nullptr, ContentResponse(answerSequence, status));
    if (observer) observer(reports);
}

// Sends answers held back earlier before the current one. If the first report's answer is late,
// nothing goes out for it; the second report then sends both, oldest first. A silent entry drops
// its own answer but still releases the held ones, and late wins over silent.
void CfuFirmware::Answer(DevicePort& port, const CfuScriptedAnswer* scripted, std::vector<uint8_t> response) {
    std::vector<std::vector<uint8_t>> out;
    {
        std::lock_guard lock(mutex_);
        // Empties held_ first, so an answer held back now waits for the next report.
        out.swap(held_);
        if (scripted && scripted->late) {
            held_.push_back(std::move(response));
        } else if (!scripted || !scripted->silent) {
            out.push_back(std::move(response));
        }
    }
    for (const std::vector<uint8_t>& r : out) Send(port, r);
}

void CfuFirmware::Send(DevicePort& port, const std::vector<uint8_t>& response) {
    // An answer that the port does not take is not counted.
    if (!port.SendInput(response)) return;
    std::lock_guard lock(mutex_);
    ++answersSent_;
}

// The caller must hold mutex_. Ends the transfer, so it must not be used after this call.
void CfuFirmware::ApplyImage() {
    if (!transfer_ || !transfer_->complete) return;
    active_ = image_;
    for (CfuComponent& c : components_) {
        if (c.id != transfer_->component) continue;
        c.version = transfer_->version;
        if (c.bank < 2) c.bank ^= 1;  // a dual-bank part runs the bank it just wrote
    }
    swapPending_ = false;
    transfer_.reset();
}

void CfuFirmware::OnPowerLost() {
    std::lock_guard lock(mutex_);
    // Has to come before the reset below, because ApplyImage takes the component and version from
    // the transfer.
    if (swapPending_) ApplyImage();
    transfer_.reset();  // a transfer in flight dies with the power
}

bool CfuFirmware::OnSetFeature(DevicePort&, std::span<const uint8_t>) { return false; }

bool CfuFirmware::OnGetFeature(DevicePort&, std::span<uint8_t> reply) {
    if (reply.empty() || reply[0] != CFU_REPORT_VERSION) return false;
    std::lock_guard lock(mutex_);
    std::fill(reply.begin() + 1, reply.end(), 0);
    if (reply.size() < 5) return false;
    // The claimed count can differ from the entries that follow, which always come from the real
    // list.
    reply[1] = claimedCount_ ? *claimedCount_ : static_cast<uint8_t>(components_.size());
    reply[4] = 0x02;  // protocol revision 2
    for (size_t j = 0; j < components_.size(); ++j) {
        // Entries are 8 bytes each from offset 5, so the second starts at 13; one that does not
        // fit whole is left out.
        const size_t at = 5 + 8 * j;
        if (at + 8 > reply.size()) break;
        const CfuComponent& c = components_[j];
        for (int k = 0; k < 4; ++k) reply[at + k] = static_cast<uint8_t>(c.version >> (8 * k));
        // Bank in bits 0 and 1, role in bits 2 and 3: bank 1 with role 2 gives 9.
        reply[at + 4] = static_cast<uint8_t>((c.bank & 0x03) | ((c.budRole & 0x03) << 2));
        reply[at + 5] = c.id;
    }
    return true;
}

void RegisterCfuModels(ModelRegistry& registry) {
    registry.Register("cfu", [] { return std::make_unique<CfuFirmware>(); });
}

}  // namespace tolv::sim
