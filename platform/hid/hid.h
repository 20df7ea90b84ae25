#pragma once
// The HID API the programs use: list interface paths, open one, read its attributes and
// capabilities, move reports with a time-out that another thread can cut short.
// The back end is chosen in one place (ActiveBackend): TOLV_HID=sim for simulated devices,
// anything else (the default) for hidraw; a test may install its own.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/event.h"
#include "platform/hid/hid_backend.h"
#include "platform/hid/hid_types.h"
#include "platform/hid/report_descriptor.h"

namespace tolv::hid {

Backend& ActiveBackend();
// Replaces the chosen back end (null restores the choice by TOLV_HID); the caller keeps it
// alive while installed.
void InstallBackend(Backend* backend);

class ScopedBackend {
public:
    explicit ScopedBackend(Backend& backend) { InstallBackend(&backend); }
    ~ScopedBackend() { InstallBackend(nullptr); }
    ScopedBackend(const ScopedBackend&) = delete;
    ScopedBackend& operator=(const ScopedBackend&) = delete;
};

// Every present interface collection of the active back end; false with a reason on failure.
bool EnumerateInterfacePaths(std::vector<std::wstring>& paths, std::string& error);
// The active back end's listing generation (Backend::ListingGeneration).
std::optional<uint64_t> InterfaceListGeneration();

// One open interface collection.
class Device {
public:
    // Null, with the reason in error, when the path cannot be opened.
    static std::unique_ptr<Device> Open(std::wstring_view path, const OpenFlags& flags, std::string& error);

    const HIDD_ATTRIBUTES& Attributes() const { return attributes_; }
    const HIDP_CAPS& Caps() const { return preparsed_->caps; }
    std::shared_ptr<const PreparsedData> Preparsed() const { return preparsed_; }
    const OpenFlags& Flags() const { return flags_; }
    std::string ProductString() const { return connection_->ProductString(); }

    // One input report; buffer must hold the input report length, which is what a report
    // fills (bytes). Safe to call while another thread sets abort.
    IoResult ReadReport(std::span<uint8_t> buffer, uint32_t timeoutMs, Event* abort);
    // One output report of exactly the output report length, byte 0 a report id of this
    // collection (0 when it has none).
    IoResult WriteReport(std::span<const uint8_t> report, uint32_t timeoutMs, Event* abort);
    // The same report sent as a control transfer. Control requests wait up to timeoutMs and
    // end early when abort (may be null) is set.
    IoResult SetOutputReport(std::span<const uint8_t> report, uint32_t timeoutMs = kControlTimeoutMs,
                             Event* abort = nullptr);
    // Feature reports of exactly the feature report length, byte 0 the report id.
    IoResult SetFeature(std::span<const uint8_t> report, uint32_t timeoutMs = kControlTimeoutMs, Event* abort = nullptr);
    IoResult GetFeature(std::span<uint8_t> buffer, uint32_t timeoutMs = kControlTimeoutMs, Event* abort = nullptr);
    IoResult FlushQueue();
    // True while a ReadReport is inside, so that a test can act once a reader waits.
    bool ReadInProgress() const { return readsInside_.load() > 0; }

private:
    Device() = default;
    IoResult CheckOut(ReportType type, std::span<const uint8_t> report, bool exactLength) const;

    std::unique_ptr<Connection> connection_;
    std::shared_ptr<const PreparsedData> preparsed_;
    HIDD_ATTRIBUTES attributes_;
    OpenFlags flags_;
    std::atomic<int> readsInside_{0};
};

}  // namespace tolv::hid
