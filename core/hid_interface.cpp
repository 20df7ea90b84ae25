#include "core/hid_interface.h"

#include <algorithm>
#include <cwctype>
#include <map>
#include <span>
#include <string_view>

namespace hid = tolv::hid;

namespace {

// The hexadecimal number behind a marker ("&mi_", "&col"), case ignored; 0 when absent.
uint32_t NumberAfter(std::wstring_view path, std::wstring_view marker) {
    std::wstring lower(path);
    for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
    const size_t at = lower.find(marker);
    if (at == std::wstring::npos) return 0;
    uint32_t value = 0;
    // At most eight digits: a longer run would not fit the number.
    for (size_t i = at + marker.size(), digits = 0; i < lower.size() && digits < 8; ++i, ++digits) {
        const wchar_t c = lower[i];
        uint32_t d = 0;
        if (c >= L'0' && c <= L'9') {
            d = static_cast<uint32_t>(c - L'0');
        } else if (c >= L'a' && c <= L'f') {
            d = static_cast<uint32_t>(c - L'a' + 10);
        } else {
            break;
        }
        value = value << 4 | d;
    }
    return value;
}

// False, leaving the set empty, when the collection would need more than the caps allow: a
// descriptor comes from the device and must not make opening allocate without bound.
bool FillReportSet(HidReportSet& set, HidReportType type, const HidPreparsedData& pp) {
    const hid::CapabilitySizes sizes = pp.Sizes(type);
    if (sizes.dataEntries > hid::kMaxDataEntries || sizes.usageListEntries > hid::kMaxUsageListEntries) return false;
    set.reportBuffer.assign(pp.ReportByteLength(type), 0);
    set.buttonCaps = hid::GetSpecificButtonCaps(type, 0, 0, 0, pp);
    set.valueCaps = hid::GetSpecificValueCaps(type, 0, 0, 0, pp);
    set.data.assign(static_cast<size_t>(sizes.dataEntries), HidData{});
    size_t n = 0;
    std::map<uint16_t, uint32_t> listOfPage;  // the list length is the page's, asked once per page
    for (const HIDP_BUTTON_CAPS& b : set.buttonCaps) {
        HidData& d = set.data[n++];
        d.isButtonData = 1;
        d.status = hid::HIDP_STATUS_SUCCESS;
        d.usagePage = b.UsagePage;
        d.buttonData.usageMin = b.IsRange ? b.Range.UsageMin : b.NotRange.Usage;
        d.buttonData.usageMax = b.IsRange ? b.Range.UsageMax : b.NotRange.Usage;
        auto [length, added] = listOfPage.try_emplace(b.UsagePage, 0);
        if (added) length->second = hid::MaxUsageListLength(type, b.UsagePage, pp);
        d.buttonData.maxUsageLength = length->second;
        d.buttonData.usages.assign(d.buttonData.maxUsageLength, 0);
        d.reportId = b.ReportID;
    }
    for (const HIDP_VALUE_CAPS& v : set.valueCaps) {
        const uint32_t first = v.IsRange ? v.Range.UsageMin : v.NotRange.Usage;
        const uint32_t last = v.IsRange ? v.Range.UsageMax : v.NotRange.Usage;
        for (uint32_t u = first; u <= last && n < set.data.size(); ++u) {
            HidData& d = set.data[n++];
            d.isButtonData = 0;
            d.status = hid::HIDP_STATUS_SUCCESS;
            d.usagePage = v.UsagePage;
            d.valueData.usage = static_cast<uint16_t>(u);
            d.reportId = v.ReportID;
        }
    }
    return true;
}

}  // namespace

int EnumerateHidPaths(std::vector<std::wstring>& list, uint32_t& count) {
    list.clear();
    count = 0;
    std::vector<std::wstring> found;
    std::string error;
    if (!hid::EnumerateInterfacePaths(found, error)) return 0;
    // A member whose path could not be read leaves no entry: the list stays compact.
    for (std::wstring& p : found) {
        if (!p.empty()) list.push_back(std::move(p));
    }
    count = static_cast<uint32_t>(list.size());
    return 1;
}

