// What reaches tolv-devsim and the programs on its socket: byte 0 picks a message body (or a
// stream of frames), the rest is its bytes. A body that reads is written back to the very same
// bytes; a stream is read frame by frame until it ends, and nothing may crash or allocate
// beyond the frame limit.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "platform/hid/sim_protocol.h"

namespace wire = tolv::hid::wire;

namespace {

void Same(const std::vector<uint8_t>& again, std::span<const uint8_t> body) {
    if (!std::equal(again.begin(), again.end(), body.begin(), body.end())) std::abort();
}

template <typename Message, typename Decode, typename Encode>
void RoundTrip(std::span<const uint8_t> body, Decode decode, Encode encode) {
    Message m{};
    if (decode(body, m)) Same(encode(m), body);
}

// The frames of a byte stream, as a peer would send them, read off a socket.
void Stream(std::span<const uint8_t> bytes) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
    // Small enough to sit in the socket's buffer without a reader.
    const size_t n = std::min<size_t>(bytes.size(), 64 * 1024);
    const ssize_t written = ::send(fds[0], bytes.data(), n, MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fds[0], SHUT_WR);
    if (written >= 0) {
        wire::Frame frame;
        while (wire::ReceiveFrame(fds[1], frame)) {
            if (frame.body.size() > wire::kMaxFrameBody) std::abort();
            wire::Frame copy = frame;
            const std::vector<uint8_t> encoded = wire::EncodeFrame(copy);
            if (encoded.size() != wire::kHeaderSize + frame.body.size()) std::abort();
        }
    }
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::span<const uint8_t> body(data + 1, size - 1);
    switch (data[0] % 7) {
        case 0:
            Stream(body);
            break;
        case 1:
            RoundTrip<std::vector<std::string>>(body, wire::DecodePathList, wire::EncodePathList);
            break;
        case 2:
            RoundTrip<wire::OpenRequest>(body, wire::DecodeOpenRequest, wire::EncodeOpenRequest);
            break;
        case 3:
            RoundTrip<wire::OpenAnswer>(body, wire::DecodeOpenAnswer, wire::EncodeOpenAnswer);
            break;
        case 4:
            RoundTrip<wire::WriteRequest>(body, wire::DecodeWriteRequest, wire::EncodeWriteRequest);
            break;
        case 5:
            RoundTrip<std::vector<uint8_t>>(
                body, wire::DecodeBytes, [](const std::vector<uint8_t>& b) { return wire::EncodeBytes(b); });
            break;
        default:
            RoundTrip<std::string>(body, wire::DecodeText, [](const std::string& t) { return wire::EncodeText(t); });
            break;
    }
    return 0;
}
