#include "core/usb_hid_comm.h"

#include <array>
#include <cstring>
#include <cwchar>

#include "core/diagnostics.h"
#include "platform/base/debug_out.h"

namespace {

constexpr int kMaxAttempts = 4;
constexpr int kMaxMisses = 2;

void Trace(const wchar_t* title, const uint8_t* report) {
    if (!tolv::DebugOutputActive()) return;
    DebugOut(title);
    DebugOut(FormatTraceLine(report));
    DebugOut(FormatTraceLine(report + 32));
}

}  // namespace

std::wstring FormatTraceLine(const uint8_t* b) {
    wchar_t line[160];
    std::swprintf(line, 160,
                  L"%02x %02x %02x %02x   %02x %02x %02x %02x   %02x %02x %02x %02x   %02x %02x %02x %02x  "
                  L"%02x %02x %02x %02x  %02x %02x %02x %02x  %02x %02x %02x %02x  %02x %02x %02x %02x",
                  b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                  b[15], b[16], b[17], b[18], b[19], b[20], b[21], b[22], b[23], b[24], b[25], b[26], b[27], b[28],
                  b[29], b[30], b[31]);
    return line;
}

CUsbHidComm::CUsbHidComm() = default;

CUsbHidComm::~CUsbHidComm() {
    busy_ = false;
    opened_ = false;
    // The records close themselves, waiting for any read still inside them.
}

void CUsbHidComm::SetLinkMode(int mode) {
    const bool receiver = mode == LINK_MODE_RECEIVER;
    receiverMode_ = receiver;
    payloadSize_ = receiver ? HID_PAYLOAD_RECEIVER : HID_PAYLOAD_WIRED;
}

int CUsbHidComm::SetTableLength(uint32_t length) {
    const auto low = static_cast<uint16_t>(length);
    if (low > HID_TABLE_MAX) return 0;
    tableLength_ = low;
    return 1;
}

int CUsbHidComm::Transfer(const uint8_t* request, uint32_t requestLength, uint8_t* reply, uint32_t replyLength,
                          uint32_t* replyCount) {
    return Exchange(Kind::Gated, request, requestLength, reply, replyLength, replyCount);
}

int CUsbHidComm::TransferDirect(const uint8_t* request, uint32_t requestLength, uint8_t* reply,
                                uint32_t replyLength, uint32_t* replyCount) {
    return Exchange(Kind::Direct, request, requestLength, reply, replyLength, replyCount);
}

int CUsbHidComm::TransferQuick(const uint8_t* request, uint32_t requestLength, uint8_t* reply,
                               uint32_t replyLength, uint32_t* replyCount) {
    return Exchange(Kind::Quick, request, requestLength, reply, replyLength, replyCount);
}

int CUsbHidComm::ReadReply(Kind kind, HidInterface& hid, bool receiver, const CommandFrame& frame,
                           uint32_t timeoutMs, uint8_t* reply, uint32_t* replyCount, int& misses) {
    for (;;) {
        uint32_t got = 0;
        const bool read = hid.ReadReport(reply, HID_REPORT_SIZE, &got, timeoutMs);
        if (replyCount) *replyCount = got;
        if (read) {
            // First the frame's own answer: the reachability question's command is the very
            // byte a receiver answers with when its device is away.
            if (frame.IsAnsweredBy(std::span<const uint8_t>(reply, HID_REPORT_SIZE))) return HID_OK;
            const uint8_t answered = reply[CommandFrame::kCommand];
            if (receiver && answered == HID_RECEIVER_NO_LINK) return HID_ERR_NO_LINK;
            // A device that rejects an identification answers 0xFF in place of the command.
            if (kind == Kind::Direct && frame.Command() == HID_CMD_READ_DEVICE_ID && answered == HID_STATUS_ERROR_FF) {
                return HID_OK;
            }
        }
        // No reply, or one to another frame: left over from an earlier exchange, or a late
        // answer to a write that had timed out. It is never handed on as this frame's answer.
        if (++misses >= kMaxMisses) return HID_NOT_SENT;
    }
}

int CUsbHidComm::Exchange(Kind kind, const uint8_t* request, uint32_t requestLength, uint8_t* reply,
                          uint32_t replyLength, uint32_t* replyCount) {
    busy_ = true;
    if (replyCount) *replyCount = 0;
    if (kind == Kind::Gated && !ioEnabled_) return HID_NOT_SENT;  // busy stays set: light frames stop
    if (kind != Kind::Direct && !opened_) {
        busy_ = false;
        return HID_NOT_SENT;
    }

    const CommandFrame frame =
        CommandFrame::FromBytes(std::span<const uint8_t>(request, request ? requestLength : 0));
    const bool receiver = receiverMode_;
    HidInterface& hid = receiver ? receiver_ : wired_;
    Timeouts t{1000, 1000};
    switch (kind) {
        case Kind::Gated:
            t = receiver ? Timeouts{5000, 2000} : Timeouts{1000, 1000};
            break;
        case Kind::Direct:
            t = receiver ? Timeouts{5000, 5000} : Timeouts{1000, 1000};
            break;
        case Kind::Quick:
            t = receiver ? Timeouts{500, 500} : Timeouts{1000, 1000};
            break;
    }
    const bool trace = kind != Kind::Quick;

    // The caller's buffer may be shorter than a report; replies are read into a full one.
    std::array<uint8_t, HID_REPORT_SIZE> in{};
    if (reply) std::memcpy(in.data(), reply, std::min<size_t>(replyLength, in.size()));

    int result = HID_NOT_SENT;
    int misses = 0;
    const int attempts = kind == Kind::Gated ? kMaxAttempts : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (trace) Trace(L"命令", frame.Bytes().data());
        bool written;
        {
            std::lock_guard io(ioLock_);
            // Whatever came in since the last exchange (a late or unasked reply) must not be
            // read as this frame's answer.
            if (kind == Kind::Gated) hid.FlushQueue();
            written = hid.WriteReport(frame.Bytes().data(), HID_REPORT_SIZE, nullptr, t.write);
        }
        if (!written) {
            result = HID_ERR_WRITE;
            break;
        }
        {
            std::lock_guard io(ioLock_);
            result = ReadReply(kind, hid, receiver, frame, t.read, in.data(), replyCount, misses);
        }
        if (trace) Trace(L"返回", in.data());
        if (result != HID_NOT_SENT) break;
    }
    if (reply) std::memcpy(reply, in.data(), std::min<size_t>(replyLength, in.size()));
    busy_ = false;
    return result;
}