HidInterface::HidInterface() = default;

HidInterface::~HidInterface() {
    ClosePath();
    FreePathList();
}

int HidInterface::EnumeratePaths() {
    pathCursor_ = 0;
    const int ok = EnumerateHidPaths(pathList_, pathCount_);
    pathListHeld_ = ok == 1;
    return ok;
}

const wchar_t* HidInterface::NextPath() {
    if (!pathListHeld_ || pathCursor_ >= pathCount_) return nullptr;
    return pathList_[pathCursor_++].c_str();
}

void HidInterface::FreePathList() {
    pathList_.clear();
    pathList_.shrink_to_fit();
    pathListHeld_ = false;
    pathCount_ = 0;
    pathCursor_ = 0;
}

int HidInterface::OpenPath(const wchar_t* path, bool read, bool write, bool overlapped, bool exclusive) {
    openForRead_ = read;
    openForWrite_ = write;
    overlapped_ = overlapped;
    exclusive_ = exclusive;
    const std::wstring_view given = path ? std::wstring_view(path) : std::wstring_view();
    if (!path || given.size() >= HID_PATH_CAPACITY) {
        // Cutting the path would open some other interface; refuse it.
        ClosePath();
        path_.clear();
        return 0;
    }
    path_.assign(given);
    return ReopenPath();
}

int HidInterface::ReopenPath() {
    std::unique_lock lock(mutex_);
    CloseLocked(lock);
    if (path_.empty()) return 0;
    std::string error;
    handle_ = hid::Device::Open(path_, {openForRead_, openForWrite_, exclusive_}, error);
    if (handle_ && LoadCapabilitiesLocked() == 1) return 1;
    CloseLocked(lock);
    return 0;
}

int HidInterface::LoadCapabilities() {
    std::unique_lock lock(mutex_);
    // The buffers are replaced: a transfer inside must have left them first.
    AbortAndWait(lock);
    return LoadCapabilitiesLocked();
}

int HidInterface::LoadCapabilitiesLocked() {
    if (!handle_) return 0;
    FreeCapabilitiesLocked();
    preparsed_ = handle_->Preparsed();
    attributes_ = handle_->Attributes();
    if (hid::GetCaps(preparsed_.get(), caps_) != hid::HIDP_STATUS_SUCCESS) return 0;
    if (!FillReportSet(input_, HidReportType::Input, *preparsed_) ||
        !FillReportSet(output_, HidReportType::Output, *preparsed_) ||
        !FillReportSet(feature_, HidReportType::Feature, *preparsed_)) {
        FreeCapabilitiesLocked();
        return 0;
    }
    interfaceNumber_ = NumberAfter(path_, L"&mi_");
    collectionNumber_ = NumberAfter(path_, L"&col");
    ++openings_;
    return 1;
}

void HidInterface::FreeCapabilities() {
    std::unique_lock lock(mutex_);
    AbortAndWait(lock);
    FreeCapabilitiesLocked();
}

void HidInterface::FreeCapabilitiesLocked() {
    for (HidReportSet* set : {&input_, &output_, &feature_}) *set = HidReportSet{};
}

void HidInterface::ClosePath() {
    std::unique_lock lock(mutex_);
    CloseLocked(lock);
}

void HidInterface::CloseLocked(std::unique_lock<std::mutex>& lock) {
    AbortAndWait(lock);
    FreeCapabilitiesLocked();
    handle_.reset();
    // Released on every close, so that reconnecting does not pile up parsed descriptors.
    preparsed_.reset();
    caps_ = HIDP_CAPS{};
    attributes_ = HIDD_ATTRIBUTES{};
}

