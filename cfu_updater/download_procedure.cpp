/*
 * Carries out the exchange with one open device: reads its version report, sends an offer and
 * sends the payload record by record. Each write is preceded by PrepareForResponse and followed by
 * AwaitResponse, while OnInputReport files the incoming answers and signals the event between
 * them; the response mutex guards what the two sides share. Responses must be enabled before
 * SendOffer or SendPayload, since without the event each wait fails at once. Progress and results
 * reach the caller through one status record handed to the callback.
 */
#include "cfu_updater/download_procedure.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "cfu_updater/device_discovery.h"
#include "platform/base/clock.h"
#include "platform/base/debug_out.h"
#include "platform/base/text.h"

namespace {

constexpr uint32_t kTriesInMode0 = 20;
constexpr uint32_t kTries = 10;
constexpr int kVersionReadsInMode0 = 3;

// The number of times one offer or one record is written before giving up, the first write
// included.
uint32_t TriesFor(uint32_t mode) { return mode == 0 ? kTriesInMode0 : kTries; }

}  // namespace

CDownloadProcedure::CDownloadProcedure(EndpointHandle key)
    : key_(key), filter_(tolv::cfu::CurrentDeviceFilter()), strict_(tolv::cfu::CurrentStrictFlag()) {
    device_.SetInputReportHandler([this](const uint8_t* report, uint16_t length) { OnInputReport(report, length); });
}

CDownloadProcedure::~CDownloadProcedure() { Close(); }

bool CDownloadProcedure::Open(const std::wstring& path) {
    std::string error;
    if (!device_.Open(path, error)) {
        tolv::OutputDebugText(L"CDownloadProcedure: " + path + L" not opened: " + tolv::Utf8ToWide(error));
        return false;
    }
    return true;
}

void CDownloadProcedure::Close() {
    sender_.Enable(false);
    device_.Close();
    // Taken only after the device is closed, so that a handler waiting for this lock is not held
    // up by the close.
    std::lock_guard lock(responseMutex_);
    responseEvent_.reset();
}

bool CDownloadProcedure::LookUpReports() {
    // Without strict, the ids and lengths are used just as the filter gave them.
    if (!strict_) return true;
    DeviceFilter found = filter_;
    bool all = true;
    // FindReport stands first in the condition, so the remaining entries are still looked up after
    // one has failed.
    for (ReportEntry& entry : found.reports) all = device_.FindReport(entry) && all;
    // The reader's handler reads the response ids under this lock while an update looks the
    // reports up again.
    std::lock_guard lock(responseMutex_);
    // Stored even when a lookup failed; the result tells the caller that the set is incomplete.
    filter_ = found;
    return all;
}

int CDownloadProcedure::ReadVersionReport() {
    const ReportEntry& entry = filter_.reports[REPORT_ENTRY_VERSION];
    // 61 bytes are the id, a 4-byte header and seven 8-byte entries: 1 + 4 + 56.
    if (entry.reportLength < VERSION_REPORT_BYTES) return VERSION_READ_SHORT;
    std::vector<uint8_t> buffer(entry.reportLength, 0);
    // A feature request names the wanted report in its first byte.
    buffer[0] = entry.reportId;
    if (!device_.GetFeatureReport(buffer.data(), entry.reportLength)) return VERSION_READ_FAILED;
    std::copy_n(buffer.begin(), VERSION_REPORT_BYTES, versionReport_.begin());
    // Bytes 5-8 and 9-12 are the two halves of the first component entry. The report counts as
    // empty only when all eight are zero, though it has already replaced the stored one.
    const bool versionZero = std::all_of(&versionReport_[5], &versionReport_[9], [](uint8_t b) { return b == 0; });
    const bool propertiesZero = std::all_of(&versionReport_[9], &versionReport_[13], [](uint8_t b) { return b == 0; });
    if (versionZero && propertiesZero) return VERSION_READ_EMPTY;
    return VERSION_READ_OK;
}

int CDownloadProcedure::ReadVersionReportRetry() {
    if (!LookUpReports()) return VERSION_READ_FAILED;
    const int reads = tolv::cfu::CurrentMode() == 0 ? kVersionReadsInMode0 : 1;
    int result = VERSION_READ_FAILED;
    // Any result other than OK is tried again, and the last one is returned. The reads follow each
    // other without a pause.
    for (int i = 0; i < reads; ++i) {
        result = ReadVersionReport();
        if (result == VERSION_READ_OK) break;
    }
    return result;
}

int CDownloadProcedure::EnableResponses(bool on) {
    if (on) {
        // The reader starts first, then the event is created, and sender_ is enabled last, once an
        // answer can be received and signalled. Switching off goes the other way round.
        device_.EnableReader(true);
        {
            std::lock_guard lock(responseMutex_);
            try {
                // Auto-reset: a successful wait uses up the signal, so the next wait needs a new
                // report.
                responseEvent_ = std::make_unique<tolv::Event>(tolv::EventReset::Auto);
            } catch (const std::bad_alloc&) {
                responseEvent_.reset();
            }
            if (!responseEvent_) return 2;
        }
        sender_.Enable(true);
        return 0;
    }
    sender_.Enable(false);
    {
        // The handler sets the event under this lock, so the reader never meets a dropped one.
        std::lock_guard lock(responseMutex_);
        responseEvent_.reset();
    }
    device_.EnableReader(false);
    return 0;
}

