/*
 * Lists the present HID interfaces for outside programs and fills one fixed-size record for each.
 * Callers first ask for the number, allocate that many records, then pass the array to be filled;
 * the number is kept between the two calls under a mutex. Filling takes the path list again,
 * copies each path, reads the interface's capabilities and turns them into report id lists. A
 * failed capability read does not stop the walk over the remaining interfaces.
 */
#include "cfu_updater/hid_enumeration.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "cfu_updater/device_discovery.h"
#include "platform/base/text.h"
#include "platform/hid/usages.h"

namespace {

// The count the last HIDGetAllDeviceNumber reported: the caller sized its array by it, so no
// later change of the path list (a discovery run, devices that arrived) may write beyond it.
std::mutex g_exportMutex;
// Starts at 0, so a fill requested before any count writes no record. Read and written only under
// g_exportMutex.
uint32_t g_reportedCount = 0;

struct CapKind {
    tolv::hid::ReportType type;
    bool value;  // value caps, else button caps
};
// The order the lists are filled in.
constexpr CapKind kCapKinds[HID_DEVICE_INFO_LISTS] = {
    {tolv::hid::ReportType::Feature, true}, {tolv::hid::ReportType::Input, true},
    {tolv::hid::ReportType::Output, true},  {tolv::hid::ReportType::Feature, false},
    {tolv::hid::ReportType::Input, false},  {tolv::hid::ReportType::Output, false},
};

uint16_t CapCount(const tolv::hid::HIDP_CAPS& caps, const CapKind& kind) {
    switch (kind.type) {
        case tolv::hid::ReportType::Input: return kind.value ? caps.NumberInputValueCaps : caps.NumberInputButtonCaps;
        case tolv::hid::ReportType::Output:
            return kind.value ? caps.NumberOutputValueCaps : caps.NumberOutputButtonCaps;
        case tolv::hid::ReportType::Feature:
            return kind.value ? caps.NumberFeatureValueCaps : caps.NumberFeatureButtonCaps;
    }
    return 0;
}

// One list from the caps of one kind; the read's failure is printed, as the caller's tool expects.
template <typename Cap>
bool ReadIds(HidReportIdList& list, tolv::hid::ReportType type, const tolv::hid::PreparsedData& preparsed,
             tolv::hid::HidpStatus (*read)(tolv::hid::ReportType, std::vector<Cap>&, const tolv::hid::PreparsedData*),
             const char* name) {
    std::vector<Cap> caps;
    const tolv::hid::HidpStatus status = read(type, caps, &preparsed);
    if (status != tolv::hid::HIDP_STATUS_SUCCESS) {
        std::printf("%s, HIDP_REPORT_TYPE: %d, status: %d\n", name, static_cast<int>(type), static_cast<int>(status));
        return false;
    }
    list.reportType = static_cast<uint32_t>(type);
    // Capabilities beyond the 255th are dropped. Ids are copied one per capability, so an id
    // shared by several capabilities appears several times.
    const size_t n = std::min<size_t>(caps.size(), HID_REPORT_ID_LIST_IDS);
    list.count = static_cast<uint16_t>(n);
    for (size_t i = 0; i < n; ++i) list.reportIds[i] = caps[i].ReportID;
    return true;
}

void CopyPath(HidDeviceInfo& record, const std::wstring& path) {
    std::u16string units = tolv::WideToUtf16(path);
    // One unit is kept back for the terminator: a path of 300 units is cut to 259, or to 258 when
    // the 259th is the first half of a surrogate pair.
    size_t n = std::min<size_t>(units.size(), HID_DEVICE_INFO_PATH_CHARS - 1);
    // Never leave half of a surrogate pair at the cut.
    if (n < units.size() && n > 0 && units[n - 1] >= 0xD800 && units[n - 1] <= 0xDBFF) --n;
    std::copy_n(units.begin(), n, record.path);
    record.path[n] = 0;
}

}  // namespace

// Expects a zeroed record: listCount is written only after every read has succeeded, so a failed
// read leaves it at 0 even if earlier lists were filled.
bool FillHidDeviceInfo(HidDeviceInfo& record, const tolv::hid::PreparsedData& preparsed) {
    const tolv::hid::HIDP_CAPS& caps = preparsed.caps;
    record.usage = caps.Usage;
    record.usagePage = caps.UsagePage;
    record.inputReportLength = caps.InputReportByteLength;
    record.outputReportLength = caps.OutputReportByteLength;
    record.featureReportLength = caps.FeatureReportByteLength;
    uint16_t filled = 0;
    for (const CapKind& kind : kCapKinds) {
        if (CapCount(caps, kind) == 0) continue;
        // Kinds without capabilities leave no gap. With only feature value caps and input button
        // caps, lists[0] holds the feature ids, lists[1] the input ids, and listCount ends at 2.
        HidReportIdList& list = record.lists[filled];
        const bool read = kind.value ? ReadIds(list, kind.type, preparsed, tolv::hid::GetValueCaps, "HidP_GetValueCaps")
                                     : ReadIds(list, kind.type, preparsed, tolv::hid::GetButtonCaps, "HidP_GetButtonCaps");
        if (!read) return false;
        ++filled;
    }
    record.listCount = filled;
    return true;
}

extern "C" uint32_t HIDGetAllDeviceNumber(void) {
    std::lock_guard lock(g_exportMutex);
    g_reportedCount = tolv::cfu::ReplacePathListWithAllInterfaces()
                          ? static_cast<uint32_t>(tolv::cfu::PathList().size())
                          : 0;
    return g_reportedCount;
}

extern "C" uint8_t HIDGetAllDeviceInfo(HidDeviceInfo* records) {
    std::lock_guard lock(g_exportMutex);
    if (!records) return g_reportedCount == 0 ? 0 : 1;
    const std::vector<std::wstring> paths = tolv::cfu::PathList();
    uint8_t result = 0;
    for (uint32_t i = 0; i < g_reportedCount; ++i) {
        HidDeviceInfo& record = records[i];
        std::memset(&record, 0, sizeof record);
        // The list has shrunk since the count: the record stays zeroed and result keeps its value.
        if (i >= paths.size()) continue;
        // Copied before the capabilities are read, so that an unreadable interface can still be
        // identified.
        CopyPath(record, paths[i]);
        std::shared_ptr<const tolv::hid::PreparsedData> preparsed;
        if (!GetHidCaps(paths[i], preparsed)) {
            result = 1;
            continue;
        }
        result = 0;
        FillHidDeviceInfo(record, *preparsed);
    }
    return result;
}