void HidInterface::AbortAndWait(std::unique_lock<std::mutex>& lock) {
    // No transfer may enter from now on: a reader that loops would otherwise be back inside
    // before this thread saw the last one leave.
    ++closing_;
    // The abort event is auto-reset, so one signal ends one transfer; the next signal is given
    // once a transfer has left.
    while (transfersInside_ > 0) {
        const int inside = transfersInside_;
        abortEvent_.Set();
        transferLeft_.wait(lock, [&] { return transfersInside_ < inside; });
    }
    // What is left of a signal was meant for a transfer that left on its own.
    abortEvent_.Reset();
    --closing_;
}

hid::Device* HidInterface::EnterTransfer(std::atomic<bool>* flag) {
    std::lock_guard lock(mutex_);
    if (!handle_ || closing_ > 0) return nullptr;
    ++transfersInside_;
    if (flag) *flag = true;
    return handle_.get();
}

void HidInterface::LeaveTransfer(std::atomic<bool>* flag) {
    std::lock_guard lock(mutex_);
    if (flag) *flag = false;
    --transfersInside_;
    transferLeft_.notify_all();
}

template <typename Io>
bool HidInterface::InTransfer(std::atomic<bool>* flag, Io&& io) {
    hid::Device* device = EnterTransfer(flag);
    if (!device) return false;
    // Inside, the handle and the report buffers stay: closing waits until this has left.
    const bool ok = io(*device);
    LeaveTransfer(flag);
    return ok;
}

bool HidInterface::ReadReport(uint8_t* buffer, uint32_t length, uint32_t* bytesRead, uint32_t timeoutMs) {
    if (bytesRead) *bytesRead = 0;
    if (!buffer || length == 0) return false;
    size_t got = 0;
    const bool ok = InTransfer(&readInProgress_, [&](hid::Device& device) {
        const hid::IoResult r = device.ReadReport(std::span(buffer, length), timeoutMs, &abortEvent_);
        got = r.bytes;
        return r.ok();
    });
    if (ok && bytesRead) *bytesRead = static_cast<uint32_t>(got);
    return ok;
}

bool HidInterface::ReadReport(uint32_t* bytesRead, uint32_t timeoutMs) {
    if (bytesRead) *bytesRead = 0;
    size_t got = 0;
    const bool ok = InTransfer(&readInProgress_, [&](hid::Device& device) {
        // The record's own buffer is taken inside the transfer, where it cannot be replaced.
        const hid::IoResult r = device.ReadReport(input_.reportBuffer, timeoutMs, &abortEvent_);
        got = r.bytes;
        return r.ok();
    });
    if (ok && bytesRead) *bytesRead = static_cast<uint32_t>(got);
    return ok;
}

bool HidInterface::ReadInputReport(HidInputReport& into, uint32_t timeoutMs) {
    into.length = 0;
    bool decoded = false;
    InTransfer(&readInProgress_, [&](hid::Device& device) {
        // Inside, the caps, the entries and the preparsed data stay as they are: closing and
        // reopening wait until this has left.
        into.bytes.resize(input_.reportBuffer.size());
        if (into.bytes.empty()) return false;
        const hid::IoResult r = device.ReadReport(into.bytes, timeoutMs, &abortEvent_);
        if (!r.ok()) return false;
        into.length = static_cast<uint32_t>(r.bytes);
        {
            // Another thread may be decoding into the record's entries.
            std::lock_guard lock(mutex_);
            if (into.opening != openings_) {
                into.data = input_.data;
                into.opening = openings_;
            }
        }
        decoded = DecodeInputReport(into.bytes.data(), into.length, HidReportType::Input, into.data.data(),
                                    static_cast<uint32_t>(into.data.size()), preparsed_.get());
        return true;
    });
    return decoded;
}

bool HidInterface::WriteReport(const uint8_t* buffer, uint32_t length, uint32_t* bytesWritten, uint32_t timeoutMs) {
    if (bytesWritten) *bytesWritten = 0;
    if (!buffer || length == 0) return false;
    size_t done = 0;
    const bool ok = InTransfer(&writeInProgress_, [&](hid::Device& device) {
        const hid::IoResult r = device.WriteReport(std::span(buffer, length), timeoutMs, &abortEvent_);
        done = r.bytes;
        return r.ok();
    });
    if (ok && bytesWritten) *bytesWritten = static_cast<uint32_t>(done);
    return ok;
}

