#pragma once
// One HID device interface: the list of present interface paths, one opened path with its
// preparsed data, capabilities and attributes, reports read and written under a time-out
// that another thread can cut short, and input reports decoded into usages and values.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include <atomic>

#include "platform/base/event.h"
#include "platform/hid/hid.h"
#include "platform/hid/usages.h"

using tolv::hid::HIDD_ATTRIBUTES;
using tolv::hid::HIDP_BUTTON_CAPS;
using tolv::hid::HIDP_CAPS;
using tolv::hid::HIDP_VALUE_CAPS;
using HidReportType = tolv::hid::ReportType;
using HidPreparsedData = tolv::hid::PreparsedData;

// Room for a stored path: 259 characters and the terminator. Longer paths are refused.
inline constexpr size_t HID_PATH_CAPACITY = 260;
// The class requests (flush, output report by control transfer, feature reports) wait at most
// this long; the abort event ends them sooner.
inline constexpr uint32_t HID_CONTROL_TIMEOUT_MS = tolv::hid::kControlTimeoutMs;

// One decoded item: a button cap's usage list or one value usage.
struct HidData {
    uint8_t isButtonData = 0;
    uint8_t reserved = 0;
    uint16_t usagePage = 0;
    uint32_t status = 0;    // the last parser status for this entry
    uint32_t reportId = 0;  // only reports with this id update the entry
    uint8_t isDataSet = 0;
    struct ButtonPart {
        uint32_t usageMin = 0;
        uint32_t usageMax = 0;
        uint32_t maxUsageLength = 0;
        std::vector<uint16_t> usages;  // zero-terminated when shorter than maxUsageLength
    } buttonData;
    struct ValuePart {
        uint16_t usage = 0;
        uint16_t reserved = 0;
        uint32_t value = 0;
        int32_t scaledValue = 0;
    } valueData;
};

// The buffer, data entries and caps of one report type.
struct HidReportSet {
    std::vector<uint8_t> reportBuffer;
    std::vector<HidData> data;
    std::vector<HIDP_BUTTON_CAPS> buttonCaps;
    std::vector<HIDP_VALUE_CAPS> valueCaps;
};

// One input report in storage of the reader's own: the bytes read and the input data entries
// decoded from them (a copy of the record's entries, taken again after every reopening).
struct HidInputReport {
    std::vector<uint8_t> bytes;  // the open collection's input report length
    uint32_t length = 0;         // bytes read
    std::vector<HidData> data;
    uint64_t opening = 0;        // the record's opening the entries were copied from; 0 none yet
};

// The paths of every present HID interface, compact and in enumeration order. 1 when the
// enumeration ran to its end; 0 on failure, with an empty list.
int EnumerateHidPaths(std::vector<std::wstring>& list, uint32_t& count);

class HidInterface {
public:
    HidInterface();
    // Aborts a waiting transfer and waits for it to leave before anything is released.
    ~HidInterface();
    HidInterface(const HidInterface&) = delete;
    HidInterface& operator=(const HidInterface&) = delete;

    // Enumerator use: fill the list, walk it with NextPath, free it.
    int EnumeratePaths();
    const wchar_t* NextPath();  // null at the end or when no list is held
    void FreePathList();
    uint32_t PathCount() const { return pathCount_; }

    // 1 when the path is open and its capabilities loaded; 0 leaves the record closed. A null
    // path or one longer than 259 characters is refused.
    int OpenPath(const wchar_t* path, bool read, bool write, bool overlapped, bool exclusive);
    int ReopenPath();
    // Reloads caps and buffers of the open handle, after a transfer inside has left.
    int LoadCapabilities();
    void FreeCapabilities();
    void ClosePath();

    // One report each way; false on failure, time-out (kInfinite waits without limit) or abort.
    // The byte count goes to the out-parameter when one is given (0 unless successful).
    bool ReadReport(uint8_t* buffer, uint32_t length, uint32_t* bytesRead, uint32_t timeoutMs);
    // The same into the record's own input report buffer (Input().reportBuffer), which closing
    // or reopening from another thread cannot free while the read is inside. Pass the record's
    // buffer this way, never through the overload above. The buffer may be replaced as soon as
    // the read has left: a thread that reads while another may reopen uses ReadInputReport.
    bool ReadReport(uint32_t* bytesRead, uint32_t timeoutMs);
    bool WriteReport(const uint8_t* buffer, uint32_t length, uint32_t* bytesWritten, uint32_t timeoutMs);
    // A listening thread's read: one input report into the caller's storage, decoded there.
    // Nothing the record owns is read after the transfer has left, so another thread may close
    // or reopen the record at any time. False on a failed, timed-out or aborted read, or when
    // the report could not be decoded (its bytes are then still there).
    bool ReadInputReport(HidInputReport& into, uint32_t timeoutMs);

