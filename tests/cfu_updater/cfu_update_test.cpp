// Whole updates against the simulated CFU device: progress, the offer bits, each policy with
// the device's answers scripted, content answers, and late or missing answers on a manual
// clock.
#include <gtest/gtest.h>

#include "cfu_updater/flow_control.h"
#include "platform/base/clock.h"
#include "tests/cfu_updater/cfu_library_fixture.h"

namespace tolv::cfu {
namespace {

using namespace tolv::cfu::test;

// Holds the values of one status callback, copied during the call. The defaulted comparison lets a
// test check all three at once.
struct Progress {
    uint8_t percentage;
    int32_t result;
    uint8_t status;
    bool operator==(const Progress&) const = default;
};

// Drives whole updates and records what both sides saw: progress_ collects the library's
// callbacks, and the device keeps its offers and reports. Start has to come first, since it
// creates the device and opens the endpoint. ManualWaits changes the endpoint record that is open
// at that moment, so it must be called again after Reopen.
class CfuUpdateFixture : public CfuLibraryFixture {
protected:
    // The device with one component; the endpoint open with a status callback.
    void Start(std::vector<sim::CfuComponent> components = {{0, 0x01000010, 0, 0}}) {
        cfu_ = cfutest::AddCfu(bus, "cfu", kProduct);
        ASSERT_TRUE(cfu_);
        Firmware().SetComponents(std::move(components));
        Reopen();
    }
    // A new endpoint record (its percentage starts at 0 again).
    void Reopen() {
        // The library refuses a second open of a path that is still open, so the old record is
        // closed first.
        if (handle_ != INVALID_ENDPOINT) {
            EXPECT_EQ(CloseDeviceEndpoint(handle_), UPDATE_OK);
        }
        handle_ = Open(*cfu_);
        ASSERT_EQ(RegisterUpdateStatusCallback(handle_, [this](EndpointHandle h, UpdateStatus* s) {
                      EXPECT_EQ(h, handle_);
                      progress_.push_back({s->percentage, s->result, s->status});
                  }),
                  UPDATE_OK);
    }
    sim::CfuFirmware& Firmware() { return cfutest::Firmware(*cfu_); }

    // Waits run on a manual clock: a wait with an answer on its way blocks until it comes; one
    // with none times out at once, the clock moved by its length.
    void ManualWaits() {
        CDownloadProcedure* p = FindEndpoint(handle_);
        ASSERT_NE(p, nullptr);
        // Answers the device sent before this record existed never reach it.
        const uint64_t before = Firmware().AnswersSent() - p->ResponsesSeen();
        p->SetResponseWaiter([this, p, before](Event& e, uint32_t ms) {
            // An answer was sent but not yet counted, so the wait blocks in real time until it is
            // delivered. Timing out here would make the result depend on how fast the machine is.
            if (Firmware().AnswersSent() - before > p->ResponsesSeen()) return e.Wait(kWaitMs);
            // The answer may have been counted already with its event still set; that is a success
            // and must not move the clock.
            if (e.Wait(0) == WaitResult::Signalled) return WaitResult::Signalled;
            clock_.Advance(ms);
            ++timeouts_;
            return WaitResult::TimedOut;
        });
    }
    // The content reports the device received, in order.
    std::vector<std::vector<uint8_t>> ContentSent() {
        std::vector<std::vector<uint8_t>> out;
        for (const sim::ReportRecord& r : cfu_->Records()) {
            // The size check comes before the bytes are looked at. Offers also go to the device,
            // so the report id picks out the content reports.
            if (r.direction == sim::Direction::ToDevice && r.kind == sim::RecordKind::OutputControl &&
                r.bytes.size() > 1 && r.bytes[0] == sim::CFU_REPORT_CONTENT) {
                out.push_back(r.bytes);
            }
        }
        return out;
    }

