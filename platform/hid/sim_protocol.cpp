/*
 * Serialises messages into byte bodies, wraps them in frames and moves those over a Unix stream
 * socket. A body is built by chained FrameWriter calls and taken apart by a FrameReader in the
 * same order; no tag marks a field, so an encoder and its decoder must change together. SendFrame
 * puts a header in front of the body, and ReceiveFrame reads that header first to learn how many
 * body bytes follow. Multi-byte integers travel low byte first on every host.
 */
#include "platform/hid/sim_protocol.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tolv::hid::wire {
namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The caller must guarantee four readable bytes. The casts come before the shifts because a plain
// byte promotes to int, where a top byte of 0x80 or more would reach the sign bit.
uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

bool WriteAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        // A stream socket may accept only part of the buffer, hence the loop. MSG_NOSIGNAL turns a
        // write to a closed peer into an error return instead of a SIGPIPE that could end the
        // process.
        const ssize_t done = ::send(fd, p, n, MSG_NOSIGNAL);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        p += done;
        n -= static_cast<size_t>(done);
    }
    return true;
}

bool ReadAll(int fd, uint8_t* p, size_t n) {
    while (n > 0) {
        const ssize_t done = ::recv(fd, p, n, 0);
        if (done < 0 && errno == EINTR) continue;
        // Zero means the peer closed the connection, so a close before the first byte and one
        // halfway through look the same to the caller.
        if (done <= 0) return false;
        p += done;
        n -= static_cast<size_t>(done);
    }
    return true;
}

}  // namespace

FrameWriter& FrameWriter::U8(uint8_t v) {
    body_.push_back(v);
    return *this;
}
FrameWriter& FrameWriter::U16(uint16_t v) {
    body_.push_back(static_cast<uint8_t>(v));
    body_.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
}
FrameWriter& FrameWriter::U32(uint32_t v) {
    PutU32(body_, v);
    return *this;
}
FrameWriter& FrameWriter::Text(std::string_view v) {
    // The length goes first and no terminator follows: "ab" becomes 02 00 00 00 61 62.
    PutU32(body_, static_cast<uint32_t>(v.size()));
    body_.insert(body_.end(), v.begin(), v.end());
    return *this;
}
FrameWriter& FrameWriter::Bytes(std::span<const uint8_t> v) {
    PutU32(body_, static_cast<uint32_t>(v.size()));
    body_.insert(body_.end(), v.begin(), v.end());
    return *this;
}

// Failure sticks: after one short read, later ones fail too, even if they would fit. Comparing n
// with the bytes left avoids a sum pos_ + n that could wrap. The returned pointer refers into the
// body, so it must not outlive it.
bool FrameReader::Take(size_t n, const uint8_t*& p) {
    if (!ok_ || body_.size() - pos_ < n) {
        ok_ = false;
        return false;
    }
    p = body_.data() + pos_;
    pos_ += n;
    return true;
}
bool FrameReader::U8(uint8_t& v) {
    const uint8_t* p = nullptr;
    if (!Take(1, p)) return false;
    v = p[0];
    return true;
}
bool FrameReader::U16(uint16_t& v) {
    const uint8_t* p = nullptr;
    if (!Take(2, p)) return false;
    v = static_cast<uint16_t>(p[0] | p[1] << 8);
    return true;
}
bool FrameReader::U32(uint32_t& v) {
    const uint8_t* p = nullptr;
    if (!Take(4, p)) return false;
    v = GetU32(p);
    return true;
}
bool FrameReader::Text(std::string& v) {
    uint32_t n = 0;
    const uint8_t* p = nullptr;
    // Take checks the claimed length against the remaining bytes before anything is allocated for
    // it.
    if (!U32(n) || !Take(n, p)) return false;
    v.assign(reinterpret_cast<const char*>(p), n);
    return true;
}
bool FrameReader::Bytes(std::vector<uint8_t>& v) {
    uint32_t n = 0;
    const uint8_t* p = nullptr;
    if (!U32(n) || !Take(n, p)) return false;
    v.assign(p, p + n);
    return true;
}

std::vector<uint8_t> EncodePathList(const std::vector<std::string>& paths) {
    FrameWriter out;
    out.U32(static_cast<uint32_t>(paths.size()));
    for (const auto& p : paths) out.Text(p);
    return out.Take();
}

bool DecodePathList(std::span<const uint8_t> body, std::vector<std::string>& paths) {
    paths.clear();
    FrameReader in(body);
    uint32_t count = 0;
    if (!in.U32(count)) return false;
    // Each path takes at least its length field: a count the body cannot hold is a lie.
    if (count > body.size() / 4) return false;
    // When an entry fails to decode, paths keeps the ones read before it, so callers must use the
    // result only on true.
    for (uint32_t i = 0; i < count; ++i) {
        std::string path;
        if (!in.Text(path)) return false;
        paths.push_back(std::move(path));
    }
    return in.AtEnd();
}

