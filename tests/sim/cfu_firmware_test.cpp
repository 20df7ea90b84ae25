/*
 * Drives the simulated CFU firmware through the HID layer as an update host would: an offer, then
 * content blocks, with the answer read back after each report. Offer and Content build the raw
 * reports, and the CfuDevice fixture owns the bus, the device and the host's handle. The tests
 * compare the answers with the firmware's own view of its components, image and pending swap.
 * Content is accepted only after an accepted offer, and the blocks must follow in sequence, so the
 * order of the exchanges matters.
 */
#include "sim/cfu_firmware.h"

#include <gtest/gtest.h>

#include "platform/hid/hid.h"
#include "tests/cfu_updater/cfu_test_devices.h"

namespace tolv::sim {
namespace {

constexpr uint32_t kOldVersion = 0x01000010;  // what the firmware runs at first

// Byte 1 stays zero; the version goes into bytes 5 to 8, low byte first, so 0x01000010 becomes 10
// 00 00 01. The token is an arbitrary value that the answer has to repeat.
std::vector<uint8_t> Offer(uint32_t version, uint8_t component = 0, uint8_t flags = 0, uint8_t token = 0x5A) {
    std::vector<uint8_t> r(61, 0);
    r[0] = CFU_REPORT_OFFER;
    r[2] = flags;
    r[3] = component;
    r[4] = token;
    for (int k = 0; k < 4; ++k) r[5 + k] = static_cast<uint8_t>(version >> (8 * k));
    return r;
}

// The payload starts at byte 9 and 52 bytes fill the 61-byte report exactly. The length byte is
// written as given while the fill loop stops at 52, so a test can claim 53 bytes without writing
// past the buffer. Each payload byte is fill plus its index, which lets a test check single
// positions later.
std::vector<uint8_t> Content(uint8_t flags, uint16_t sequence, uint32_t address, uint8_t fill, uint8_t length = 52) {
    std::vector<uint8_t> r(61, 0);
    r[0] = CFU_REPORT_CONTENT;
    r[1] = flags;
    r[2] = length;
    r[3] = static_cast<uint8_t>(sequence);
    r[4] = static_cast<uint8_t>(sequence >> 8);
    for (int k = 0; k < 4; ++k) r[5 + k] = static_cast<uint8_t>(address >> (8 * k));
    for (int i = 0; i < std::min<int>(length, 52); ++i) r[9 + i] = static_cast<uint8_t>(fill + i);
    return r;
}

class CfuDevice : public ::testing::Test {
protected:
    void SetUp() override {
        device = cfutest::AddCfu(bus);
        ASSERT_TRUE(device);
        Reopen();
    }
    // The new handle is opened before the assignment closes the old one. Call this after each
    // replug, because a handle from before an unplug stays dead.
    void Reopen() {
        std::string error;
        host = hid::Device::Open(cfutest::CfuPath(*device), {}, error);
        ASSERT_TRUE(host) << error;
    }
    CfuFirmware& firmware() { return cfutest::Firmware(*device); }

    // Sends a report and returns the firmware's answer (empty when it stays silent).
    std::vector<uint8_t> Exchange(const std::vector<uint8_t>& report) {
        EXPECT_TRUE(host->SetOutputReport(report).ok());
        std::vector<uint8_t> answer(17);
        // A timeout of 0 works because the simulated firmware has queued its answer by the time
        // SetOutputReport returns. Any failed read counts as silence, so callers see an empty
        // vector and not the error.
        if (!host->ReadReport(answer, 0, nullptr).ok()) return {};
        return answer;
    }
    std::vector<uint8_t> VersionReport() {
        std::vector<uint8_t> r(61, 0);
        r[0] = CFU_REPORT_VERSION;
        EXPECT_TRUE(host->GetFeature(r).ok());
        return r;
    }

