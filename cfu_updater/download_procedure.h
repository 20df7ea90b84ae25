#pragma once
// One endpoint of the CFU library: the opened device with its reader and sender, the copy of
// the filter whose report entries the lookup fills, the last version report, the status
// callback, and the offer and content exchange over the device's reports.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "cfu_updater/cfu_library.h"
#include "cfu_updater/device_filter.h"
#include "cfu_updater/hid_device.h"
#include "cfu_updater/hid_send_rcv_mgr.h"
#include "platform/base/event.h"

// Results of one exchange.
inline constexpr int OFFER_ACCEPTED = 0;
inline constexpr int OFFER_SKIPPED = 1;
inline constexpr int OFFER_REJECTED = 2;
inline constexpr int OFFER_BUSY = 3;  // after all tries
inline constexpr int OFFER_WRITE_FAILED = 4;
inline constexpr int OFFER_NOT_SUPPORTED = 5;
inline constexpr int OFFER_NO_RESPONSE = 6;
inline constexpr int OFFER_OTHER_STATUS = 7;
inline constexpr int CONTENT_DONE = 8;
inline constexpr int CONTENT_FAILED = 10;  // write failed, or a bad status after all tries
inline constexpr int CONTENT_SEQUENCE_MISMATCH = 11;
inline constexpr int CONTENT_WRITE_ERROR = 12;
inline constexpr int CONTENT_NO_RESPONSE = 13;

// Results of ReadVersionReport.
inline constexpr int VERSION_READ_OK = 0;
inline constexpr int VERSION_READ_FAILED = 1;
inline constexpr int VERSION_READ_SHORT = 2;
inline constexpr int VERSION_READ_EMPTY = 3;

inline constexpr uint32_t CFU_RESPONSE_WAIT_MS = 200;
inline constexpr uint32_t CFU_LONG_RESPONSE_WAIT_MS = 2000;

// What the policies drive.
class IUpdater {
public:
    virtual ~IUpdater() = default;
    virtual int SendOffer(const uint8_t* offer, uint32_t length) = 0;
    virtual int SendPayload(const tolv::cfu::CfuPayloadRecord* records, size_t count) = 0;
    virtual std::array<uint8_t, VERSION_REPORT_BYTES> GetVersionReport() = 0;
    virtual void NotifyStatus(uint8_t status) = 0;
};

class CDownloadProcedure final : public IUpdater {
public:
    // Blocks until the event is set (Signalled) or timeoutMs of the clock pass (TimedOut).
    using ResponseWaiter = std::function<tolv::WaitResult(tolv::Event& event, uint32_t timeoutMs)>;

    // Takes a copy of the library's filter and strict flag and binds the input-report handler.
    explicit CDownloadProcedure(EndpointHandle key = INVALID_ENDPOINT);
    ~CDownloadProcedure() override;
    CDownloadProcedure(const CDownloadProcedure&) = delete;
    CDownloadProcedure& operator=(const CDownloadProcedure&) = delete;

    // Opens the path for reading and writing, shared; false when it cannot be opened.
    bool Open(const std::wstring& path);
    // Stops the sender and the reader and closes the device.
    void Close();
    bool IsOpen() const { return device_.Handle() >= 0; }
    int64_t DeviceHandle() const { return device_.Handle(); }
    void SetKey(EndpointHandle key) { key_ = key; }

    // With the strict flag: every report entry's id and length from the device; false when
    // one is missing. Without it nothing is looked up.
    bool LookUpReports();
    int ReadVersionReport();
    // Looks the reports up (failure 1), then reads: up to 3 times in mode 0, once otherwise.
    int ReadVersionReportRetry();
    // On: reader, response event, sender (2 when the event cannot be made). Off: the reverse.
    int EnableResponses(bool on);

    int SendOffer(const uint8_t* offer, uint32_t length) override;
    int SendPayload(const tolv::cfu::CfuPayloadRecord* records, size_t count) override;
    std::array<uint8_t, VERSION_REPORT_BYTES> GetVersionReport() override;
    void NotifyStatus(uint8_t status) override;
    void OnInputReport(const uint8_t* report, uint16_t length);

    bool HasCallback() const { return static_cast<bool>(callback_); }
    void SetCallback(UpdateStatusCallback callback) { callback_ = std::move(callback); }
    const DeviceFilter& Filter() const { return filter_; }
    const UpdateStatus& Status() const { return status_; }

    // The response wait of the next exchanges (200 ms, 2000 ms with the long-wait flag).
    void SetResponseWaitMs(uint32_t ms) { responseWaitMs_ = ms; }
    // How waits block; the default waits on the event in real time. Tests that script a
    // silent device put a waiter on their manual clock here.
    void SetResponseWaiter(ResponseWaiter waiter);
    // Input reports the handler has taken, counted after the event was set.
    uint64_t ResponsesSeen() const { return responsesSeen_.load(); }

private:
    enum class Awaited { Offer, Content };
    // Clears the response fields and the event before a write; for content, the sequence
    // number that alone answers it.
    void PrepareForResponse(Awaited kind, uint16_t sequence);
    // Waits until the awaited response arrived or the wait ran out; a response of the other
    // kind, or content with another sequence number, does not end it.
    bool AwaitResponse(Awaited kind);
    void Report(int32_t result);

    EndpointHandle key_;
    DeviceFilter filter_{};
    bool strict_ = false;
    std::array<uint8_t, VERSION_REPORT_BYTES> versionReport_{};
    UpdateStatusCallback callback_;
    UpdateStatus status_{0, 0, 0xFF, 0};

    // The response fields, written by the reader thread.
    std::mutex responseMutex_;
    std::unique_ptr<tolv::Event> responseEvent_;
    uint8_t offerStatus_ = 0;
    uint8_t contentStatus_ = 0;
    uint16_t contentSequence_ = 0;
    bool offerAnswered_ = false;
    bool contentAnswered_ = false;    // with the awaited sequence number
    bool staleContentSeen_ = false;   // another sequence number came
    uint16_t awaitedSequence_ = 0;
    uint8_t awaitedStatus_ = 0;
    std::atomic<uint64_t> responsesSeen_{0};

    uint32_t responseWaitMs_ = CFU_RESPONSE_WAIT_MS;
    uint32_t recordPauseMs_ = 0;
    ResponseWaiter waiter_;

    CHIDDevice device_;
    CHidSendRcvMgr sender_{device_};
};
