#pragma once
// One endpoint's device: the open interface, output and feature reports written to it, the
// report lookup from its capabilities, and a reader thread that hands every input report to
// the bound handler.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "cfu_updater/device_filter.h"
#include "platform/base/event.h"
#include "platform/hid/hid.h"

// Results of the CHIDDevice operations.
inline constexpr int HID_DEVICE_OK = 0;
inline constexpr int HID_DEVICE_UNCHANGED = 1;     // handler already bound, reader already so
inline constexpr int HID_DEVICE_WRITE_FAILED = 2;

// The reader reads into a buffer of at least this many bytes.
inline constexpr size_t HID_READ_BUFFER_BYTES = 255;
// The reader waits for a report in slices of this length, then looks at its flags again.
inline constexpr uint32_t HID_READ_SLICE_MS = 200;

// How long the reader pauses before it tries again after reads that failed to start (not a
// time-out, not an unplug): doubling from 1 ms, never more than one read slice.
uint32_t ReadRetryDelayMs(uint32_t consecutiveFailures);

class CHIDDevice {
public:
    // Called on the reader thread with each input report; (nullptr, 0) once, when the device
    // has gone and the reader ends.
    using InputReportHandler = std::function<void(const uint8_t* report, uint16_t length)>;

    CHIDDevice() = default;
    // Stops the reader and closes the device.
    ~CHIDDevice();
    CHIDDevice(const CHIDDevice&) = delete;
    CHIDDevice& operator=(const CHIDDevice&) = delete;

    // Opens the path for reading and writing, shared with other openers; false, with the
    // reason, when it cannot be opened (or a device is open already).
    bool Open(const std::wstring& path, std::string& error);
    // Stops the reader, then closes. Callers stop their sender first.
    void Close();
    // A number naming the open device in this process; -1 when none is open.
    int64_t Handle() const;
    const std::wstring& Path() const { return path_; }

    int SetInputReportHandler(InputReportHandler handler);
    // An output report by control transfer: HID_DEVICE_OK, or HID_DEVICE_WRITE_FAILED.
    int WriteOutputReport(const uint8_t* buffer, uint16_t length);
    // A feature report: HID_DEVICE_OK, or HID_DEVICE_WRITE_FAILED.
    int SetFeatureReport(const uint8_t* buffer, uint16_t length);
    // A feature report read into buffer (byte 0 the report id): true when it was read.
    bool GetFeatureReport(uint8_t* buffer, uint16_t length);
    // HID_DEVICE_OK, or HID_DEVICE_UNCHANGED when the reader is already on (off).
    int EnableReader(bool on);
    // Fills the entry's report id and length from the first value cap of its usage and type;
    // false when the device has none.
    bool FindReport(ReportEntry& entry) const;

    // Reader threads started over this object's life, for traces and tests.
    uint32_t ReaderStarts() const { return readerStarts_.load(); }

private:
    void ReadThread();
    int SendReport(bool feature, const uint8_t* buffer, uint16_t length);
    std::shared_ptr<tolv::hid::Device> Hid() const;
    void Deliver(const uint8_t* report, uint16_t length);

    mutable std::mutex deviceMutex_;  // device_ and handle_; reads and writes hold a copy
    std::shared_ptr<tolv::hid::Device> device_;
    int64_t handle_ = -1;
    std::wstring path_;

    std::mutex handlerMutex_;
    std::shared_ptr<const InputReportHandler> handler_;

    std::mutex controlMutex_;  // EnableReader on and off, from any thread
    std::atomic<bool> running_{false};
    std::atomic<bool> stop_{false};
    tolv::Event abort_{tolv::EventReset::Manual};  // cuts a waiting read short on stop
    std::thread reader_;
    std::atomic<uint32_t> readerStarts_{0};
};
