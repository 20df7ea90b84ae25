/*
 * Keeps one HID device usable from caller threads and a reader thread at once. Each operation
 * takes its own shared reference to the device under a short lock and does the transfer outside
 * it, so closing never pulls the device from under a running call. The reader thread passes
 * reports through Deliver to the bound handler. Open the device and bind the handler before
 * turning the reader on; the handler must not call EnableReader or Close, which wait for the very
 * thread it runs on.
 */
#include "cfu_updater/hid_device.h"

#include <algorithm>
#include <span>
#include <vector>

#include "platform/base/debug_out.h"
#include "platform/base/text.h"
#include "platform/hid/usages.h"

namespace {

// Shared by all CHIDDevice objects, hence atomic. Numbers start at 1 and are not handed out again,
// so a reopened device gets a new one.
std::atomic<int64_t> g_nextHandle{1};

std::wstring Wide(const std::string& text) { return tolv::Utf8ToWide(text); }

}  // namespace

uint32_t ReadRetryDelayMs(uint32_t consecutiveFailures) {
    if (consecutiveFailures == 0) return 0;
    // The cap on the shift keeps it below the width of the type however long the failures go on.
    // One failure gives 1 ms, eight give 128 ms, and the ninth would give 256 ms but is held to
    // 200.
    const uint32_t shift = std::min<uint32_t>(consecutiveFailures - 1, 16);
    return std::min<uint32_t>(1u << shift, HID_READ_SLICE_MS);
}

CHIDDevice::~CHIDDevice() { Close(); }

bool CHIDDevice::Open(const std::wstring& path, std::string& error) {
    std::lock_guard lock(deviceMutex_);
    if (device_) {
        error = "a device is open already";
        return false;
    }
    tolv::hid::OpenFlags flags;
    flags.read = true;
    flags.write = true;
    flags.exclusive = false;
    std::unique_ptr<tolv::hid::Device> device = tolv::hid::Device::Open(path, flags, error);
    // Stored even when the open failed, so Path names the latest path tried.
    path_ = path;
    if (!device) return false;
    device_ = std::move(device);
    handle_ = g_nextHandle.fetch_add(1);
    return true;
}

void CHIDDevice::Close() {
    EnableReader(false);
    // Join a reader that ended by itself (its device went away) too.
    {
        std::lock_guard control(controlMutex_);
        if (reader_.joinable()) reader_.join();
    }
    // Taken only after the reader has been joined: ReadThread needs this mutex in Hid, and holding
    // it across the join could leave both threads waiting.
    std::lock_guard lock(deviceMutex_);
    device_.reset();
    handle_ = -1;
}

int64_t CHIDDevice::Handle() const {
    std::lock_guard lock(deviceMutex_);
    return handle_;
}

std::shared_ptr<tolv::hid::Device> CHIDDevice::Hid() const {
    std::lock_guard lock(deviceMutex_);
    return device_;
}

int CHIDDevice::SetInputReportHandler(InputReportHandler handler) {
    std::lock_guard lock(handlerMutex_);
    // The first handler stays for the object's life; there is no way to replace or remove it.
    if (handler_) return HID_DEVICE_UNCHANGED;
    handler_ = std::make_shared<const InputReportHandler>(std::move(handler));
    return HID_DEVICE_OK;
}

void CHIDDevice::Deliver(const uint8_t* report, uint16_t length) {
    std::shared_ptr<const InputReportHandler> handler;
    {
        std::lock_guard lock(handlerMutex_);
        handler = handler_;
    }
    // Called with the lock released, so a slow handler holds nobody up. It must not throw, since
    // an exception leaving the reader thread ends the process.
    if (handler && *handler) (*handler)(report, length);
}

int CHIDDevice::SendReport(bool feature, const uint8_t* buffer, uint16_t length) {
    const wchar_t* what = feature ? L"feature" : L"output";
    const std::shared_ptr<tolv::hid::Device> device = Hid();
    if (!device || !buffer) {
        tolv::OutputDebugText(std::wstring(L"CHIDDevice: ") + what + L" report not written: no open device");
        return HID_DEVICE_WRITE_FAILED;
    }
    // The first byte is the report id, which the failure message reads, so length must be at least
    // 1.
    const std::span<const uint8_t> report(buffer, length);
    const tolv::hid::IoResult r = feature ? device->SetFeature(report) : device->SetOutputReport(report);
    if (!r.ok()) {
        tolv::OutputDebugText(std::wstring(L"CHIDDevice: ") + what + L" report " + std::to_wstring(buffer[0]) + L" of " +
                              std::to_wstring(length) + L" bytes to " + path_ + L" failed: " + Wide(r.error));
        return HID_DEVICE_WRITE_FAILED;
    }
    return HID_DEVICE_OK;
}

int CHIDDevice::WriteOutputReport(const uint8_t* buffer, uint16_t length) { return SendReport(false, buffer, length); }

