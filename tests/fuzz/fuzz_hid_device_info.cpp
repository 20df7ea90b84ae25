// What a device hands the updater's discovery and enumeration: its report descriptor, which
// fills an enumeration record per collection, and its interface path, which meets the path
// test. The first input byte splits the rest into descriptor and path. Nothing may crash, a
// report-id list never holds more ids than it has room for, and the filter's verdict does not
// depend on letter case.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cfu_updater/device_discovery.h"
#include "platform/base/text.h"
#include "platform/hid/report_descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t split = std::min<size_t>(data[0], size - 1);
    const uint8_t* descriptor = data + 1;
    const size_t descriptorSize = size - 1 - split;
    const std::string path(reinterpret_cast<const char*>(data + 1 + descriptorSize), split);

    tolv::hid::ReportDescriptor parsed;
    std::string error;
    if (tolv::hid::ParseReportDescriptor({descriptor, descriptorSize}, parsed, error)) {
        for (const auto& collection : parsed.collections) {
            HidDeviceInfo record;
            std::memset(&record, 0, sizeof record);
            if (!FillHidDeviceInfo(record, *collection)) std::abort();  // the parser's caps always read
            if (record.listCount > HID_DEVICE_INFO_LISTS) std::abort();
            for (int i = 0; i < record.listCount; ++i) {
                if (record.lists[i].count > HID_REPORT_ID_LIST_IDS || record.lists[i].reportType > 2) std::abort();
            }
        }
    }

    const std::wstring wide = tolv::Utf8ToWide(path);
    DeviceFilter filter = GetDefaultDeviceFilter();
    for (const uint16_t productId : {uint16_t{0x226B}, uint16_t{0}}) {
        filter.productId = productId;
        std::wstring upper = wide;
        for (wchar_t& c : upper) {
            if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
        }
        if (filter.MatchDevicePath(wide) != filter.MatchDevicePath(upper)) std::abort();
    }
    return 0;
}