std::vector<uint8_t> EncodeOpenRequest(const OpenRequest& r) {
    return FrameWriter().Text(r.path).U8(r.read).U8(r.write).U8(r.exclusive).Take();
}

bool DecodeOpenRequest(std::span<const uint8_t> body, OpenRequest& r) {
    FrameReader in(body);
    // The && chain stops at the first failed field, leaving r partly filled.
    return in.Text(r.path) && in.U8(r.read) && in.U8(r.write) && in.U8(r.exclusive) && in.AtEnd();
}

std::vector<uint8_t> EncodeOpenAnswer(const OpenAnswer& a) {
    return FrameWriter().U16(a.vendorId).U16(a.productId).U16(a.version).U32(a.collection).Bytes(a.descriptor).Take();
}

bool DecodeOpenAnswer(std::span<const uint8_t> body, OpenAnswer& a) {
    FrameReader in(body);
    return in.U16(a.vendorId) && in.U16(a.productId) && in.U16(a.version) && in.U32(a.collection) &&
           in.Bytes(a.descriptor) && in.AtEnd();
}

std::vector<uint8_t> EncodeWriteRequest(const WriteRequest& r) { return FrameWriter().U8(r.kind).Bytes(r.report).Take(); }

bool DecodeWriteRequest(std::span<const uint8_t> body, WriteRequest& r) {
    FrameReader in(body);
    return in.U8(r.kind) && in.Bytes(r.report) && in.AtEnd();
}

std::vector<uint8_t> EncodeBytes(std::span<const uint8_t> bytes) { return FrameWriter().Bytes(bytes).Take(); }

bool DecodeBytes(std::span<const uint8_t> body, std::vector<uint8_t>& bytes) {
    FrameReader in(body);
    return in.Bytes(bytes) && in.AtEnd();
}

std::vector<uint8_t> EncodeText(std::string_view text) { return FrameWriter().Text(text).Take(); }

bool DecodeText(std::span<const uint8_t> body, std::string& text) {
    FrameReader in(body);
    return in.Text(text) && in.AtEnd();
}

std::vector<uint8_t> EncodeFrame(const Frame& frame) {
    std::vector<uint8_t> out;
    out.reserve(kHeaderSize + frame.body.size());
    PutU32(out, static_cast<uint32_t>(frame.body.size()));
    out.push_back(frame.type);
    out.push_back(frame.status);
    // These two zero bytes keep the sequence number at offset 8, where DecodeHeader reads it.
    out.push_back(0);
    out.push_back(0);
    PutU32(out, frame.sequence);
    out.insert(out.end(), frame.body.begin(), frame.body.end());
    return out;
}

// The outputs are filled even when the length is over the cap and the result is false.
// ReceiveFrame relies on this check before sizing its buffer.
bool DecodeHeader(std::span<const uint8_t, kHeaderSize> header, Frame& frame, uint32_t& bodyLength) {
    bodyLength = GetU32(header.data());
    frame.type = header[4];
    frame.status = header[5];
    frame.sequence = GetU32(header.data() + 8);
    return bodyLength <= kMaxFrameBody;
}

bool FillUnixAddress(const std::string& path, sockaddr_un& addr, std::string& error) {
    addr = {};
    addr.sun_family = AF_UNIX;
    // Using >= reserves one byte for the terminating zero copied below; with a 108-byte sun_path,
    // 107 characters is the longest path accepted.
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        error = "socket path empty or too long: " + path;
        return false;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// On success the caller owns the returned descriptor and must close it.
int ConnectUnix(const std::string& path, std::string& error, bool* absent) {
    if (absent) *absent = false;
    sockaddr_un addr;
    if (!FillUnixAddress(path, addr, error)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        // Separates "nobody is listening" (no socket file, or a file without a listener) from
        // other connect failures. errno is used before close, which may overwrite it.
        if (absent) *absent = errno == ENOENT || errno == ECONNREFUSED;
        error = "connect to " + path + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SendFrame(int fd, const Frame& frame) {
    // Refused before any byte is sent, so the stream stays aligned. A failure in WriteAll may
    // instead leave half a frame sent.
    if (frame.body.size() > kMaxFrameBody) return false;
    const std::vector<uint8_t> bytes = EncodeFrame(frame);
    return WriteAll(fd, bytes.data(), bytes.size());
}

bool ReceiveFrame(int fd, Frame& frame) {
    uint8_t header[kHeaderSize];
    if (!ReadAll(fd, header, sizeof header)) return false;
    uint32_t length = 0;
    if (!DecodeHeader(std::span<const uint8_t, kHeaderSize>(header), frame, length)) return false;
    frame.body.resize(length);
    return length == 0 || ReadAll(fd, frame.body.data(), length);
}

}  // namespace tolv::hid::wire