    // The order of these members matters. The backend is built from the bus, so the bus comes
    // first; on destruction the handle closes first, then the device is let go, the backend is
    // removed and the bus goes last.
    Bus bus;
    hid::ScopedBackend use{bus};
    std::shared_ptr<SimDevice> device;
    std::unique_ptr<hid::Device> host;
};

TEST_F(CfuDevice, VersionReportListsEveryComponent) {
    firmware().SetComponents({{0x0F, 0x12345678, 2, 1}, {0x10, 0x00000001, 1, 0}});
    const std::vector<uint8_t> r = VersionReport();
    EXPECT_EQ(r[1], 2) << "component count";
    // Each component takes 8 bytes from byte 5 on, so two of them end before byte 21. The version
    // comes first, low byte first; the fifth byte packs the last two values given to
    // SetComponents, here 2 | (1 << 2) = 6, and the component number follows.
    EXPECT_EQ(std::vector<uint8_t>(r.begin() + 5, r.begin() + 21),
              (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12, 0x02 | (1 << 2), 0x0F, 0, 0,  //
                                    0x01, 0x00, 0x00, 0x00, 0x01, 0x10, 0, 0}));
    std::vector<uint8_t> other(61, 0);
    other[0] = CFU_REPORT_OFFER;
    EXPECT_FALSE(host->GetFeature(other).ok()) << "no such feature report";
}

TEST_F(CfuDevice, OffersAreAnsweredByTheFirmwareState) {
    struct Case {
        const char* name;
        std::vector<uint8_t> offer;
        uint8_t status;
        uint8_t reason;
    };
    const Case cases[] = {
        {"same version", Offer(kOldVersion), CFU_OFFER_REJECT, CFU_REJECT_OLD_FIRMWARE},
        {"older version", Offer(kOldVersion - 1), CFU_OFFER_REJECT, CFU_REJECT_OLD_FIRMWARE},
        {"same version, forced", Offer(kOldVersion, 0, CFU_OFFER_FORCE_IGNORE_VERSION), CFU_OFFER_ACCEPT, 0},
        {"another component", Offer(kOldVersion + 1, 9), CFU_OFFER_REJECT, CFU_REJECT_INVALID_COMPONENT},
        {"offer information", Offer(0, CFU_COMPONENT_OFFER_INFO), CFU_OFFER_ACCEPT, 0},
        {"newer version", Offer(kOldVersion + 1, 0, 0, 0x77), CFU_OFFER_ACCEPT, 0},
    };
    // The cases run in order on one firmware, so an accepted offer must not change the answer to
    // the ones after it. The last case uses token 0x77 to show that the token is copied from the
    // offer and is not fixed.
    for (const Case& c : cases) {
        const std::vector<uint8_t> answer = Exchange(c.offer);
        ASSERT_EQ(answer.size(), 17u) << c.name;
        EXPECT_EQ(answer[0], CFU_REPORT_OFFER_RESPONSE) << c.name;
        EXPECT_EQ(answer[4], c.offer[4]) << c.name << ": the token comes back";
        EXPECT_EQ(answer[13], c.status) << c.name;
        EXPECT_EQ(answer[9], c.reason) << c.name;
    }
    ASSERT_EQ(firmware().Offers().size(), std::size(cases));
    // The firmware records refused offers too, and keeps the 16 bytes after the report ID.
    EXPECT_EQ(firmware().Offers()[0].offer, std::vector<uint8_t>(cases[0].offer.begin() + 1, cases[0].offer.begin() + 17));
}

TEST_F(CfuDevice, ContentWithForcedResetRunsTheNewImageAtOnce) {
    ASSERT_EQ(Exchange(Offer(0x02000000, 0, CFU_OFFER_FORCE_IMMEDIATE_RESET))[13], CFU_OFFER_ACCEPT);
    struct Step {
        std::vector<uint8_t> report;
        uint16_t sequence;
        uint8_t status;
    };
    // Full blocks are 52 (0x34) bytes, so they start at 0x0000, 0x0034 and 0x0068. A refused block
    // neither ends the transfer nor uses up its sequence number: number 2 fails twice, for its
    // length and its address, and is then accepted. The last block carries 4 bytes, which gives
    // 108 in all; the repeated block adds nothing.
    const Step steps[] = {
        {Content(CFU_FLAG_FIRST_BLOCK, 0, 0x0000, 0x10), 0, CFU_CONTENT_SUCCESS},
        {Content(0, 1, 0x0034, 0x20), 1, CFU_CONTENT_SUCCESS},
        {Content(0, 1, 0x0034, 0x20), 1, CFU_CONTENT_SUCCESS},         // sent again: taken once
        {Content(0, 3, 0x009C, 0x30), 3, CFU_CONTENT_ERROR_INVALID},   // a block left out
        {Content(0, 2, 0x0068, 0x40, 53), 2, CFU_CONTENT_ERROR_INVALID},  // more than 52 bytes
        {Content(0, 2, 0xFFFFFFF0, 0x40), 2, CFU_CONTENT_ERROR_INVALID_ADDRESS},
        {Content(CFU_FLAG_LAST_BLOCK, 2, 0x0068, 0x40, 4), 2, CFU_CONTENT_SUCCESS},
        {Content(0, 3, 0x006C, 0x50), 3, CFU_CONTENT_ERROR_NO_OFFER},  // the transfer is over
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const std::vector<uint8_t> answer = Exchange(steps[i].report);
        ASSERT_EQ(answer.size(), 17u) << i;
        EXPECT_EQ(answer[0], CFU_REPORT_CONTENT_RESPONSE) << i;
        EXPECT_EQ(answer[1] | (answer[2] << 8), steps[i].sequence) << i;
        EXPECT_EQ(answer[5], steps[i].status) << i;
    }
    const auto image = firmware().ReceivedImage();
    EXPECT_EQ(image.size(), 52u + 52u + 4u);
    EXPECT_EQ(image.at(0x0000), 0x10);
    EXPECT_EQ(image.at(0x0034 + 51), 0x20 + 51);
    EXPECT_EQ(image.at(0x0068 + 3), 0x43);
    ASSERT_EQ(firmware().Components().size(), 1u);
    EXPECT_EQ(firmware().Components()[0].version, 0x02000000u);
    EXPECT_EQ(firmware().Components()[0].bank, 1) << "it runs the bank it wrote";
    // Byte 8 is the highest byte of the first component's version, so 0x02 here means 0x02000000.
    EXPECT_EQ(VersionReport()[5 + 3], 0x02);
}

TEST_F(CfuDevice, WithoutForcedResetTheImageWaitsForAPowerCycle) {
    ASSERT_EQ(Exchange(Content(CFU_FLAG_FIRST_BLOCK, 0, 0, 1))[5], CFU_CONTENT_ERROR_NO_OFFER);
    ASSERT_EQ(Exchange(Offer(0x02000000))[13], CFU_OFFER_ACCEPT);
    ASSERT_EQ(Exchange(Content(CFU_FLAG_FIRST_BLOCK | CFU_FLAG_LAST_BLOCK, 0, 0, 1))[5], CFU_CONTENT_SUCCESS);
    EXPECT_TRUE(firmware().SwapPending());
    EXPECT_EQ(firmware().Components()[0].version, kOldVersion);
    // The version is higher than both the running and the waiting one, so only the pending swap
    // can be the reason for the refusal.
    const std::vector<uint8_t> again = Exchange(Offer(0x03000000));
    EXPECT_EQ(again[13], CFU_OFFER_REJECT);
    EXPECT_EQ(again[9], CFU_REJECT_SWAP_PENDING);

    std::string error;
    ASSERT_TRUE(bus.Unplug("cfu", error) && bus.Plug("cfu", error));
    Reopen();
    EXPECT_FALSE(firmware().SwapPending());
    EXPECT_EQ(firmware().Components()[0].version, 0x02000000u);
}

// An update cut by an unplug or by its host's end leaves the device on its old image and bank,
// answering; a new offer starts the transfer over from its first block.
TEST_F(CfuDevice, CutTransferKeepsTheOldImageAndANewOfferStartsOver) {
    std::string error;
    for (const bool unplug : {true, false}) {
        SCOPED_TRACE(unplug ? "unplugged" : "host gone");
        ASSERT_EQ(Exchange(Offer(0x02000000, 0, CFU_OFFER_FORCE_IMMEDIATE_RESET))[13], CFU_OFFER_ACCEPT);
        ASSERT_EQ(Exchange(Content(CFU_FLAG_FIRST_BLOCK, 0, 0x0000, 0x10))[5], CFU_CONTENT_SUCCESS);
        ASSERT_EQ(Exchange(Content(0, 1, 0x0034, 0x20))[5], CFU_CONTENT_SUCCESS);
        if (unplug) {
            ASSERT_TRUE(bus.Unplug("cfu", error) && bus.Plug("cfu", error));
            Reopen();
            EXPECT_EQ(Exchange(Content(0, 2, 0x0068, 0x30))[5], CFU_CONTENT_ERROR_NO_OFFER)
                << "the transfer died with the power";
        } else {
            Reopen();  // a new host; the old one never finished
        }
        EXPECT_EQ(firmware().Components()[0].version, kOldVersion);
        EXPECT_EQ(firmware().Components()[0].bank, 0);
        // No transfer has completed yet, so there is no received image to run.
        EXPECT_TRUE(firmware().ActiveImage().empty());
        EXPECT_FALSE(firmware().SwapPending());
        EXPECT_EQ(VersionReport()[5 + 3], 0x01) << "still answers with the old version";
    }
    ASSERT_EQ(Exchange(Offer(0x02000000, 0, CFU_OFFER_FORCE_IMMEDIATE_RESET))[13], CFU_OFFER_ACCEPT);
    // Sequence 2 at 0x0068 would have continued the cut transfer of the second pass, which had
    // taken blocks 0 and 1. Its refusal shows that the new offer dropped that progress.
    EXPECT_EQ(Exchange(Content(0, 2, 0x0068, 0x30))[5], CFU_CONTENT_ERROR_INVALID) << "must start at its first block";
    ASSERT_EQ(Exchange(Content(CFU_FLAG_FIRST_BLOCK, 0, 0x0000, 0x50))[5], CFU_CONTENT_SUCCESS);
    ASSERT_EQ(Exchange(Content(CFU_FLAG_LAST_BLOCK, 1, 0x0034, 0x60))[5], CFU_CONTENT_SUCCESS);
    EXPECT_EQ(firmware().ActiveImage().size(), 104u) << "nothing of the cut transfers";
    EXPECT_EQ(firmware().ActiveImage().at(0x0000), 0x50);
    EXPECT_EQ(firmware().Components()[0].version, 0x02000000u);
    EXPECT_EQ(firmware().Components()[0].bank, 1);
}

TEST_F(CfuDevice, ScriptedAnswersComeFirst) {
    // Each scripted entry answers one report and is then used up. The second value silences the
    // answer; in ScriptContent the third one replaces the sequence number, so block 0 is answered
    // with 5.
    firmware().ScriptOffers({{CFU_OFFER_SKIP}, {CFU_OFFER_BUSY}, {0, true}});
    EXPECT_EQ(Exchange(Offer(0x02000000))[13], CFU_OFFER_SKIP);
    EXPECT_EQ(Exchange(Offer(0x02000000))[13], CFU_OFFER_BUSY);
    EXPECT_TRUE(Exchange(Offer(0x02000000)).empty()) << "a silent answer";
    ASSERT_EQ(Exchange(Offer(0x02000000))[13], CFU_OFFER_ACCEPT) << "then the firmware decides again";

    firmware().ScriptContent({{CFU_CONTENT_ERROR_WRITE}, {CFU_CONTENT_ERROR_PREPARE, false, 5}});
    EXPECT_EQ(Exchange(Content(CFU_FLAG_FIRST_BLOCK, 0, 0, 1))[5], CFU_CONTENT_ERROR_WRITE);
    const std::vector<uint8_t> shifted = Exchange(Content(CFU_FLAG_FIRST_BLOCK, 0, 0, 1));
    EXPECT_EQ(shifted[1], 5) << "another sequence number";
    EXPECT_EQ(shifted[5], CFU_CONTENT_ERROR_PREPARE);
    // The same first block now succeeds, so the scripted errors left the accepted offer in place.
    // The count below includes the reports that were answered from the script.
    EXPECT_EQ(Exchange(Content(CFU_FLAG_FIRST_BLOCK, 0, 0, 1))[5], CFU_CONTENT_SUCCESS);
    EXPECT_EQ(firmware().ContentReports(), 3u);
}

}  // namespace
}  // namespace tolv::sim
