// Arbitrary bytes as a report descriptor: parse them, then decode reports built from the same
// bytes through every cap of every collection, and open every collection with the HID
// interface record as a simulated device. Nothing may crash, the caps must agree with the
// report lengths they were parsed with, and what opening allocates must stay within the caps.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/hid_interface.h"
#include "platform/base/text.h"
#include "platform/hid/report_descriptor.h"
#include "platform/hid/usages.h"
#include "sim/firmware_model.h"
#include "sim/sim_bus.h"

using namespace tolv::hid;

namespace {

// Capability loading as the record does it, on every collection of the descriptor.
void LoadThroughTheRecord(const uint8_t* data, size_t size, const ReportDescriptor& parsed) {
    tolv::sim::Bus bus;
    ScopedBackend use(bus);
    tolv::sim::DeviceSetup setup;
    setup.name = "fuzz";
    setup.vendorId = 0x1209;
    setup.productId = 0x7aff;
    setup.interfaces.push_back({0, std::vector<uint8_t>(data, data + size), "echo"});
    std::vector<std::unique_ptr<tolv::sim::FirmwareModel>> models;
    models.push_back(std::make_unique<tolv::sim::EchoModel>());
    std::string error;
    const auto device = bus.Add(std::move(setup), std::move(models), true, error);
    if (!device || device->Paths().size() != parsed.collections.size()) __builtin_trap();  // the parser took it
    for (size_t c = 0; c < parsed.collections.size(); ++c) {
        HidInterface record;
        if (record.OpenPath(tolv::Utf8ToWide(device->Paths()[c]).c_str(), true, true, true, false) != 1) __builtin_trap();
        const PreparsedData& p = *parsed.collections[c];
        HidReportSet* sets[kReportTypeCount] = {&record.Input(), &record.Output(), &record.Feature()};
        for (int t = 0; t < kReportTypeCount; ++t) {
            const auto type = static_cast<ReportType>(t);
            const HidReportSet& set = *sets[t];
            if (set.reportBuffer.size() != p.ReportByteLength(type)) __builtin_trap();
            if (set.data.size() != p.Sizes(type).dataEntries || set.data.size() > kMaxDataEntries) __builtin_trap();
            uint64_t lists = 0;
            for (const HidData& d : set.data) lists += d.buttonData.usages.size();
            if (lists > kMaxUsageListEntries) __builtin_trap();
        }
        std::vector<uint8_t>& report = record.Input().reportBuffer;
        for (uint8_t id : p.reportIds[0]) {
            for (size_t i = 0; i < report.size(); ++i) report[i] = data[(i + id) % size];
            report[0] = id;
            DecodeInputReport(record, report.data(), static_cast<uint32_t>(report.size()));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReportDescriptor d;
    std::string error;
    if (!ParseReportDescriptor({data, size}, d, error)) {
        if (error.empty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    LoadThroughTheRecord(data, size, d);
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
