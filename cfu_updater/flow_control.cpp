/*
 * Turns the version report and the loaded images into one update run. DownloadImages reads the
 * report, checks the reported component against the table of allowed modes, collects pointers to
 * the current images and hands them to one of three policies. The two bank policies offer each
 * image through OfferAndSend, which sends the content as part of the same step, while the default
 * policy repeats the offer itself and sends the content once at the end. Exchange results become
 * update results through ContentResult and OfferFailure. Only the forced single-bank run uses
 * state that outlives it, the library's list of accepted segments.
 */
#include "cfu_updater/flow_control.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace tolv::cfu {
namespace {

struct ComponentModes {
    uint8_t componentId;
    // A view that owns nothing. The numbers behind it live as long as the static table because its
    // rows are brace-initialised in place; a row built from a list passed through a function would
    // be left dangling.
    std::initializer_list<uint32_t> modes;
};

const std::array<ComponentModes, 6>& ComponentModeTable() {
    static const std::array<ComponentModes, 6> table = {{
        {0, {1, 0x1800}},
        {12, {0}},
        {15, {1}},
        {16, {3}},
        {0xA1, {0x1000, 0x2000, 0x3000}},
        {0xA2, {0x1000, 2}},
    }};
    return table;
}

// A report with this component id skips the table check altogether, and since it is neither 15 nor
// 16 it ends in the default policy.
constexpr uint8_t kAnyComponent = 0xFF;
// 4095 is 0xFFF, so mode 0x1000 is the first one outside the bank policies.
constexpr uint32_t kMaxBankPolicyMode = 4095;
constexpr uint8_t kSingleBankComponentA = 15;
constexpr uint8_t kSingleBankComponentB = 16;
constexpr uint8_t kSingleBankCurrentBank = 2;
// Indexes into the version report, so VERSION_REPORT_BYTES has to stay above 10.
constexpr size_t kReportBankByte = 9;
constexpr size_t kReportComponentByte = 10;

// What a finished content exchange means for a policy.
UpdateResult ContentResult(int content, bool forced) {
    switch (content) {
        case CONTENT_DONE:
            return UPDATE_OK;
        case CONTENT_SEQUENCE_MISMATCH:
            return UPDATE_ERR_CONTENT_SEQUENCE;
        case CONTENT_WRITE_ERROR:
            return UPDATE_ERR_CONTENT_WRITE_ERROR;
        case CONTENT_NO_RESPONSE:
            return UPDATE_ERR_CONTENT_NO_RESPONSE;
        case CONTENT_FAILED:
            // The forced flag changes this one result; the other content errors read the same for
            // every policy.
            return forced ? UPDATE_ERR_CONTENT_FORCED_RESET : UPDATE_ERR_CONTENT;
        default:
            return UPDATE_ERR_CONTENT;
    }
}

// The offer results every policy ends on alike; UPDATE_OK for the others.
UpdateResult OfferFailure(int offer) {
    switch (offer) {
        case OFFER_WRITE_FAILED:
            return UPDATE_ERR_OFFER_WRITE;
        case OFFER_NO_RESPONSE:
            return UPDATE_ERR_OFFER_NO_RESPONSE;
        case OFFER_OTHER_STATUS:
            return UPDATE_ERR_OFFER_STATUS;
        // A new OFFER_ value that should end a run needs its own case above, because callers take
        // this default as no failure.
        default:
            return UPDATE_OK;
    }
}

int SendContent(IUpdater& updater, const CfuImage& image) {
    return updater.SendPayload(image.records.data(), image.records.size());
}

// One offer of a bank policy: the content goes out when the device accepts the image (after
// onAccept) or cannot say (not supported). failure is the code that ends the run, if any.
struct OfferRound {
    // Meaningful only while failure is UPDATE_OK: for an image with an empty offer nothing was
    // sent and this is still the default.
    int offer = OFFER_REJECTED;
    UpdateResult failure = UPDATE_OK;
};
template <typename OnAccept>
OfferRound OfferAndSend(IUpdater& updater, const CfuImage& image, bool forced, OnAccept onAccept) {
    OfferRound round;
    if (image.offerLength == 0) {
        round.failure = UPDATE_ERR_EMPTY_OFFER;
        return round;
    }
    round.offer = updater.SendOffer(image.offer, image.offerLength);
    switch (round.offer) {
        case OFFER_ACCEPTED:
            // Runs before the content goes out, so whatever the caller records here stands even
            // when the content then fails.
            onAccept();
            [[fallthrough]];
        case OFFER_NOT_SUPPORTED:
            round.failure = ContentResult(SendContent(updater, image), forced);
            break;
        case OFFER_SKIPPED:
        case OFFER_BUSY:
        case OFFER_REJECTED:
            break;
        default:
            round.failure = OfferFailure(round.offer);
            break;
    }
    return round;
}

}  // namespace