    // The HID class requests on the open handle; false when closed or when the device refuses.
    bool FlushQueue();
    bool SetOutputReport(const uint8_t* report, uint32_t length);
    bool SetFeature(const uint8_t* report, uint32_t length);
    bool GetFeature(uint8_t* report, uint32_t length);

    bool IsOpen() const;
    const std::wstring& Path() const { return path_; }
    bool OpenForRead() const { return openForRead_; }
    bool OpenForWrite() const { return openForWrite_; }
    bool Overlapped() const { return overlapped_; }
    bool Exclusive() const { return exclusive_; }
    const HIDP_CAPS& Caps() const { return caps_; }
    const HIDD_ATTRIBUTES& Attributes() const { return attributes_; }
    const HidPreparsedData* PreparsedData() const { return preparsed_.get(); }
    HidReportSet& Input() { return input_; }
    HidReportSet& Output() { return output_; }
    HidReportSet& Feature() { return feature_; }
    uint32_t InterfaceNumber() const { return interfaceNumber_; }
    uint32_t CollectionNumber() const { return collectionNumber_; }
    bool ReadInProgress() const { return readInProgress_; }
    bool WriteInProgress() const { return writeInProgress_; }
    // Signalled to cut a waiting read or write short.
    tolv::Event& AbortEvent() { return abortEvent_; }

    // DecodeInputReport into the input data entries, under the lock; false when closed.
    bool DecodeInput(const uint8_t* report, uint32_t reportLength);

private:
    // The caller holds mutex_ (lock).
    void AbortAndWait(std::unique_lock<std::mutex>& lock);
    void FreeCapabilitiesLocked();
    int LoadCapabilitiesLocked();
    void CloseLocked(std::unique_lock<std::mutex>& lock);
    // A transfer (read, write or class request) runs outside the lock, counted; null when
    // closed or while closing. The flag (may be null) is the direction's in-progress flag.
    tolv::hid::Device* EnterTransfer(std::atomic<bool>* flag);
    void LeaveTransfer(std::atomic<bool>* flag);
    template <typename Io>
    bool InTransfer(std::atomic<bool>* flag, Io&& io);

    std::vector<std::wstring> pathList_;
    bool pathListHeld_ = false;
    uint32_t pathCount_ = 0;
    uint32_t pathCursor_ = 0;
    bool openForRead_ = false;
    bool openForWrite_ = false;
    bool overlapped_ = false;
    bool exclusive_ = false;
    std::unique_ptr<tolv::hid::Device> handle_;
    std::wstring path_;
    std::shared_ptr<const HidPreparsedData> preparsed_;
    HIDP_CAPS caps_;
    HIDD_ATTRIBUTES attributes_;
    HidReportSet input_;
    HidReportSet output_;
    HidReportSet feature_;
    uint32_t interfaceNumber_ = 0;
    uint32_t collectionNumber_ = 0;
    tolv::Event abortEvent_{tolv::EventReset::Auto};
    std::atomic<bool> readInProgress_{false};
    std::atomic<bool> writeInProgress_{false};

    // Guards the handle against release while a transfer is inside it.
    mutable std::mutex mutex_;
    std::condition_variable transferLeft_;
    int transfersInside_ = 0;
    uint64_t openings_ = 0;  // capability loads so far; tells a reader's copy of the entries is old
    int closing_ = 0;  // threads closing or reopening; no transfer enters meanwhile
};

// Updates the entries whose report id is byte 0 of the report. False for a null or empty
// report, missing preparsed data, or at the first value that cannot be read.
bool DecodeInputReport(const uint8_t* report, uint32_t reportLength, HidReportType reportType, HidData* data,
                       uint32_t dataCount, const HidPreparsedData* preparsed);
// The same into the reader's own input data entries, under its lock; false when it is closed.
// A report in the reader's own buffer is read by the thread that read it, before the reader
// can be reopened.
bool DecodeInputReport(HidInterface& reader, const uint8_t* report, uint32_t reportLength);
