/*
 * Keeps the process-wide filter and path list, and fills the list from the HID interfaces that are
 * present. Discovery takes a copy of the filter, tests each listed path against it and then swaps
 * in the new list; the path getters and the enumeration helpers read that same list. The lock is
 * held just while state is copied or replaced, not while interfaces are listed or opened. A caller
 * asks for the length first, which runs discovery, and then copies the paths out.
 */
#include "cfu_updater/device_discovery.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/base/debug_out.h"
#include "platform/base/text.h"
#include "platform/hid/hid.h"
#include "platform/hid/usages.h"

namespace {

// The library's process-wide state. The Part's callers use it from one thread at a time; the
// lock keeps an outside caller of the exports on another thread from tearing the list.
struct LibraryState {
    // Not recursive: a function that holds it must not call another one here that locks it.
    std::mutex mutex;
    DeviceFilter filter{};
    bool strict = false;
    std::vector<std::wstring> paths;
};

LibraryState& State() {
    static LibraryState state;
    return state;
}

void StoreFilter(const DeviceFilter* filter, bool strictFromFilter) {
    LibraryState& s = State();
    std::lock_guard lock(s.mutex);
    if (filter) {
        std::memcpy(&s.filter, filter, sizeof(DeviceFilter));
    } else {
        std::memset(&s.filter, 0, sizeof(DeviceFilter));
    }
    // Strict needs both the checked setter and a nonzero lookup byte. A null filter was zeroed
    // above, so it ends up not strict.
    s.strict = strictFromFilter && s.filter.reportLookup != 0;
}

// The discovery test of one listed path against a filter.
bool Keeps(const DeviceFilter& filter, bool strict, const std::wstring& path) {
    // The text test comes first because it needs no open; interfaces of other devices are dropped
    // without being touched.
    if (!filter.MatchDevicePath(path)) return false;
    std::shared_ptr<const tolv::hid::PreparsedData> preparsed;
    // An interface that cannot be opened for reading is passed over like one that does not match.
    if (!GetHidCaps(path, preparsed)) return false;
    if (preparsed->caps.Usage != filter.usage || preparsed->caps.UsagePage != filter.usagePage) return false;
    if (strict && filter.versionCapCheck) {
        const ReportEntry& version = filter.reports[REPORT_ENTRY_VERSION];
        tolv::hid::ReportType type;
        if (!tolv::cfu::ReportTypeOf(version.reportType, type)) return false;
        // The usage page and link collection arguments are 0, and one value cap with the version
        // usage is enough.
        if (tolv::hid::GetSpecificValueCaps(type, 0, 0, version.usage, *preparsed).empty()) return false;
    }
    return true;
}

}  // namespace

void SetDeviceFilter(const DeviceFilter* filter) { StoreFilter(filter, false); }

void SetDeviceFilterChecked(const DeviceFilter* filter) { StoreFilter(filter, true); }

int ListHidInterfacePaths(std::vector<std::wstring>& paths) {
    std::string error;
    if (!tolv::hid::EnumerateInterfacePaths(paths, error)) {
        // Drops whatever a failed listing left behind, so callers see an empty list together with
        // the error.
        paths.clear();
        tolv::OutputDebugText(L"ListHidInterfacePaths: the HID interfaces could not be listed: " +
                              tolv::Utf8ToWide(error));
        return LIST_PATHS_QUERY_FAILED;
    }
    return LIST_PATHS_OK;
}

bool GetHidCaps(const std::wstring& path, std::shared_ptr<const tolv::hid::PreparsedData>& preparsed) {
    tolv::hid::OpenFlags flags;
    flags.read = true;
    flags.write = false;
    flags.exclusive = false;
    std::string error;
    std::unique_ptr<tolv::hid::Device> device = tolv::hid::Device::Open(path, flags, error);
    if (!device) return false;
    // The shared pointer keeps the parsed data alive after the device object is destroyed on
    // return.
    preparsed = device->Preparsed();
    return preparsed != nullptr;
}

uint32_t FindDevices() {
    // Filter and strict flag are copied once, so every path of this run is tested against the same
    // values.
    const DeviceFilter filter = tolv::cfu::CurrentDeviceFilter();
    const bool strict = tolv::cfu::CurrentStrictFlag();
    std::vector<std::wstring> listed;
    std::vector<std::wstring> kept;
    if (ListHidInterfacePaths(listed) == LIST_PATHS_OK) {
        for (const std::wstring& path : listed) {
            if (Keeps(filter, strict, path)) kept.push_back(path);
        }
    }
    LibraryState& s = State();
    std::lock_guard lock(s.mutex);
    // Also reached when listing failed: the old paths are then replaced by an empty list and the
    // result is 0.
    s.paths = std::move(kept);
    return static_cast<uint32_t>(s.paths.size());
}

int GetDeviceEndpointPathsLength() {
    // Must run before the lock below, because FindDevices takes the same mutex.
    FindDevices();
    LibraryState& s = State();
    std::lock_guard lock(s.mutex);
    size_t total = 0;
    // Paths of 10 and 12 characters need 11 + 13 = 24.
    for (const std::wstring& p : s.paths) total += p.size() + 1;
    return static_cast<int>(std::min<size_t>(total, INT32_MAX));
}

int GetDeviceEndpointPaths(wchar_t* buffer, uint32_t capacity) {
    LibraryState& s = State();
    std::lock_guard lock(s.mutex);
    size_t at = 0;
    for (const std::wstring& p : s.paths) {
        // at never exceeds capacity, so the subtraction cannot wrap. A null buffer fails at the
        // first path, but an empty list still gives 0.
        if (!buffer || p.size() + 1 > capacity - at) return 1;
        std::copy(p.begin(), p.end(), buffer + at);
        at += p.size();
        buffer[at++] = L'\0';
    }
    return 0;
}

namespace tolv::cfu {

DeviceFilter CurrentDeviceFilter() {
    LibraryState& s = State();
    std::lock_guard lock(s.mutex);
    return s.filter;
}

bool CurrentStrictFlag() {
    LibraryState& s = State();
    std::lock_guard lock(s.mutex);
    return s.strict;
}

bool ReplacePathListWithAllInterfaces() {
    std::vector<std::wstring> listed;
    const bool ok = ListHidInterfacePaths(listed) == LIST_PATHS_OK;
    LibraryState& s = State();
    std::lock_guard lock(s.mutex);
    // This overwrites what discovery kept, so GetDeviceEndpointPaths afterwards copies every
    // interface until FindDevices runs again.
    s.paths = std::move(listed);
    return ok;
}

std::vector<std::wstring> PathList() {
    LibraryState& s = State();
    std::lock_guard lock(s.mutex);
    return s.paths;
}

}  // namespace tolv::cfu