// A waiter replaces the plain event wait in AwaitResponse; an empty one restores it.
void CDownloadProcedure::SetResponseWaiter(ResponseWaiter waiter) { waiter_ = std::move(waiter); }

void CDownloadProcedure::OnInputReport(const uint8_t* report, uint16_t length) {
    if (!report || length == 0) return;
    const std::span<const uint8_t> bytes(report, length);
    // Covers both parsing and filing, because the ids in filter_ may be replaced by LookUpReports
    // and the waiting side reads the same fields.
    std::lock_guard lock(responseMutex_);
    if (const auto status = tolv::cfu::ParseOfferResponse(bytes, filter_.reports[REPORT_ENTRY_OFFER_RESPONSE].reportId)) {
        offerStatus_ = *status;
        offerAnswered_ = true;
    } else if (const auto content =
                   tolv::cfu::ParseContentResponse(bytes, filter_.reports[REPORT_ENTRY_CONTENT_RESPONSE].reportId)) {
        contentStatus_ = content->status;
        contentSequence_ = content->sequence;
        // Only the awaited record's number answers it; another is a late answer to an earlier
        // write, kept apart so that it cannot overwrite the real one.
        if (content->sequence == awaitedSequence_) {
            contentAnswered_ = true;
            awaitedStatus_ = content->status;
        } else {
            staleContentSeen_ = true;
        }
    } else {
        return;
    }
    // Set for a late answer too. AwaitResponse wakes, finds its flag still false and goes on
    // waiting.
    if (responseEvent_) responseEvent_->Set();
    responsesSeen_.fetch_add(1);
}

// Has to run before the write, not after it: a quick answer could otherwise arrive first and be
// wiped here, and the wait would time out.
void CDownloadProcedure::PrepareForResponse(Awaited kind, uint16_t sequence) {
    std::lock_guard lock(responseMutex_);
    if (responseEvent_) responseEvent_->Reset();
    offerAnswered_ = false;
    contentAnswered_ = false;
    staleContentSeen_ = false;
    awaitedSequence_ = kind == Awaited::Content ? sequence : 0;
    awaitedStatus_ = 0;
}

bool CDownloadProcedure::AwaitResponse(Awaited kind) {
    tolv::Event* event;
    {
        std::lock_guard lock(responseMutex_);
        // The pointer is used after the lock is released, so EnableResponses(false) and Close,
        // which drop the event, must not run until this wait has returned.
        event = responseEvent_.get();
    }
    if (!event) return false;
    const uint32_t start = tolv::GetTickCount();
    for (;;) {
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // is 32 ms.
        const uint32_t elapsed = tolv::GetTickCount() - start;
        if (elapsed >= responseWaitMs_) return false;
        // Only the rest of the time is waited, so late answers cannot stretch it: with a limit of
        // 1000 ms and one arriving at 300, 700 remain.
        const uint32_t remaining = responseWaitMs_ - elapsed;
        const tolv::WaitResult r = waiter_ ? waiter_(*event, remaining) : event->Wait(remaining);
        if (r != tolv::WaitResult::Signalled) return false;
        std::lock_guard lock(responseMutex_);
        if (kind == Awaited::Offer ? offerAnswered_ : contentAnswered_) return true;
    }
}

void CDownloadProcedure::Report(int32_t result) {
    status_.result = result;
    // The callback gets the member itself, not a copy, so anything it writes there stays for the
    // next report.
    if (callback_) callback_(key_, &status_);
}

int CDownloadProcedure::SendOffer(const uint8_t* offer, uint32_t length) {
    const ReportEntry& entry = filter_.reports[REPORT_ENTRY_OFFER];
    uint8_t bytes[tolv::cfu::CFU_OFFER_BYTES] = {};
    // A short offer is padded with zeros, a longer one is cut, and a null one goes out as zeros
    // apart from the flag bits.
    if (offer) std::memcpy(bytes, offer, std::min<size_t>(length, sizeof bytes));
    const std::vector<uint8_t> report =
        tolv::cfu::BuildOfferReport(entry.reportId, entry.reportLength, bytes, tolv::cfu::CurrentUpdateFlags());
    if (report.empty()) {
        tolv::OutputDebugText(L"CDownloadProcedure: the offer report of " + std::to_wstring(entry.reportLength) +
                              L" bytes cannot hold an offer");
        return OFFER_WRITE_FAILED;
    }
    const uint32_t tries = TriesFor(tolv::cfu::CurrentMode());
    for (uint32_t t = 1; t <= tries; ++t) {
        PrepareForResponse(Awaited::Offer, 0);
        if (device_.WriteOutputReport(report.data(), static_cast<uint16_t>(report.size())) != HID_DEVICE_OK) {
            return OFFER_WRITE_FAILED;
        }
        // Silence leads to the same report being written again; a failed write above ends the
        // offer at once.
        if (!AwaitResponse(Awaited::Offer)) {
            if (t == tries) return OFFER_NO_RESPONSE;
            continue;
        }
        uint8_t status;
        {
            std::lock_guard lock(responseMutex_);
            status = offerStatus_;
        }
        switch (status) {
            case tolv::cfu::OFFER_STATUS_SKIP:
                return OFFER_SKIPPED;
            case tolv::cfu::OFFER_STATUS_ACCEPT:
            case tolv::cfu::OFFER_STATUS_COMMAND_READY:
                return OFFER_ACCEPTED;
            case tolv::cfu::OFFER_STATUS_REJECT:
                return OFFER_REJECTED;
            case tolv::cfu::OFFER_STATUS_BUSY:
                // Busy is retried immediately, with no pause, and shares its tries with silence.
                if (t == tries) return OFFER_BUSY;
                continue;
            case tolv::cfu::OFFER_STATUS_NOT_SUPPORTED:
                return OFFER_NOT_SUPPORTED;
            default:
                return OFFER_OTHER_STATUS;
        }
    }
    // The last try returns inside the loop, so no count from TriesFor leads here.
    return OFFER_NO_RESPONSE;
}