bool ComponentModeAllowed(uint8_t componentId, uint32_t mode, bool& listed) {
    // Lets the caller tell the two kinds of false apart: component 12 in mode 1 gives false with
    // listed true, component 13 gives false with listed false.
    listed = false;
    for (const ComponentModes& row : ComponentModeTable()) {
        if (row.componentId != componentId) continue;
        listed = true;
        return std::find(row.modes.begin(), row.modes.end(), mode) != row.modes.end();
    }
    return false;
}

}  // namespace tolv::cfu

using tolv::cfu::CfuImage;

UpdateResult UpdateFlowControl::Run(const std::vector<const CfuImage*>& images) {
    // Two images with the same bank tag end here as well, since DownloadImages passes on every
    // match.
    if (images.size() != 1) return UPDATE_ERR_IMAGE_COUNT;
    const CfuImage& image = *images.front();
    if (image.offerLength == 0) return UPDATE_ERR_EMPTY_OFFER;
    // Starting as skipped lets the loop make its first offer, which counts towards the limit: at
    // most CFU_MAX_REOFFERS offers go out in all.
    int offer = OFFER_SKIPPED;
    // A skip asks for the offer again later; a device that skips for good must not keep the
    // run here for ever.
    for (uint32_t round = 0; round < tolv::cfu::CFU_MAX_REOFFERS && offer == OFFER_SKIPPED; ++round) {
        offer = updater_.SendOffer(image.offer, image.offerLength);
    }
    switch (offer) {
        case OFFER_ACCEPTED:
            break;
        case OFFER_SKIPPED:
        case OFFER_REJECTED:
        case OFFER_BUSY:
            return UPDATE_ERR_OFFER_NOT_TAKEN;
        case OFFER_NOT_SUPPORTED:
            return UPDATE_ERR_OFFER_STATUS;
        default:
            return tolv::cfu::OfferFailure(offer);
    }
    return tolv::cfu::ContentResult(tolv::cfu::SendContent(updater_, image), false);
}

UpdateResult UpdateFlowControlDualB::Run(const std::vector<const CfuImage*>& images) {
    if (images.empty()) return UPDATE_ERR_IMAGE_COUNT;
    for (uint32_t pass = 0; pass < tolv::cfu::CFU_MAX_PASSES; ++pass) {
        // Judged afresh in each pass, unlike in the single-bank runs, so a skip in one pass does
        // not stop a later pass of nothing but rejections from ending the run.
        bool allRejected = true;
        bool accepted = false;
        for (size_t i = 0; i < images.size(); ++i) {
            const tolv::cfu::OfferRound round = tolv::cfu::OfferAndSend(updater_, *images[i], false, [&] {
                accepted = true;
                allRejected = false;
            });
            if (round.failure != UPDATE_OK) return round.failure;
            if (round.offer == OFFER_SKIPPED || round.offer == OFFER_BUSY) allRejected = false;
            if (round.offer == OFFER_REJECTED && allRejected && i + 1 == images.size()) return UPDATE_ERR_ALL_REJECTED;
        }
        // Looked at only after the whole pass: with two images, accepting the first still leads to
        // an offer of the second. A pass with a skip or busy answer and no acceptance goes round
        // again.
        if (accepted) return UPDATE_OK;
    }
    return UPDATE_ERR_NO_PROGRESS;
}

UpdateResult UpdateFlowControlSingleB::Run(const std::vector<const CfuImage*>& images) {
    if (images.empty()) return UPDATE_ERR_IMAGE_COUNT;
    return forcedReset_ ? RunForced(images) : RunPlain(images);
}

UpdateResult UpdateFlowControlSingleB::RunForced(const std::vector<const CfuImage*>& images) {
    // Counts images that need nothing more: accepted now, accepted in an earlier run, or rejected.
    // With two segments, one from an earlier run and one accepted now, it reaches 2 and the run
    // returns UPDATE_OK; if the second is skipped after the first is accepted, it stays at 1 and
    // the run ends incomplete.
    size_t handled = 0;           // H
    bool accepted = false;        // A
    // Never set back to true, not even by a new pass. After one skip or busy answer the verdict
    // stays false, so only an acceptance or a failure can end the run before the pass limit.
    bool nothingYet = true;       // K: nothing skipped, busy or accepted yet
    bool verdict = false;         // R: of the latest image
    // A copy taken at the start, so segments appended below do not affect this run; two images
    // sharing a segment are both offered within a pass. No later pass sees them, because an
    // acceptance ends the run with its pass.
    const std::vector<uint8_t> done = tolv::cfu::AcceptedSegments();
    for (uint32_t pass = 0; pass < tolv::cfu::CFU_MAX_PASSES; ++pass) {
        for (const CfuImage* image : images) {
            if (image->offerLength == 0) return UPDATE_ERR_EMPTY_OFFER;
            const uint8_t segment = image->Segment();
            if (std::find(done.begin(), done.end(), segment) != done.end()) {
                verdict = nothingYet;
                ++handled;
                continue;
            }
            const tolv::cfu::OfferRound round = tolv::cfu::OfferAndSend(updater_, *image, true, [&] {
                accepted = true;
                nothingYet = false;
                // Remembered in the library rather than in this object, which DownloadImages
                // creates anew for each call.
                tolv::cfu::AppendAcceptedSegment(segment);
                updater_.NotifyStatus(segment);
            });
            if (round.failure != UPDATE_OK) return round.failure;
            switch (round.offer) {
                case OFFER_ACCEPTED:
                    verdict = nothingYet;
                    ++handled;
                    break;
                // The content was sent without an acceptance, so the image is not counted as
                // handled. One such image and one rejected image give 1 of 2 with a true verdict,
                // hence UPDATE_BANK_END_LAST_CLEAN.
                case OFFER_NOT_SUPPORTED:
                    verdict = nothingYet;
                    break;
                case OFFER_REJECTED:
                    verdict = nothingYet;
                    ++handled;
                    break;
                default:  // skipped or busy
                    nothingYet = false;
                    verdict = false;
                    break;
            }
        }
        if (verdict || accepted) {
            if (handled == images.size()) return UPDATE_OK;
            return verdict ? UPDATE_BANK_END_LAST_CLEAN : UPDATE_BANK_END_INCOMPLETE;
        }
    }
    return UPDATE_ERR_NO_PROGRESS;
}

