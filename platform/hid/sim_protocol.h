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
#include <string_view>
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

// The bodies of the messages, each written and read here only. A body is read whole: a field
// missing or bytes left over make it malformed.
struct OpenRequest {
    std::string path;
    uint8_t read = 1, write = 1, exclusive = 0;
    bool operator==(const OpenRequest&) const = default;
};
struct OpenAnswer {
    uint16_t vendorId = 0, productId = 0, version = 0;
    uint32_t collection = 0;  // which top-level collection of the descriptor the path is
    std::vector<uint8_t> descriptor;
    bool operator==(const OpenAnswer&) const = default;
};
struct WriteRequest {
    uint8_t kind = 0;  // WriteKind
    std::vector<uint8_t> report;
    bool operator==(const WriteRequest&) const = default;
};

std::vector<uint8_t> EncodePathList(const std::vector<std::string>& paths);  // Enumerate's answer
bool DecodePathList(std::span<const uint8_t> body, std::vector<std::string>& paths);
std::vector<uint8_t> EncodeOpenRequest(const OpenRequest& request);
bool DecodeOpenRequest(std::span<const uint8_t> body, OpenRequest& request);
std::vector<uint8_t> EncodeOpenAnswer(const OpenAnswer& answer);
bool DecodeOpenAnswer(std::span<const uint8_t> body, OpenAnswer& answer);
std::vector<uint8_t> EncodeWriteRequest(const WriteRequest& request);
bool DecodeWriteRequest(std::span<const uint8_t> body, WriteRequest& request);
// One byte string: a feature request and its answer, an input report.
std::vector<uint8_t> EncodeBytes(std::span<const uint8_t> bytes);
bool DecodeBytes(std::span<const uint8_t> body, std::vector<uint8_t>& bytes);
// One text: a control command and its answer, the reason of a refusal.
std::vector<uint8_t> EncodeText(std::string_view text);
bool DecodeText(std::span<const uint8_t> body, std::string& text);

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