int CDownloadProcedure::SendPayload(const tolv::cfu::CfuPayloadRecord* records, size_t count) {
    if (count < 1 || !records) return CONTENT_DONE;
    // Each payload counts its own progress: one left at 100 by an earlier payload of the run
    // would show nothing until this one ended.
    status_.percentage = 0;
    const ReportEntry& entry = filter_.reports[REPORT_ENTRY_CONTENT];
    // Under 99 records the step would be 0: every record then advances the percentage.
    const size_t step = std::max<size_t>(count / 99, 1);
    const uint32_t tries = TriesFor(tolv::cfu::CurrentMode());
    for (size_t i = 0; i < count; ++i) {
        // With 1000 records the step is 10 and the percentage reaches 99 at record 990. With 150
        // the step is 1, so the cap holds it at 99 from record 99 on.
        if (i > 0 && i % step == 0 && status_.percentage < 99) {
            ++status_.percentage;
            Report(UPDATE_OK);
        }
        // Built once per record, so every retry sends identical bytes.
        const std::vector<uint8_t> report =
            tolv::cfu::BuildContentReport(entry.reportId, entry.reportLength, records[i], records[0].address, i, count);
        if (report.empty()) {
            tolv::OutputDebugText(L"CDownloadProcedure: the content report of " + std::to_wstring(entry.reportLength) +
                                  L" bytes cannot hold a record");
            Report(CONTENT_FAILED);
            return CONTENT_FAILED;
        }
        if (recordPauseMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(recordPauseMs_));
        const uint16_t sequence = static_cast<uint16_t>(i);
        // Remembers why a try failed, for the result once the tries run out. Silence on the last
        // try does not use it and returns CONTENT_NO_RESPONSE directly.
        int noted = 0;
        bool done = false;
        for (uint32_t t = 1; t <= tries && !done; ++t) {
            PrepareForResponse(Awaited::Content, sequence);
            if (device_.WriteOutputReport(report.data(), static_cast<uint16_t>(report.size())) != HID_DEVICE_OK) {
                Report(CONTENT_FAILED);
                return CONTENT_FAILED;
            }
            const bool answered = AwaitResponse(Awaited::Content);
            bool stale;
            uint8_t status;
            {
                std::lock_guard lock(responseMutex_);
                stale = staleContentSeen_;
                status = awaitedStatus_;
            }
            if (!answered) {
                // For example, record 7 is awaited and only an answer numbered 6 came in. The
                // record is written again, and after the last try the mismatch is reported below.
                if (stale) {
                    // Answers came, but none with this record's number.
                    noted = CONTENT_SEQUENCE_MISMATCH;
                    continue;
                }
                if (t == tries) {
                    Report(CONTENT_NO_RESPONSE);
                    return CONTENT_NO_RESPONSE;
                }
                continue;
            }
            if (status == tolv::cfu::CONTENT_STATUS_SUCCESS) {
                done = true;
            } else if (status == tolv::cfu::CONTENT_STATUS_WRITE_ERROR) {
                // A write error is final, whereas any other failing status is noted and the record
                // is sent again.
                Report(CONTENT_WRITE_ERROR);
                return CONTENT_WRITE_ERROR;
            } else {
                noted = CONTENT_FAILED;
            }
        }
        if (!done) {
            const int result = noted != 0 ? noted : CONTENT_NO_RESPONSE;
            Report(result);
            return result;
        }
    }
    // Set only after the last record was answered with success; until then the percentage stops at
    // 99.
    status_.percentage = 100;
    Report(UPDATE_OK);
    return CONTENT_DONE;
}

// Returns a copy of the last report stored. A short or failed read leaves the earlier contents in
// place.
std::array<uint8_t, VERSION_REPORT_BYTES> CDownloadProcedure::GetVersionReport() { return versionReport_; }

void CDownloadProcedure::NotifyStatus(uint8_t status) {
    // Result and percentage keep the values of the last Report, so the callback sees them
    // alongside the new status.
    status_.status = status;
    if (callback_) callback_(key_, &status_);
}
