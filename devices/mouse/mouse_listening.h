#pragma once
// The mouse's listening channel: on its notification interfaces (one on the cable, one
// through the receiver) the mouse reports what the user did on the device itself, as 16-bit
// codes. One listening thread per link blocks on the interface, logs each code and hands it
// on; what a code does to the page happens on the UI thread.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/hid_interface.h"
#include "core/usb_hid_comm.h"
#include "platform/base/worker_thread.h"
#include "platform/winmsg/messages.h"
#include "platform/winmsg/timers.h"

// Codes of the notification interfaces.
inline constexpr uint16_t SYNC_CODE_REFRESH = 0x401;    // re-read the settings
inline constexpr uint16_t SYNC_CODE_RELOAD = 0x402;     // the same, for the mouse
inline constexpr uint16_t SYNC_CODE_STARLIGHT = 0x403;  // restart the starlight effect (cable)
inline constexpr uint16_t SYNC_CODE_COUNTED = 0x404;    // no effect on the mouse
inline constexpr uint16_t SYNC_CODE_KEY_DOWN = 0x500;  // + device key (keyboard)
inline constexpr uint16_t SYNC_CODE_KEY_UP = 0x600;    // + device key (keyboard)
inline constexpr uint16_t SYNC_CODE_PROFILE = 0x1000;     // | profile in bits 0-3
inline constexpr uint16_t SYNC_CODE_PROFILE_EX = 0x1100;  // | stage in bits 4-7 | profile in bits 0-3

// The listening threads' trace lines: a report came, it asks for a re-read, the thread ends.
inline constexpr const wchar_t* SYNC_TRACE_REQUEST = L"接收到自动添加设备的同步信息要求  TEST";
inline constexpr const wchar_t* SYNC_TRACE_REFRESH = L"接收到自动添加设备的同步信息要求";
inline constexpr const wchar_t* SYNC_TRACE_LEAVING = L"MS 设备同步线程设定退出";

// The log line of a code received on the cable ("USB") or through the receiver ("Dongle").
std::string SyncLogLine(bool receiverLink, int modelIndex, uint16_t code);

// A listening thread's stop: signalled, then waited for this long.
inline constexpr uint32_t SYNC_THREAD_STOP_WAIT_MS = 500;
// The re-read timer a refresh code arms on the device-bar entry.
inline constexpr uint32_t SYNC_REFRESH_DELAY_MS = 50;
// The page's own timer that takes the handed-over codes on the UI thread.
inline constexpr unsigned TIMER_ID_SYNC_CODES = 1020;

// The code of one report read from a notification interface: the first usage of the first
// decoded input item, else report bytes 1 and 2 (little-endian). Nothing for a report too
// short to hold those bytes. decoded: whether the report's items were decoded from it (stale
// items of an earlier report are never taken).
std::optional<uint16_t> DecodeSyncCode(const HidInputReport& report, bool decoded);

// Codes handed from the listening threads to the UI thread, in the order they came. The first
// code of a batch asks the page's window, by a posted request, to arm the page's code timer;
// the page takes the batch there. Shared with the threads, so it outlives any of them.
class SyncCodeQueue {
public:
    // UI thread: where the timer requests go (null window: codes are dropped, traced).
    void SetTarget(tolv::Hwnd window, tolv::TimerOwner owner);
    // Any thread. False when the code could not be handed over (no target, or the request
    // could not be posted).
    bool Push(uint16_t code, bool receiverLink);
    struct Entry {
        uint16_t code;
        bool receiverLink;
    };
    // UI thread: every code queued so far, oldest first.
    std::vector<Entry> Take();

private:
    std::mutex mutex_;
    std::deque<Entry> codes_;
    tolv::Hwnd window_ = tolv::kNullHwnd;
    tolv::TimerOwner owner_ = 0;
    bool requested_ = false;  // a timer request is on its way and not yet taken
};

// One link's listening record: its thread (with a fresh stop event per start) and whether it
// has been started and not yet seen to end.
struct SyncLink {
    tolv::WorkerThread thread;
    bool started = false;
};

// The stop of a link's listening thread, for every page kind: signals its stop event, cuts the
// read it blocks in short (it waits without a time-out, so a quiet device would otherwise let
// every wait run out) and waits up to waitMs. True when the thread has ended (or never ran); a
// thread that outlives the wait stays owned by the link and keeps what it uses.
bool StopSyncLink(SyncLink& link, HidInterface& record, uint32_t waitMs);
// A listening channel's reader of one link, for every page kind with two links: the cable's
// record (its open state kept as the channel's opened flag) or the receiver's (kept as its
// receiver-mode flag), each under its own lock. The open closes the record first; true when it
// opened. what names the interface in the trace of a failed open.
bool OpenSyncReader(CUsbHidComm& channel, bool receiverLink, const wchar_t* path, const wchar_t* what);
void CloseSyncReader(CUsbHidComm& channel, bool receiverLink);
bool IsSyncReaderOpen(CUsbHidComm& channel, bool receiverLink);
// The loop of a listening thread: while the stop event stays clear, reads the link's record
// whenever its reader is open (without a time-out; a stop cuts the read short) and hands the
// code of each report to onCode. Reports without a code are traced and skipped.
void ListenForSyncCodes(tolv::Event& stop, CUsbHidComm& channel, bool receiverLink,
                        const std::function<void(uint16_t)>& onCode);

// The two listening links of a page with a cable and a receiver (mouse, keyboard): the
// threads of the cable's and the receiver's reader of the page's listening channel. Kinds other
// than the two it is made for are not its own; every operation ignores them.
class SyncLinkPair {
public:
    // A link's thread body; receiverLink says which link it reads.
    using Body = std::function<void(tolv::Event& stop, bool receiverLink)>;
    SyncLinkPair(CUsbHidComm& channel, int wiredKind, int receiverKind)
        : channel_(channel), wiredKind_(wiredKind), receiverKind_(receiverKind) {}
    bool Handles(int kind) const { return kind == wiredKind_ || kind == receiverKind_; }
    bool IsReceiver(int kind) const { return kind == receiverKind_; }
    // One reader per link: a thread still running is stopped first and, should it outlive the
    // wait, joined (its read has been cut short, so the join ends).
    void Start(int kind, const Body& body);
    void Stop(int kind);
    bool Running(int kind) const;
    // For destructors: both threads ended for good.
    void Finish();

private:
    SyncLink* LinkOf(int kind);
    HidInterface& RecordOf(int kind);

    CUsbHidComm& channel_;
    int wiredKind_;
    int receiverKind_;
    SyncLink wired_;
    SyncLink receiver_;
};

// For destructors: StopSyncLink, then, should the thread still be inside, closes the record
// under its lock (which cuts every transfer short and refuses new ones) and joins the thread.
void FinishSyncLink(SyncLink& link, HidInterface& record, std::recursive_mutex& recordLock, uint32_t waitMs);
