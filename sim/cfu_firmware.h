#pragma once
// A simulated device that takes firmware by the published Component Firmware Update protocol
// over HID: a version feature report listing its components, an offer output report answered
// by an offer response, and content output reports (one 52-byte block each) answered by
// content responses. It keeps its components' versions and banks, the image it received, and
// applies a complete image at once (forced reset) or at its next power cycle. Tests script
// answers that real firmware gives in odd states.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "sim/firmware_model.h"

namespace tolv::sim {

// Report ids and lengths of the CFU interface (sim/devices/cfu.json holds its descriptor).
inline constexpr uint8_t CFU_REPORT_VERSION = 0x20;           // feature, 61 bytes
inline constexpr uint8_t CFU_REPORT_CONTENT = 0x20;           // output, 61 bytes
inline constexpr uint8_t CFU_REPORT_CONTENT_RESPONSE = 0x22;  // input, 17 bytes
inline constexpr uint8_t CFU_REPORT_OFFER = 0x25;             // output (61: the collection's length)
inline constexpr uint8_t CFU_REPORT_OFFER_RESPONSE = 0x25;    // input, 17 bytes
inline constexpr size_t CFU_RESPONSE_BYTES = 17;
inline constexpr size_t CFU_CONTENT_DATA_BYTES = 52;
inline constexpr size_t CFU_MAX_COMPONENTS = 7;  // what one version report holds

// Offer statuses.
inline constexpr uint8_t CFU_OFFER_SKIP = 0x00;
inline constexpr uint8_t CFU_OFFER_ACCEPT = 0x01;
inline constexpr uint8_t CFU_OFFER_REJECT = 0x02;
inline constexpr uint8_t CFU_OFFER_BUSY = 0x03;
inline constexpr uint8_t CFU_OFFER_COMMAND_READY = 0x04;
inline constexpr uint8_t CFU_OFFER_NOT_SUPPORTED = 0xFF;
// Reject reasons.
inline constexpr uint8_t CFU_REJECT_OLD_FIRMWARE = 0x00;
inline constexpr uint8_t CFU_REJECT_INVALID_COMPONENT = 0x01;
inline constexpr uint8_t CFU_REJECT_SWAP_PENDING = 0x02;
// Content statuses.
inline constexpr uint8_t CFU_CONTENT_SUCCESS = 0x00;
inline constexpr uint8_t CFU_CONTENT_ERROR_PREPARE = 0x01;
inline constexpr uint8_t CFU_CONTENT_ERROR_WRITE = 0x02;
inline constexpr uint8_t CFU_CONTENT_ERROR_COMPLETE = 0x03;
inline constexpr uint8_t CFU_CONTENT_ERROR_INVALID_ADDRESS = 0x09;
inline constexpr uint8_t CFU_CONTENT_ERROR_NO_OFFER = 0x0A;
inline constexpr uint8_t CFU_CONTENT_ERROR_INVALID = 0x0B;
// Content flags.
inline constexpr uint8_t CFU_FLAG_FIRST_BLOCK = 0x80;
inline constexpr uint8_t CFU_FLAG_LAST_BLOCK = 0x40;
// Offer byte 1.
inline constexpr uint8_t CFU_OFFER_FORCE_IGNORE_VERSION = 0x40;
inline constexpr uint8_t CFU_OFFER_FORCE_IMMEDIATE_RESET = 0x80;
// Component ids of the special offers.
inline constexpr uint8_t CFU_COMPONENT_OFFER_INFO = 0xFF;
inline constexpr uint8_t CFU_COMPONENT_OFFER_COMMAND = 0xFE;

struct CfuComponent {
    uint8_t id = 0;
    uint32_t version = 0;
    uint8_t bank = 0;     // current bank, 0 to 2 (property bits 0-1)
    uint8_t budRole = 0;  // property bits 2-3
};

// An answer a test puts in place of the firmware's own for one report.
struct CfuScriptedAnswer {
    uint8_t status = 0;
    bool silent = false;         // no response at all
    int16_t sequenceDelta = 0;   // content: answer with another sequence number
    // The answer is held back and goes out just before the answer to the next report, as
    // one that arrives after the host stopped waiting for it.
    bool late = false;
    // The firmware judges the report itself (status is not used); late and silent still hold.
    bool own = false;
};

struct CfuOfferRecord {
    std::vector<uint8_t> offer;  // the 16 offer bytes
    uint8_t status = 0;          // what was answered
};

class CfuFirmware final : public FirmwareModel {
public:
    // One component: id 0, version 0x01000010, bank 0.
    CfuFirmware();

