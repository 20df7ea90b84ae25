#pragma once
// The frames that carry messages between the programs over their Unix sockets. One request
// per connection; the answer comes back on it. All integers little-endian; texts UTF-8 with
// a 32-bit length. Nothing in a frame is ever taken as an address.
//
//   header: "TLVM", version (1 byte), kind (1 byte), 2 zero bytes, body length (4 bytes)
//   Post/Send: target, sender (4 each), sender peer (text), message (4; 0 = by name),
//              name (text), wParam (8), lParam (8), dwData (8), data (bytes)
//   Find:      has class (1), class (text), has title (1), title (text)
//   Ack:       delivered (1)           Result: delivered (1), result (8)
//   Found:     count (4), then per window: handle (4), class (text), title (text)
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolv::wire {

enum class Kind : uint8_t { Post = 1, Send = 2, Find = 3, Ack = 4, Result = 5, Found = 6 };

inline constexpr size_t kHeaderSize = 12;
inline constexpr uint8_t kVersion = 1;
inline constexpr size_t kMaxText = 4096;
inline constexpr size_t kMaxData = 1 << 20;  // a WM_COPYDATA payload
inline constexpr size_t kMaxFound = 256;
inline constexpr size_t kMaxBody = kMaxData + 64 * 1024;

struct FoundWindow {
    uint32_t hwnd = 0;
    std::string className;
    std::string title;
    bool operator==(const FoundWindow&) const = default;
};

struct Frame {
    Kind kind = Kind::Ack;
    // Post, Send
    uint32_t target = 0;
    uint32_t sender = 0;
    std::string senderPeer;
    uint32_t message = 0;  // WM_COPYDATA, or 0 for a registered message named by `name`
    std::string name;
    uint64_t wParam = 0;
    int64_t lParam = 0;
    uint64_t dwData = 0;
    std::string data;
    // Ack, Result
    bool delivered = false;
    int64_t result = 0;
    // Find
    bool hasClass = false;
    std::string className;
    bool hasTitle = false;
    std::string title;
    // Found
    std::vector<FoundWindow> found;
    bool operator==(const Frame&) const = default;
};

std::string Encode(const Frame& frame);
// The length of the whole frame that begins with this header (kHeaderSize bytes), or 0
// with the reason when it is not a header of ours or announces too much.
size_t FrameLength(std::string_view header, std::string* error);
// One whole frame; none with the reason for anything malformed.
std::optional<Frame> Decode(std::string_view bytes, std::string* error);

}  // namespace tolv::wire
