// Arbitrary bytes as a report descriptor: parse them, then decode reports built from the same
// bytes through every cap of every collection. Nothing may crash, and the caps must agree
// with the report lengths they were parsed with.
#include <cstdint>
#include <vector>

#include "platform/hid/report_descriptor.h"
#include "platform/hid/usages.h"

using namespace tolv::hid;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReportDescriptor d;
    std::string error;
    if (!ParseReportDescriptor({data, size}, d, error)) {
        if (error.empty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    for (const auto& p : d.collections) {
        for (int t = 0; t < kReportTypeCount; ++t) {
            const auto type = static_cast<ReportType>(t);
            const uint16_t length = p->ReportByteLength(type);
            if (length > kMaxReportBytes) __builtin_trap();
            if (length == 0) continue;
            for (uint8_t id : p->reportIds[t]) {
                std::vector<uint8_t> report(length);
                for (size_t i = 0; i < report.size(); ++i) report[i] = size ? data[i % size] : 0;
                report[0] = id;
                for (const HIDP_BUTTON_CAPS& b : GetSpecificButtonCaps(type, 0, 0, 0, *p)) {
                    std::vector<uint16_t> usages(MaxUsageListLength(type, b.UsagePage, *p));
                    uint32_t n = static_cast<uint32_t>(usages.size());
                    const HidpStatus s = GetUsages(type, b.UsagePage, 0, usages.data(), n, p.get(), report);
                    if (s == HIDP_STATUS_SUCCESS && n > usages.size()) __builtin_trap();
                }
                for (const HIDP_VALUE_CAPS& v : GetSpecificValueCaps(type, 0, 0, 0, *p)) {
                    uint32_t raw = 0;
                    int32_t scaled = 0;
                    const uint16_t usage = v.IsRange ? v.Range.UsageMax : v.NotRange.Usage;
                    GetUsageValue(type, v.UsagePage, 0, usage, raw, p.get(), report);
                    GetScaledUsageValue(type, v.UsagePage, v.LinkCollection, usage, scaled, p.get(), report);
                }
            }
        }
    }
    return 0;
}