int CHIDDevice::SetFeatureReport(const uint8_t* buffer, uint16_t length) { return SendReport(true, buffer, length); }

bool CHIDDevice::GetFeatureReport(uint8_t* buffer, uint16_t length) {
    const std::shared_ptr<tolv::hid::Device> device = Hid();
    if (!device || !buffer) return false;
    // The caller puts the wanted report id into buffer[0] before the call.
    const tolv::hid::IoResult r = device->GetFeature(std::span<uint8_t>(buffer, length));
    if (!r.ok()) {
        tolv::OutputDebugText(L"CHIDDevice: feature report " + std::to_wstring(buffer[0]) + L" from " + path_ +
                              L" not read: " + Wide(r.error));
    }
    return r.ok();
}

bool CHIDDevice::FindReport(ReportEntry& entry) const {
    const std::shared_ptr<tolv::hid::Device> device = Hid();
    if (!device) return false;
    const std::shared_ptr<const tolv::hid::PreparsedData> preparsed = device->Preparsed();
    tolv::hid::ReportType type;
    if (!preparsed || !tolv::cfu::ReportTypeOf(entry.reportType, type)) return false;
    // The zeros leave usage page and link collection open, so the usage alone selects the cap.
    const std::vector<tolv::hid::HIDP_VALUE_CAPS> caps = tolv::hid::GetSpecificValueCaps(type, 0, 0, entry.usage, *preparsed);
    if (caps.empty()) return false;
    entry.reportId = caps.front().ReportID;
    // Depends on the report type alone, so entries of the same type get the same length whatever
    // their id. On the false returns above, id and length keep their old values.
    entry.reportLength = preparsed->ReportByteLength(type);
    return true;
}

int CHIDDevice::EnableReader(bool on) {
    std::lock_guard control(controlMutex_);
    if (on) {
        if (running_.load()) return HID_DEVICE_UNCHANGED;
        // A reader that ended by itself (unplug) is joined before the next one starts.
        if (reader_.joinable()) reader_.join();
        // The event is manual-reset and still set from the last stop; without this the new
        // reader's waits would be cut short at once.
        abort_.Reset();
        stop_.store(false);
        running_.store(true);
        readerStarts_.fetch_add(1);
        reader_ = std::thread([this] { ReadThread(); });
        return HID_DEVICE_OK;
    }
    if (!running_.load()) return HID_DEVICE_UNCHANGED;
    // Both flags change before the event is set, so a reader woken by it finds its loop condition
    // false.
    running_.store(false);
    stop_.store(true);
    abort_.Set();  // the pending read ends now, and its buffer is still the thread's
    if (reader_.joinable()) reader_.join();
    return HID_DEVICE_OK;
}

void CHIDDevice::ReadThread() {
    // Fetched once for the thread's life: the device stays alive while the reader runs, but a
    // reader started before Open never sees the device opened later.
    const std::shared_ptr<tolv::hid::Device> device = Hid();
    const size_t inputLength = device ? device->Caps().InputReportByteLength : 0;
    // Grows beyond the minimum when the device declares longer input reports.
    std::vector<uint8_t> buffer(std::max(HID_READ_BUFFER_BYTES, inputLength));
    // Failures since the last good read; a time-out in between does not clear the count, so
    // neither the pause nor the message starts over.
    uint32_t failures = 0;
    while (!stop_.load() && running_.load()) {
        // Keeps bytes of a longer earlier report from showing up behind a shorter one.
        std::fill(buffer.begin(), buffer.end(), 0);
        tolv::hid::IoResult r;
        if (device) {
            r = device->ReadReport(buffer, HID_READ_SLICE_MS, &abort_);
        } else {
            r = {tolv::hid::IoStatus::Failed, 0, "no open device"};
        }
        switch (r.status) {
            case tolv::hid::IoStatus::Ok:
                failures = 0;
                // Clamped before the cast, which would otherwise turn 65536 bytes into a length of
                // 0.
                Deliver(buffer.data(), static_cast<uint16_t>(std::min<size_t>(r.bytes, UINT16_MAX)));
                break;
            case tolv::hid::IoStatus::TimedOut:
            case tolv::hid::IoStatus::Aborted:
                break;  // the flags decide
            case tolv::hid::IoStatus::Disconnected:
                Deliver(nullptr, 0);
                return;
            case tolv::hid::IoStatus::Failed:
                if (failures == 0) {
                    tolv::OutputDebugText(L"CHIDDevice: a read on " + path_ + L" failed (" + Wide(r.error) +
                                          L"); the reader keeps trying");
                }
                ++failures;
                // Paced, so that a read that keeps failing does not spin; a stop still ends the
                // pause at once.
                abort_.Wait(ReadRetryDelayMs(failures));
                break;
        }
    }
}