    // Offer answers, the result each run of them ends with and how many offers it took.
    struct OfferCase {
        const char* name;
        std::vector<Answer> script;
        UpdateResult result;
        size_t offers;
    };
    void RunOfferCases(const std::vector<OfferCase>& cases) {
        for (const OfferCase& c : cases) {
            Firmware().ScriptOffers(c.script);
            // The device's list of offers keeps growing over the cases, so a case is measured by
            // the difference. A new script replaces what the last one left over: the bounded cases
            // leave surplus answers that must not reach the next case.
            const size_t before = Firmware().Offers().size();
            EXPECT_EQ(UpdateFirmware(handle_), c.result) << c.name;
            EXPECT_EQ(Firmware().Offers().size() - before, c.offers) << c.name;
        }
    }
    const Answer reject{.status = sim::CFU_OFFER_REJECT};
    const Answer busy{.status = sim::CFU_OFFER_BUSY};
    const Answer skip{.status = sim::CFU_OFFER_SKIP};
    const Answer accept{.status = sim::CFU_OFFER_ACCEPT};

    ManualClock clock_;
    // Declared after the clock it refers to, so it is destroyed before it.
    ScopedClock useClock_{clock_};
    std::shared_ptr<sim::SimDevice> cfu_;
    EndpointHandle handle_ = INVALID_ENDPOINT;
    std::vector<Progress> progress_;
    int timeouts_ = 0;
};

using CfuUpdateThreads = CfuUpdateFixture;

TEST_F(CfuUpdateThreads, PayloadOf3705RecordsReportsEveryPercentageAndLandsWhole) {
    Start();
    SetFlags({1, 0, 0, 0});  // the image runs at once
    const std::vector<uint8_t> payload = Payload(3705);
    Images({{Offer(0, 0x02000000, 1), payload}});
    ASSERT_EQ(UpdateFirmware(handle_), UPDATE_OK);
    // With 3705 records a step is 37 records. Step 100 would fall on record 3700, but the steps
    // stop at 99, and 100 is reported once, at the end.
    ASSERT_EQ(progress_.size(), 100u);
    for (size_t k = 0; k < 99; ++k) EXPECT_EQ(progress_[k], (Progress{uint8_t(k + 1), 0, 0xFF})) << k;
    EXPECT_EQ(progress_.back(), (Progress{100, 0, 0xFF}));
    const std::vector<std::vector<uint8_t>> sent = ContentSent();
    ASSERT_EQ(sent.size(), 3705u) << "one report per record, none repeated";
    // Percentage k went out just before record 37k.
    EXPECT_EQ(sent[37][1], 0x00);
    EXPECT_EQ(sent[0][1], 0x80);
    EXPECT_EQ(sent.back()[1], 0x40);
    // The second record's address, 0x8034, less the first one's, 0x8000, is 0x34, or 52.
    EXPECT_EQ(sent[1][5] | (sent[1][6] << 8), 52) << "addresses relative to the first record";
    // Bytes 3 and 4 hold the record's number, low byte first: 3704 is 0x0E78 and goes out as 78
    // 0E.
    EXPECT_EQ(sent[3704][3] | (sent[3704][4] << 8), 3704);
    EXPECT_EQ(Firmware().ActiveImage(), ImageOf(payload));
    EXPECT_EQ(Firmware().Components()[0].version, 0x02000000u);
}

// The flags decide the bits, whatever the file holds. Flag 0 sets 0x80 and flag 1 sets 0x40 in
// byte 1, and flag 2 sets 0x04 in byte 10. The file's byte 1 is 0x45, yet with flag 1 clear the
// 0x40 is taken out: flags {1, 0, 0, 0} give 0x85. Setting the fourth flag changes neither byte.
TEST_F(CfuUpdateThreads, OfferBitsFollowTheFlags) {
    Start();
    std::vector<uint8_t> offer = Offer(0, 0x02000000, 1, 5);
    offer[1] |= 0x40;  // the file asks to ignore the version
    offer[10] = 0x03;
    Images({{offer, Payload(1)}});
    struct Case {
        std::array<uint8_t, 4> flags;
        uint8_t byte1, byte10;
    } cases[] = {
        {{1, 0, 0, 0}, 0x85, 0x03},
        {{0, 1, 1, 0}, 0x45, 0x07},
        {{0, 0, 0, 0}, 0x05, 0x03},
        {{1, 1, 1, 1}, 0xC5, 0x07},
    };
    for (const Case& c : cases) {
        SetFlags(c.flags);
        // A rejection ends the run after one offer and before any content, so the device is in the
        // same state for the next case.
        Firmware().ScriptOffers({reject});
        const size_t before = Firmware().Offers().size();
        EXPECT_EQ(UpdateFirmware(handle_), UPDATE_ERR_OFFER_NOT_TAKEN);
        const std::vector<sim::CfuOfferRecord> offers = Firmware().Offers();
        ASSERT_EQ(offers.size(), before + 1);
        EXPECT_EQ(offers.back().offer[1], c.byte1) << int(c.flags[0]) << int(c.flags[1]);
        EXPECT_EQ(offers.back().offer[10], c.byte10) << int(c.flags[2]);
        // Bytes 2 to 9 must go out just as the file has them.
        EXPECT_EQ(std::vector<uint8_t>(offers.back().offer.begin() + 2, offers.back().offer.begin() + 10),
                  std::vector<uint8_t>(offer.begin() + 2, offer.begin() + 10));
    }
}

// Flag 0 stays clear, so an accepted image does not become the running one, and the same image
// tagged for bank 1 fits every case. Rejections and statuses the policy does not know end the run
// at once; busy and silence are tried ten times in mode 1.
TEST_F(CfuUpdateThreads, DefaultPolicyOnEachOfferAnswer) {
    Start();
    Images({{Offer(0, 0x02000000, 1), Payload(2)}});
    ManualWaits();
    // The script for the bounded skip holds five answers more than the limit, so the run ends
    // because of the library's bound and not because the script ran out.
    RunOfferCases({
        {"rejected", {reject}, UPDATE_ERR_OFFER_NOT_TAKEN, 1},
        {"busy on every try", Repeat(busy, 10), UPDATE_ERR_OFFER_NOT_TAKEN, 10},
        {"busy, then accepted", {busy, busy, accept}, UPDATE_OK, 3},
        {"skipped twice, then accepted", {skip, skip, accept}, UPDATE_OK, 3},
        {"always skipped: bounded", Repeat(skip, CFU_MAX_REOFFERS + 5), UPDATE_ERR_OFFER_NOT_TAKEN, CFU_MAX_REOFFERS},
        {"command ready counts as accepted", {{.status = sim::CFU_OFFER_COMMAND_READY}}, UPDATE_OK, 1},
        {"not supported", {{.status = sim::CFU_OFFER_NOT_SUPPORTED}}, UPDATE_ERR_OFFER_STATUS, 1},
        {"an unlisted status", {{.status = 0x07}}, UPDATE_ERR_OFFER_STATUS, 1},
        {"no answer to any try", Repeat(kSilent, 10), UPDATE_ERR_OFFER_NO_RESPONSE, 10},
        {"answered on the last try", Then(Repeat(kSilent, 9), {accept}), UPDATE_OK, 10},
    });
    // Mode 0 tries twice as often.
    InitUpdater(0);
    Firmware().SetComponents({{12, 0x01000000, 0, 0}});
    // InitUpdater has already destroyed the old record. Without this line Reopen would try to
    // close a handle that no longer exists and report a failure.
    handle_ = INVALID_ENDPOINT;
    Reopen();
    ManualWaits();
    // The image list is not built again: these runs still offer the image added at the start of
    // the test.
    RunOfferCases({{"busy on every try in mode 0", Repeat(busy, 20), UPDATE_ERR_OFFER_NOT_TAKEN, 20},
                   {"no answer in mode 0", Repeat(kSilent, 20), UPDATE_ERR_OFFER_NO_RESPONSE, 20}});
    sim::Faults f;
    f.failWrites = true;
    // A write that fails has its own code and is kept apart from a write that gets no answer.
    cfu_->SetFaults(f);
    EXPECT_EQ(UpdateFirmware(handle_), UPDATE_ERR_OFFER_WRITE);
}

// The counts show which failures are repeated. Record 0 goes out once and record 1 ten times for
// 11 reports, or records 0 and 1 once and the last ten times for 12. One repeat in a payload of
// three gives 4. A write error is not repeated, so it stops at 2.
TEST_F(CfuUpdateThreads, ContentAnswers) {
    Start({{0, 0x01000010, 2, 0}});  // one bank: every run offers the image tagged for bank 0
    const std::vector<uint8_t> payload = Payload(3);
    Images({{Offer(0, 0x02000000, 0), payload}});
    SetFlags({1, 1, 0, 0});  // each run's image runs at once, and the same version is taken again
    ManualWaits();
    const Answer prepareError{.status = sim::CFU_CONTENT_ERROR_PREPARE};
    struct Case {
        const char* name;
        std::vector<Answer> script;  // from record 0
        UpdateResult result;
        size_t reports;
        int32_t lastResult;
    } cases[] = {
        {"write error on record 1", {kOwn, {.status = sim::CFU_CONTENT_ERROR_WRITE}}, UPDATE_ERR_CONTENT_WRITE_ERROR, 2,
         CONTENT_WRITE_ERROR},
        {"another error on every try", Then({kOwn}, Repeat(prepareError, 10)), UPDATE_ERR_CONTENT, 11, CONTENT_FAILED},
        {"an error once, then taken", {kOwn, prepareError}, UPDATE_OK, 4, 0},
        {"an error for another record on every try",
         Then({kOwn}, Repeat({.status = sim::CFU_CONTENT_ERROR_PREPARE, .sequenceDelta = 1}, 10)),
         UPDATE_ERR_CONTENT_SEQUENCE, 11, CONTENT_SEQUENCE_MISMATCH},
        {"success for another record is no acknowledgement",
         Then({kOwn}, Repeat({.status = sim::CFU_CONTENT_SUCCESS, .sequenceDelta = -1}, 10)),
         UPDATE_ERR_CONTENT_SEQUENCE, 11, CONTENT_SEQUENCE_MISMATCH},
        {"no answer once", {kOwn, kSilent}, UPDATE_OK, 4, 0},
        {"no answer to the last record", Then({kOwn, kOwn}, Repeat(kSilent, 10)), UPDATE_ERR_CONTENT_NO_RESPONSE, 12,
         CONTENT_NO_RESPONSE},
    };
    for (const Case& c : cases) {
        progress_.clear();
        // Taken before the run, so that a failed transfer can be shown to leave the running image
        // untouched.
        std::map<uint32_t, uint8_t> before = Firmware().ActiveImage();
        cfu_->ClearRecords();
        Firmware().ScriptContent(c.script);
        EXPECT_EQ(UpdateFirmware(handle_), c.result) << c.name;
        EXPECT_EQ(ContentSent().size(), c.reports) << c.name;
        ASSERT_FALSE(progress_.empty()) << c.name;
        // The last callback carries the content failure as its result, or 0 when the update
        // succeeded.
        EXPECT_EQ(progress_.back().result, c.lastResult) << c.name;
        if (c.result == UPDATE_OK) {
            EXPECT_EQ(Firmware().ActiveImage(), ImageOf(payload)) << c.name;
        } else {
            EXPECT_EQ(Firmware().ActiveImage(), before) << c.name << ": the old image stays";
        }
    }
}

TEST_F(CfuUpdateThreads, LateAnswerIsNotTheNextRecordsAcknowledgement) {
    Start();
    Images({{Offer(0, 0x02000000, 1), Payload(2)}});
    ManualWaits();
    // Record 0's first answer comes only after its wait ran out, just before the answer to
    // its second write; record 1 is never answered.
    Firmware().ScriptContent(Then({{.late = true, .own = true}, kOwn}, Repeat(kSilent, 10)));
    EXPECT_EQ(UpdateFirmware(handle_), UPDATE_ERR_CONTENT_NO_RESPONSE);
    const auto sent = ContentSent();
    // Record 0 is written twice and record 1 ten times.
    ASSERT_EQ(sent.size(), 12u);
    EXPECT_EQ(sent[2][3], 1) << "record 1 from its first write on";
    // The first write of record 0 times out once, and each of the ten writes of record 1 once.
    EXPECT_EQ(timeouts_, 11);
    EXPECT_TRUE(Firmware().ActiveImage().empty());
}

TEST_F(CfuUpdateThreads, PayloadsOfOneTo98Records) {
    Start();
    SetFlags({1, 0, 0, 0});
    for (size_t n = 1; n <= 98; ++n) {
        SCOPED_TRACE(n);
        // Each image runs at once and so changes the active bank. The next image has to be tagged
        // for the other one, or the library finds no image to offer.
        const uint8_t bank = Firmware().Components()[0].bank;
        const std::vector<uint8_t> payload = Payload(n, static_cast<uint8_t>(n));
        // The version rises with every pass, so the device is always offered something newer than
        // what it runs.
        Images({{Offer(0, 0x02000000 + static_cast<uint32_t>(n), bank == 0 ? 1 : 0), payload}});
        // The percentage belongs to the endpoint record; a new record makes this payload start
        // from 0. ManualWaits follows because the waiter belongs to the record too.
        Reopen();
        ManualWaits();
        progress_.clear();
        cfu_->ClearRecords();
        ASSERT_EQ(UpdateFirmware(handle_), UPDATE_OK);
        const auto sent = ContentSent();
        ASSERT_EQ(sent.size(), n);
        EXPECT_EQ(sent.front()[1] & 0x80, 0x80);
        EXPECT_EQ(sent.back()[1] & 0x40, 0x40) << "the last record is marked, the only one too";
        EXPECT_EQ(Firmware().ActiveImage(), ImageOf(payload));
        // Each record after the first advances the percentage by one; the end sets 100.
        ASSERT_FALSE(progress_.empty());
        EXPECT_EQ(progress_.back().percentage, 100);
        // One record gives only the final 100. For 98 records there are 97 steps and the end, 98
        // callbacks in all.
        EXPECT_EQ(progress_.size(), n == 1 ? 1u : std::min<size_t>(n - 1, 99) + 1);
    }
}

// The checks run before an offer is sent. The cases that expect UPDATE_ERR_OFFER_NOT_TAKEN are
// those that pass them: their offer reaches the device and meets the scripted rejection. With bank
// 0 active the image has to be tagged 1, so bank 1 with only tag 1 finds nothing to send.
TEST_F(CfuUpdateThreads, ComponentAndImageChecks) {
    struct Case {
        const char* name;
        uint8_t component, bank;
        uint32_t mode;
        std::vector<uint8_t> bankTags;
        UpdateResult result;
    } cases[] = {
        {"component 16 in mode 1", 16, 0, 1, {1}, UPDATE_ERR_MODE_NOT_ALLOWED},
        {"an unlisted component", 5, 0, 1, {1}, UPDATE_ERR_UNKNOWN_COMPONENT},
        {"component 0xFF skips the table", 0xFF, 0, 7, {1}, UPDATE_ERR_OFFER_NOT_TAKEN},
        {"no image for the other bank", 0, 1, 1, {1}, UPDATE_ERR_NO_IMAGE_FOR_BANK},
        {"two images for the default policy", 0, 0, 1, {1, 1}, UPDATE_ERR_IMAGE_COUNT},
        {"component 12 in mode 0", 12, 1, 0, {0, 1}, UPDATE_ERR_OFFER_NOT_TAKEN},
    };
    Start();
    for (const Case& c : cases) {
        InitUpdater(c.mode);
        // InitUpdater dropped the previous record, so its handle is overwritten without a close.
        handle_ = Open(*cfu_);
        Firmware().SetComponents({{c.component, 0x01000000, c.bank, 0}});
        Firmware().ScriptOffers({reject});
        std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> images;
        for (uint8_t tag : c.bankTags) images.push_back({Offer(c.component, 0x02000000, tag), Payload(1)});
        Images(images);
        EXPECT_EQ(UpdateFirmware(handle_), c.result) << c.name;
    }
    Firmware().ScriptOffers({});
    sim::Faults f;
    f.noAnswer = true;
    cfu_->SetFaults(f);
    // The version report is read before an image is chosen, so a silent device ends the update
    // here and not at the offer.
    EXPECT_EQ(UpdateFirmware(handle_), UPDATE_ERR_VERSION_REPORT);
    EXPECT_EQ(UpdateFirmware(INVALID_ENDPOINT), UPDATE_ERR_VERSION_REPORT) << "an empty record has no device";
}

// Both images are offered in a pass, so a pass normally takes two offers. A pass with only
// rejections ends the run, while one with a skip and no acceptance is repeated: reject, skip,
// reject, accept makes 4 offers.
TEST_F(CfuUpdateThreads, DualBankPasses) {
    Start({{15, 0x01000000, 0, 0}});
    Images({{Offer(15, 0x02000000, 0, 1), Payload(2)}, {Offer(15, 0x02000000, 1, 2), Payload(3, 9)}});
    RunOfferCases({
        {"both rejected in one pass", {reject, reject}, UPDATE_ERR_ALL_REJECTED, 2},
        {"rejected and skipped: another pass", {reject, skip, reject, accept}, UPDATE_OK, 4},
        {"the first accepted, the second rejected", {accept, reject}, UPDATE_OK, 2},
        {"always skipped: bounded", Repeat(skip, 2 * CFU_MAX_PASSES + 5), UPDATE_ERR_NO_PROGRESS, 2 * CFU_MAX_PASSES},
        {"not supported: the content goes out all the same (and finds no transfer)",
         {{.status = sim::CFU_OFFER_NOT_SUPPORTED}}, UPDATE_ERR_CONTENT, 1},
    });
}

TEST_F(CfuUpdateThreads, EachPayloadOfARunCountsItsOwnProgress) {
    Start({{15, 0x01000000, 0, 0}});
    Images({{Offer(15, 0x02000000, 0, 1), Payload(3)}, {Offer(15, 0x02000000, 1, 2), Payload(3, 9)}});
    Firmware().ScriptOffers({accept, accept});
    ASSERT_EQ(UpdateFirmware(handle_), UPDATE_OK);
    std::vector<uint8_t> percentages;
    for (const Progress& p : progress_) percentages.push_back(p.percentage);
    // Three records give the steps 1 and 2 and then 100. The count starts again for the second
    // payload, though both go through the same endpoint record.
    EXPECT_EQ(percentages, (std::vector<uint8_t>{1, 2, 100, 1, 2, 100}));
    EXPECT_EQ(ContentSent().size(), 6u);
}

// Bank 2 together with flag 0 selects this policy. The status byte then carries the segment from
// the low half of the offer's byte 1, instead of the 0xFF seen with the default policy.
TEST_F(CfuUpdateThreads, ForcedSingleBankReportsSegmentsAndOffersThemOnce) {
    Start({{15, 0x01000000, 2, 0}});
    SetFlags({1, 0, 0, 0});
    Images({{Offer(15, 0x02000000, 0, 3), Payload(2)}, {Offer(15, 0x02000000, 0, 4), Payload(2, 5)}});
    Firmware().ScriptOffers({accept, accept});
    EXPECT_EQ(UpdateFirmware(handle_), UPDATE_OK);
    std::vector<uint8_t> segments;
    for (const Progress& p : progress_) {
        // Keeps only changes of the status, so the callbacks of one payload count as one segment.
        if (segments.empty() || segments.back() != p.status) segments.push_back(p.status);
    }
    EXPECT_EQ(segments, (std::vector<uint8_t>{3, 4}));
    EXPECT_EQ(AcceptedSegments(), (std::vector<uint8_t>{3, 4}));
    // Accepted segments are not offered again until the images are added anew.
    const size_t offers = Firmware().Offers().size();
    EXPECT_EQ(UpdateFirmware(handle_), UPDATE_OK);
    EXPECT_EQ(Firmware().Offers().size(), offers);
    // A content failure under the forced reset has its own code.
    Images({{Offer(15, 0x02000000, 0, 3), Payload(2)}});
    Firmware().ScriptOffers({accept});
    // Ten errors use up the tries of the first record.
    Firmware().ScriptContent(Repeat({.status = sim::CFU_CONTENT_ERROR_PREPARE}, 10));
    EXPECT_EQ(UpdateFirmware(handle_), UPDATE_ERR_CONTENT_FORCED_RESET);
    // The first skipped, the second accepted: the pass ends with one image not handled.
    Images({{Offer(15, 0x02000000, 0, 3), Payload(2)}, {Offer(15, 0x02000000, 0, 4), Payload(2)}});
    // Empties the script, so no leftover error can hit the content of the next run.
    Firmware().ScriptContent({});
    // One accepted image is enough to end the run here: the skipped one is not offered again, and
    // the result says that it is still outstanding.
    Firmware().ScriptOffers({skip, accept});
    EXPECT_EQ(UpdateFirmware(handle_), UPDATE_BANK_END_INCOMPLETE);
    // Skipped for good: bounded.
    Images({{Offer(15, 0x02000000, 0, 3), Payload(2)}});
    // With one image a pass takes one offer, so this script holds one skip more than the passes
    // allowed.
    Firmware().ScriptOffers(Repeat(skip, CFU_MAX_PASSES + 1));
    EXPECT_EQ(UpdateFirmware(handle_), UPDATE_ERR_NO_PROGRESS);
}

}  // namespace
}  // namespace tolv::cfu