// Neither reads nor extends the list of accepted segments, so every image is offered again in each
// pass.
UpdateResult UpdateFlowControlSingleB::RunPlain(const std::vector<const CfuImage*>& images) {
    bool accepted = false;
    bool nothingYet = true;
    for (uint32_t pass = 0; pass < tolv::cfu::CFU_MAX_PASSES; ++pass) {
        for (const CfuImage* image : images) {
            const tolv::cfu::OfferRound round = tolv::cfu::OfferAndSend(updater_, *image, false, [&] {
                accepted = true;
                nothingYet = false;
                updater_.NotifyStatus(image->Segment());
            });
            if (round.failure != UPDATE_OK) return round.failure;
            if (round.offer == OFFER_SKIPPED || round.offer == OFFER_BUSY) nothingYet = false;
        }
        // No flow runs this variant; its end states stay as they were defined: 2 when the
        // device only rejected, 3 otherwise.
        if (nothingYet || accepted) return nothingYet ? UPDATE_BANK_END_LAST_CLEAN : UPDATE_BANK_END_INCOMPLETE;
    }
    return UPDATE_ERR_NO_PROGRESS;
}

UpdateResult DownloadImages(CDownloadProcedure& endpoint) {
    // Has to succeed first: the bank and component bytes taken from the report decide everything
    // below.
    if (endpoint.ReadVersionReportRetry() != VERSION_READ_OK) return UPDATE_ERR_VERSION_REPORT;
    const std::array<uint8_t, VERSION_REPORT_BYTES> report = endpoint.GetVersionReport();
    const uint8_t component = report[tolv::cfu::kReportComponentByte];
    const uint8_t bank = report[tolv::cfu::kReportBankByte] & 0x03;
    const uint32_t mode = tolv::cfu::CurrentMode();
    if (component != tolv::cfu::kAnyComponent) {
        bool listed = false;
        const bool allowed = tolv::cfu::ComponentModeAllowed(component, mode, listed);
        if (!listed) return UPDATE_ERR_UNKNOWN_COMPONENT;
        if (!allowed) return UPDATE_ERR_MODE_NOT_ALLOWED;
    }
    const std::vector<CfuImage>& all = tolv::cfu::CurrentImages();
    std::vector<const CfuImage*> images;
    // The table already holds component 15 to mode 1 and component 16 to mode 3, so the mode bound
    // matters only once one of those rows gains a larger mode.
    if (mode <= tolv::cfu::kMaxBankPolicyMode &&
        (component == tolv::cfu::kSingleBankComponentA || component == tolv::cfu::kSingleBankComponentB)) {
        // These are pointers into the library's images, which must not be replaced or resized
        // until Run returns.
        for (const CfuImage& image : all) images.push_back(&image);
        if (bank == tolv::cfu::kSingleBankCurrentBank) {
            return UpdateFlowControlSingleB(endpoint, tolv::cfu::CurrentUpdateFlags().ForceReset()).Run(images);
        }
        return UpdateFlowControlDualB(endpoint).Run(images);
    }
    // The image for the bank that is not running.
    const uint8_t wanted = bank == 0 ? 1 : 0;
    // Bank 0 asks for tag 1 and every other bank value for tag 0: a bank byte of 0x05 masks to 1
    // and selects the images tagged 0.
    for (const CfuImage& image : all) {
        if (image.bankTag == wanted) images.push_back(&image);
    }
    if (images.empty()) return UPDATE_ERR_NO_IMAGE_FOR_BANK;
    return UpdateFlowControl(endpoint).Run(images);
}
