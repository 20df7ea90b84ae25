#pragma once
// The wire format between the sim back end and tolv-devsim, declared once for both sides.
// A frame is a 12-byte header and a body of at most kMaxFrameBody bytes:
//   header: body length (u32), type (u8), status (u8), reserved (u16), sequence (u32)
//   body:   fields written by FrameWriter and read back by FrameReader; integers are
//           little-endian, texts and byte strings carry a u32 length.
// Requests get a reply of type (request | kReplyBit) with the same sequence; Input and
// Gone frames come unasked on a connection that opened a collection.
#include <sys/un.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/hid/hid_types.h"

namespace tolv::hid::wire {

inline constexpr size_t kHeaderSize = 12;
inline constexpr uint32_t kMaxFrameBody = 1u << 20;
inline constexpr uint8_t kReplyBit = 0x80;

enum class MsgType : uint8_t {
    Enumerate = 1,   // -> u32 count, count texts
    Open = 2,        // text path, u8 read, u8 write, u8 exclusive -> u16 vid, u16 pid, u16 version,
                     //    u32 collection index, bytes descriptor; or text error
    Write = 3,       // u8 WriteKind, bytes report -> text error
    GetFeature = 4,  // bytes request (report id first) -> bytes answer; or text error
    Input = 5,       // (unasked) bytes report
    Gone = 6,        // (unasked) the device was unplugged
    Control = 7,     // text command -> text answer
};

struct Frame {
    uint8_t type = 0;
    uint8_t status = 0;  // IoStatus of a reply
    uint32_t sequence = 0;
    std::vector<uint8_t> body;

    bool IsReplyTo(MsgType t) const { return type == (static_cast<uint8_t>(t) | kReplyBit); }
};

class FrameWriter {
public:
    FrameWriter& U8(uint8_t v);
    FrameWriter& U16(uint16_t v);
    FrameWriter& U32(uint32_t v);
    FrameWriter& Text(std::string_view v);
    FrameWriter& Bytes(std::span<const uint8_t> v);
    std::vector<uint8_t> Take() { return std::move(body_); }

private:
    std::vector<uint8_t> body_;
};

// Every read checks the room left; after one failed read every later read fails too.
class FrameReader {
public:
    explicit FrameReader(std::span<const uint8_t> body) : body_(body) {}
    bool U8(uint8_t& v);
    bool U16(uint16_t& v);
    bool U32(uint32_t& v);
    bool Text(std::string& v);
    bool Bytes(std::vector<uint8_t>& v);
    bool AtEnd() const { return ok_ && pos_ == body_.size(); }

private:
    bool Take(size_t n, const uint8_t*& p);
    std::span<const uint8_t> body_;
    size_t pos_ = 0;
    bool ok_ = true;
};

std::vector<uint8_t> EncodeFrame(const Frame& frame);
// Header fields from 12 bytes; false when the body length is above the limit.
bool DecodeHeader(std::span<const uint8_t, kHeaderSize> header, Frame& frame, uint32_t& bodyLength);

// The address of a Unix socket path; false, with the reason, when the path is empty or too long.
bool FillUnixAddress(const std::string& path, sockaddr_un& addr, std::string& error);
// A stream socket connected to the Unix socket at path; -1, with the reason, when none could be
// made. absent (may be null) is set when nothing listens there.
int ConnectUnix(const std::string& path, std::string& error, bool* absent = nullptr);

// Blocking frame I/O on a stream socket; false on end of stream, error or a bad frame.
bool SendFrame(int fd, const Frame& frame);
bool ReceiveFrame(int fd, Frame& frame);

}  // namespace tolv::hid::wire
