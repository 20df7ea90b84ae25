// What a CFU device answers: a run of input reports (each led by its length byte) handed to an
// endpoint's input-report handler, which must take only whole responses of the two looked-up
// ids, and the response parsers on each report.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "cfu_updater/cfu_reports.h"
#include "cfu_updater/device_discovery.h"
#include "cfu_updater/download_procedure.h"

namespace {

constexpr uint8_t kOfferResponseId = 0x25;
constexpr uint8_t kContentResponseId = 0x22;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool filterSet = [] {
        DeviceFilter filter = GetDefaultDeviceFilter();
        filter.reports[REPORT_ENTRY_OFFER_RESPONSE].reportId = kOfferResponseId;
        filter.reports[REPORT_ENTRY_CONTENT_RESPONSE].reportId = kContentResponseId;
        SetDeviceFilter(&filter);
        return true;
    }();
    (void)filterSet;
    CDownloadProcedure endpoint;  // no device: only the handler runs
    uint64_t expected = 0;
    size_t at = 0;
    while (at < size) {
        const size_t length = std::min<size_t>(data[at], size - at - 1);
        const std::span<const uint8_t> report(data + at + 1, length);
        at += 1 + length;
        const auto offer = tolv::cfu::ParseOfferResponse(report, kOfferResponseId);
        const auto content = tolv::cfu::ParseContentResponse(report, kContentResponseId);
        if (offer && (report.size() < 14 || *offer != report[13])) std::abort();
        if (content && (report.size() < 6 || content->status != report[5] ||
                        content->sequence != (report[1] | (report[2] << 8)))) {
            std::abort();
        }
        endpoint.OnInputReport(report.empty() ? nullptr : report.data(), static_cast<uint16_t>(report.size()));
        if (offer || content) ++expected;
        if (endpoint.ResponsesSeen() != expected) std::abort();  // nothing else counts as an answer
    }
    return 0;
}
