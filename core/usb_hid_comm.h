#pragma once
// The command channel of one device: framed 64-byte reports exchanged with the device's
// vendor command interface, by cable or through the 2.4 GHz receiver, with retries,
// time-outs, locks and a hexadecimal trace; and the device command set built on it.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/command_frame.h"
#include "core/hid_interface.h"

inline constexpr int LINK_MODE_WIRED = 1;
inline constexpr int LINK_MODE_RECEIVER = 2;

// Results of the exchanges and the command set.
inline constexpr int HID_OK = 1;
inline constexpr int HID_NOT_SENT = 0;  // I/O disabled, channel closed, or no reply after all attempts
inline constexpr int HID_ERR_WRITE = -1;
inline constexpr int HID_ERR_NO_LINK = -101;
inline constexpr int HID_ERR_STATUS_FF = -102;
inline constexpr int HID_ERR_STATUS_FE = -103;
inline constexpr int HID_ERR_BAD_LAYER = -201;

inline constexpr size_t DEVICE_INFO_SIZE = 35;
inline constexpr size_t DEVICE_ID_SIZE = 6;
inline constexpr uint32_t KEY_COLOUR_STRIDE = 512;

class CUsbHidComm {
public:
    CUsbHidComm();
    ~CUsbHidComm();
    CUsbHidComm(const CUsbHidComm&) = delete;
    CUsbHidComm& operator=(const CUsbHidComm&) = delete;

    // The three exchanges. The request is sent as one 64-byte report (padded or cut); the
    // reply buffer receives the last reply read, replyCount its length.
    int Transfer(const uint8_t* request, uint32_t requestLength, uint8_t* reply, uint32_t replyLength,
                 uint32_t* replyCount);
    // Ungated, one attempt, long time-outs: for identifying a newly found interface.
    int TransferDirect(const uint8_t* request, uint32_t requestLength, uint8_t* reply, uint32_t replyLength,
                       uint32_t* replyCount);
    // One attempt, short time-outs, no trace: for light frames.
    int TransferQuick(const uint8_t* request, uint32_t requestLength, uint8_t* reply, uint32_t replyLength,
                      uint32_t* replyCount);

    void SetLinkMode(int mode);
    int SetTableLength(uint32_t length);
    void SetIoEnabled(bool enabled) { ioEnabled_ = enabled; }

    // The command set.
    int BeginSession();
    int EndSession(int unused = 0);
    int SendLightControl();
    int ReadDeviceInfo(uint8_t* destination);  // DEVICE_INFO_SIZE bytes
    int ReadKeyLayer(uint8_t* destination, uint32_t layer);
    int WriteKeyLayer(const uint8_t* source, uint32_t layer);
    int WriteSecondaryKeyLayer(const uint8_t* source, uint32_t layer);
    int ReadDefaultKeys(uint8_t* destination);
    int ReadDefaultKeyLayer(uint8_t* destination, uint32_t layer);
    int ReadKeyBytes(uint8_t* destination);  // table length / 3 bytes
    int WriteMacroBytes(const uint8_t* source, uint32_t length);
    int WriteShootBytes(const uint8_t* source, uint32_t length);
    int ReadKeyColors(uint8_t* destination, uint32_t length, uint32_t group, uint32_t stride);
    int WriteKeyColors(const uint8_t* source, uint32_t length, uint32_t group, uint32_t stride);
    int SendLightFrame(const uint8_t* source, uint32_t length);
    int ReadBlock(uint8_t* destination, uint32_t length, uint32_t address);
    int WriteBlock(const uint8_t* source, uint32_t length, uint32_t address);
    int ReadStatus(uint8_t* destination, uint32_t length, uint32_t address);  // at most 56 bytes
    bool IsDeviceReachable();
    int ReadDeviceId(uint8_t* destination);  // DEVICE_ID_SIZE bytes
    int BeginSessionDirect();
    int EndSessionDirect();

    HidInterface& WiredInterface() { return wired_; }
    HidInterface& ReceiverInterface() { return receiver_; }
    // Held around each report write and each reply read; the connect code holds it while it
    // opens or closes the records.
    std::recursive_mutex& IoLock() { return ioLock_; }
    std::recursive_mutex& SecondLock() { return secondLock_; }
    std::recursive_mutex& CommandLock() { return commandLock_; }
    std::recursive_mutex& LightLock() { return lightLock_; }

    bool IsBusy() const { return busy_; }
    bool IsOpened() const { return opened_; }
    void SetOpened(bool opened) { opened_ = opened; }
    bool IsLightPaused() const { return lightPause_; }
    void SetLightPause(bool paused) { lightPause_ = paused; }
    bool IsReceiverMode() const { return receiverMode_; }
    // The listening channel keeps its receiver record's open state here.
    void SetReceiverMode(bool receiver) { receiverMode_ = receiver; }
    bool IsIoEnabled() const { return ioEnabled_; }
    uint32_t PayloadSize() const { return payloadSize_; }
    uint32_t HeaderSize() const { return HID_HEADER_SIZE; }
    uint16_t TableLength() const { return tableLength_; }

private:
    struct Timeouts {
        uint32_t write;
        uint32_t read;
    };
    enum class Kind { Gated, Direct, Quick };

    int Exchange(Kind kind, const uint8_t* request, uint32_t requestLength, uint8_t* reply, uint32_t replyLength,
                 uint32_t* replyCount);
    // Reads until a reply answers the frame, within the call's budget of misses (a failed read
    // or a reply to another frame is one miss).
    int ReadReply(Kind kind, HidInterface& hid, bool receiver, const CommandFrame& frame, uint32_t timeoutMs,
                  uint8_t* reply, uint32_t* replyCount, int& misses);

    enum class Lock { Command, Light, None };
    // One report of the command set: build, lock, exchange, judge the status.
    int Command(Kind kind, Lock lock, uint8_t command, uint8_t length, uint16_t address,
                std::span<const uint8_t> data, uint8_t* reply);
    // One report with no data (begin, end, light control), its status judged.
    int CommandWithoutData(Kind kind, uint8_t command);
    // A transfer of total bytes in chunks of chunkSize from address base; a read fills the
    // destination chunk by chunk, so a failure leaves the chunks read before it.
    int Chunked(Kind kind, Lock lock, uint8_t command, uint32_t total, uint32_t base, uint32_t chunkSize,
                const uint8_t* source, uint8_t* destination);
    std::recursive_mutex* LockFor(Lock lock);

    std::atomic<uint16_t> tableLength_{HID_TABLE_MAX};
    std::atomic<bool> busy_{false};
    std::atomic<bool> opened_{false};
    std::atomic<bool> lightPause_{false};
    HidInterface wired_;
    HidInterface receiver_;
    std::recursive_mutex ioLock_;
    std::recursive_mutex secondLock_;
    std::recursive_mutex commandLock_;
    std::recursive_mutex lightLock_;
    std::atomic<bool> receiverMode_{false};
    std::atomic<uint32_t> payloadSize_{HID_PAYLOAD_RECEIVER};
    std::atomic<bool> ioEnabled_{true};
};

// The two trace lines of a 64-byte report, 32 bytes each.
std::wstring FormatTraceLine(const uint8_t* bytes32);