    bool OnOutputReport(DevicePort& port, std::span<const uint8_t> report) override;
    bool OnSetFeature(DevicePort& port, std::span<const uint8_t> report) override;
    bool OnGetFeature(DevicePort& port, std::span<uint8_t> reply) override;
    // A power cycle applies an image that waits for its swap and ends a transfer.
    void OnPowerLost() override;

    // Components as the version report lists them (at most CFU_MAX_COMPONENTS).
    void SetComponents(std::vector<CfuComponent> components);
    std::vector<CfuComponent> Components() const;
    // Answers for the next offers (content reports), in order, before the firmware's own.
    void ScriptOffers(std::vector<CfuScriptedAnswer> answers);
    void ScriptContent(std::vector<CfuScriptedAnswer> answers);

    // A version report that claims this many components whatever it lists (a device that lies).
    void SetClaimedComponentCount(std::optional<uint8_t> count);

    // Told after each content report has been answered, with the number of content reports
    // of the transfer so far; outside the firmware's lock, so it may unplug the device or end
    // the host that writes (a test cuts an update at a chosen record so). Empty: nobody.
    void SetContentObserver(std::function<void(size_t reports)> observer);

    std::vector<CfuOfferRecord> Offers() const;
    // The image of the last transfer by address offset; how many content reports came.
    std::map<uint32_t, uint8_t> ReceivedImage() const;
    // The image the device runs: replaced only when a transfer's last block validated and
    // the swap took place.
    std::map<uint32_t, uint8_t> ActiveImage() const;
    // Responses handed to the interface so far (held-back ones count once they went).
    uint64_t AnswersSent() const;
    size_t ContentReports() const;
    bool SwapPending() const;

private:
    void HandleOffer(DevicePort& port, std::span<const uint8_t> offer);
    void HandleContent(DevicePort& port, std::span<const uint8_t> content);
    void ApplyImage();  // under mutex_
    // Sends what was held back, then this answer (unless it is held back itself).
    void Answer(DevicePort& port, const CfuScriptedAnswer* scripted, std::vector<uint8_t> response);
    void Send(DevicePort& port, const std::vector<uint8_t>& response);

    mutable std::mutex mutex_;
    std::vector<CfuComponent> components_;
    std::deque<CfuScriptedAnswer> offerScript_, contentScript_;
    std::vector<CfuOfferRecord> offers_;

    // The transfer the last accepted offer opened.
    struct Transfer {
        uint8_t component = 0;
        uint32_t version = 0;
        bool resetAtOnce = false;
        std::optional<uint16_t> lastSequence;  // the last block written
        bool complete = false;
    };
    std::optional<Transfer> transfer_;
    bool swapPending_ = false;
    std::map<uint32_t, uint8_t> image_;
    std::map<uint32_t, uint8_t> active_;
    size_t contentReports_ = 0;
    std::optional<uint8_t> claimedCount_;
    std::function<void(size_t)> contentObserver_;
    std::vector<std::vector<uint8_t>> held_;
    uint64_t answersSent_ = 0;
};

// "cfu": the firmware above.
void RegisterCfuModels(ModelRegistry& registry);

}  // namespace tolv::sim