// The class requests are transfers too: they run outside the lock, with a finite time-out and
// the abort event, so that a device that does not answer cannot hold up closing.
bool HidInterface::FlushQueue() {
    return InTransfer(nullptr, [](hid::Device& device) { return device.FlushQueue().ok(); });
}

bool HidInterface::SetOutputReport(const uint8_t* report, uint32_t length) {
    if (!report) return false;
    return InTransfer(nullptr, [&](hid::Device& device) {
        return device.SetOutputReport(std::span(report, length), HID_CONTROL_TIMEOUT_MS, &abortEvent_).ok();
    });
}

bool HidInterface::SetFeature(const uint8_t* report, uint32_t length) {
    if (!report) return false;
    return InTransfer(nullptr, [&](hid::Device& device) {
        return device.SetFeature(std::span(report, length), HID_CONTROL_TIMEOUT_MS, &abortEvent_).ok();
    });
}

bool HidInterface::GetFeature(uint8_t* report, uint32_t length) {
    if (!report) return false;
    return InTransfer(nullptr, [&](hid::Device& device) {
        return device.GetFeature(std::span(report, length), HID_CONTROL_TIMEOUT_MS, &abortEvent_).ok();
    });
}

bool HidInterface::IsOpen() const {
    std::lock_guard lock(mutex_);
    return handle_ != nullptr;
}

bool DecodeInputReport(const uint8_t* report, uint32_t reportLength, HidReportType reportType, HidData* data,
                       uint32_t dataCount, const HidPreparsedData* preparsed) {
    if (!report || reportLength == 0 || !preparsed || (!data && dataCount > 0)) return false;
    const std::span<const uint8_t> bytes(report, reportLength);
    for (HidData& e : std::span(data, dataCount)) {
        if (e.reportId != report[0]) continue;
        if (e.isButtonData) {
            auto& b = e.buttonData;
            const uint32_t room = std::min<uint32_t>(b.maxUsageLength, static_cast<uint32_t>(b.usages.size()));
            uint32_t found = room;
            e.status = hid::GetUsages(reportType, e.usagePage, 0, b.usages.data(), found, preparsed, bytes);
            if (e.status != hid::HIDP_STATUS_SUCCESS) found = 0;  // nothing trustworthy was listed
            // The page's list may hold usages of other caps; keep this cap's range only.
            uint32_t kept = 0;
            for (uint32_t i = 0; i < found; ++i) {
                const uint16_t u = b.usages[i];
                if (u >= b.usageMin && u <= b.usageMax) b.usages[kept++] = u;
            }
            if (kept < room) b.usages[kept] = 0;
        } else {
            auto& v = e.valueData;
            e.status = hid::GetUsageValue(reportType, e.usagePage, 0, v.usage, v.value, preparsed, bytes);
            if (e.status != hid::HIDP_STATUS_SUCCESS) return false;
            e.status = hid::GetScaledUsageValue(reportType, e.usagePage, 0, v.usage, v.scaledValue, preparsed, bytes);
        }
        e.isDataSet = 1;
    }
    return true;
}

bool HidInterface::DecodeInput(const uint8_t* report, uint32_t reportLength) {
    // Under the lock, so that closing cannot free the entries or the preparsed data meanwhile.
    std::lock_guard lock(mutex_);
    if (!handle_) return false;
    return DecodeInputReport(report, reportLength, HidReportType::Input, input_.data.data(),
                             static_cast<uint32_t>(input_.data.size()), preparsed_.get());
}

bool DecodeInputReport(HidInterface& reader, const uint8_t* report, uint32_t reportLength) {
    return reader.DecodeInput(report, reportLength);
}
