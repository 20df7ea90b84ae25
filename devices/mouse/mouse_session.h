#pragma once
// The batches in which a mouse is read and written. UI thread.
#include <functional>

#include "core/diagnostics.h"
#include "core/quandrel_usb_device.h"
#include "core/usb_hid_comm.h"

namespace mouse_io {

// A batch of the device's: once begun it is ended on every way out, so no failure leaves the
// device inside a batch. A begin that got no answer, or a refusal, reached the device all the
// same and is ended too; only one that never left (a failed write, a receiver whose device is
// away) needs no end.
class Session {
public:
    explicit Session(CUsbHidComm& channel) : channel_(channel) {}
    ~Session() { End(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    int Begin() {
        const int result = channel_.BeginSession();
        open_ = result != HID_ERR_WRITE && result != HID_ERR_NO_LINK;
        return result;
    }
    // HID_OK when no batch is open.
    int End() {
        if (!open_) return HID_OK;
        open_ = false;
        return channel_.EndSession();
    }

private:
    CUsbHidComm& channel_;
    bool open_ = false;
};

// One write to the mouse in a batch of its own: begin, the write, end. Through a receiver each
// of them goes only to a device that answers; the closing end is tried all the same (a device
// back within reach is not left inside the batch, and one still away cannot be reached by any
// means). HID_OK when the device took all three; HID_NOT_SENT when the channel is closed or
// the device behind the receiver is out of reach; otherwise the failing exchange's result.
inline int WriteInBatch(CUsbHidComm& channel, const std::function<int()>& write) {
    if (!channel.IsOpened()) return HID_NOT_SENT;
    const bool receiver = channel.IsReceiverMode();
    auto reachable = [&] { return !receiver || channel.IsDeviceReachable(); };
    if (!reachable()) return HID_NOT_SENT;
    Session session(channel);
    int result = session.Begin();
    if (result != HID_OK) return result;
    if (!reachable()) return HID_NOT_SENT;
    result = write();
    if (result == HID_OK && !reachable()) result = HID_NOT_SENT;
    // A batch that was not ended may never be kept by the device.
    const int ended = session.End();
    return result == HID_OK ? ended : result;
}

// Before a write: the device's information read again (key count, macro slots), so the write
// is built on what the device says now. HID_NOT_SENT while the channel is closed or the device
// behind the receiver is away; a failed read leaves info as it was and is traced with the
// operation's name.
inline int ReadInfoForWrite(CUsbHidComm& channel, DeviceInfoBlock& info, const wchar_t* operation) {
    if (!channel.IsOpened()) return HID_NOT_SENT;
    if (channel.IsReceiverMode() && !channel.IsDeviceReachable()) return HID_NOT_SENT;
    DeviceInfoBlock read{};
    const int result = channel.ReadDeviceInfo(read.data());
    if (result != HID_OK) {
        DebugOut(std::wstring(operation) + L": the device information was not read; nothing is written, result " +
                 std::to_wstring(result));
        return result;
    }
    info = read;
    return HID_OK;
}

}  // namespace mouse_io
