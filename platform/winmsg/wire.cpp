/*
 * Turns a Frame into bytes for the link between programs and back again. Encode puts a header of
 * magic, version, kind, two zero bytes and body length before a body whose fields depend on the
 * kind. FrameLength checks the header alone, and Decode runs it first, then reads the body through
 * a Reader that stops at the first failure. Encode and Decode must list the same fields in the
 * same order, since the body carries no field tags.
 */
#include "platform/winmsg/wire.h"

#include <cstring>

#include "platform/winmsg/messages.h"

namespace tolv::wire {
namespace {

constexpr char kMagic[4] = {'T', 'L', 'V', 'M'};

class Writer {
public:
    void U8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void U32(uint32_t v) {
        // Lowest byte first, whatever the machine's own order: 0x0102 goes out as 02 01 00 00.
        for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
    }
    void U64(uint64_t v) {
        for (int i = 0; i < 8; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
    }
    void Text(std::string_view s) {
        // The length goes first, so the text may hold any bytes, zeros included: "abc" becomes 03
        // 00 00 00 and then the three letters. Size limits are applied on the reading side.
        U32(static_cast<uint32_t>(s.size()));
        out_.append(s);
    }
    std::string& Out() { return out_; }

private:
    std::string out_;
};

// Reads fields in sequence from a view, so the bytes must outlive the Reader. Each read returns
// false on failure, which lets callers chain reads with &&.
class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}
    bool U8(uint8_t& v) {
        if (pos_ + 1 > in_.size()) return Fail("frame ends early");
        v = static_cast<uint8_t>(in_[pos_++]);
        return true;
    }
    bool Bool(bool& v) {
        uint8_t b = 0;
        if (!U8(b)) return false;
        if (b > 1) return Fail("flag is neither 0 nor 1");
        v = b == 1;
        return true;
    }
    bool U32(uint32_t& v) {
        if (pos_ + 4 > in_.size()) return Fail("frame ends early");
        v = 0;
        // The inner cast to uint8_t comes first because char may be signed; a byte of 0xFF would
        // otherwise widen to all ones and spoil the higher bytes.
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(in_[pos_++])) << (8 * i);
        return true;
    }
    bool U64(uint64_t& v) {
        if (pos_ + 8 > in_.size()) return Fail("frame ends early");
        v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(in_[pos_++])) << (8 * i);
        return true;
    }
    bool Text(std::string& s, size_t max) {
        uint32_t n = 0;
        if (!U32(n)) return false;
        // The claimed length is held against the caller's limit and then against the bytes present
        // before anything is copied.
        if (n > max) return Fail("text or data longer than allowed");
        if (pos_ + n > in_.size()) return Fail("frame ends early");
        s.assign(in_.substr(pos_, n));
        pos_ += n;
        return true;
    }
    bool AtEnd() { return pos_ == in_.size() || Fail("bytes after the end of the frame"); }
    bool Fail(const char* why) {
        // Only the first reason is kept, as later failures may merely follow from it.
        if (error_.empty()) error_ = why;
        return false;
    }
    const std::string& Error() const { return error_; }

private:
    std::string_view in_;
    size_t pos_ = 0;
    std::string error_;
};

bool IsRequest(Kind k) { return k == Kind::Post || k == Kind::Send; }

}  // namespace

std::string Encode(const Frame& f) {
    // The body is built before the header because the header states its size.
    Writer body;
    switch (f.kind) {
        case Kind::Post:
        case Kind::Send:
            body.U32(f.target);
            body.U32(f.sender);
            body.Text(f.senderPeer);
            body.U32(f.message);
            body.Text(f.name);
            body.U64(f.wParam);
            // The signed value travels as its two's complement bits, so -1 is eight bytes of FF
            // and Decode's cast back restores it.
            body.U64(static_cast<uint64_t>(f.lParam));
            body.U64(f.dwData);
            body.Text(f.data);
            break;
        case Kind::Find:
            body.U8(f.hasClass);
            body.Text(f.className);
            body.U8(f.hasTitle);
            body.Text(f.title);
            break;
        case Kind::Ack: body.U8(f.delivered); break;
        case Kind::Result:
            body.U8(f.delivered);
            body.U64(static_cast<uint64_t>(f.result));
            break;
        case Kind::Found:
            body.U32(static_cast<uint32_t>(f.found.size()));
            for (const auto& w : f.found) {
                body.U32(w.hwnd);
                body.Text(w.className);
                body.Text(w.title);
            }
            break;
    }
    Writer out;
    out.Out().append(kMagic, sizeof kMagic);
    out.U8(kVersion);
    out.U8(static_cast<uint8_t>(f.kind));
    out.U8(0);
    out.U8(0);
    out.U32(static_cast<uint32_t>(body.Out().size()));
    out.Out() += body.Out();
    // Out() returns a reference, so without the move the whole frame would be copied.
    return std::move(out.Out());
}

// Needs only the header bytes, so the full size can be known before the body is there. The result
// counts header and body together; 0 means refusal and cannot be a real length. The error pointer
// may be null.
size_t FrameLength(std::string_view header, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return size_t{0};
    };
    if (header.size() < kHeaderSize) return fail("header ends early");
    if (std::memcmp(header.data(), kMagic, sizeof kMagic) != 0) return fail("not a message frame");
    if (static_cast<uint8_t>(header[4]) != kVersion) return fail("unknown frame version");
    const uint8_t kind = static_cast<uint8_t>(header[5]);
    if (kind < static_cast<uint8_t>(Kind::Post) || kind > static_cast<uint8_t>(Kind::Found)) {
        return fail("unknown frame kind");
    }
    if (header[6] != 0 || header[7] != 0) return fail("reserved header bytes are not zero");
    uint32_t length = 0;
    // Length bytes 05 01 00 00 give 5 + 256 = 261. The limit is checked before the header size is
    // added, so the sum stays bounded.
    for (int i = 0; i < 4; ++i) length |= static_cast<uint32_t>(static_cast<uint8_t>(header[8 + i])) << (8 * i);
    if (length > kMaxBody) return fail("frame body longer than allowed");
    return kHeaderSize + length;
}

std::optional<Frame> Decode(std::string_view bytes, std::string* error) {
    std::string why;
    const size_t length = FrameLength(bytes, &why);
    // The match must be exact: a frame cut short and one with extra bytes behind it are both
    // refused.
    if (length == 0 || length != bytes.size()) {
        if (error) *error = length == 0 ? why : "frame length does not match its header";
        return std::nullopt;
    }
    Frame f;
    // The cast yields a known kind because FrameLength has already refused values outside Post to
    // Found.
    f.kind = static_cast<Kind>(static_cast<uint8_t>(bytes[5]));
    Reader r(bytes.substr(kHeaderSize));
    bool ok = true;
    switch (f.kind) {
        case Kind::Post:
        case Kind::Send: {
            uint64_t lParam = 0;
            ok = r.U32(f.target) && r.U32(f.sender) && r.Text(f.senderPeer, kMaxText) &&
                 r.U32(f.message) && r.Text(f.name, kMaxText) && r.U64(f.wParam) && r.U64(lParam) &&
                 r.U64(f.dwData) && r.Text(f.data, kMaxData);
            f.lParam = static_cast<int64_t>(lParam);
            break;
        }
        case Kind::Find:
            ok = r.Bool(f.hasClass) && r.Text(f.className, kMaxText) && r.Bool(f.hasTitle) &&
                 r.Text(f.title, kMaxText);
            break;
        case Kind::Ack: ok = r.Bool(f.delivered); break;
        case Kind::Result: {
            uint64_t result = 0;
            ok = r.Bool(f.delivered) && r.U64(result);
            f.result = static_cast<int64_t>(result);
            break;
        }
        case Kind::Found: {
            uint32_t count = 0;
            // Checking the count before the loop bounds how many entries a reply can make this
            // build.
            ok = r.U32(count) && (count <= kMaxFound || r.Fail("too many windows in a reply"));
            for (uint32_t i = 0; ok && i < count; ++i) {
                FoundWindow w;
                ok = r.U32(w.hwnd) && r.Text(w.className, kMaxText) && r.Text(w.title, kMaxText);
                // An entry whose read failed is pushed too, but ok then ends the loop and the
                // whole frame is dropped below.
                f.found.push_back(std::move(w));
            }
            break;
        }
    }
    ok = ok && r.AtEnd();
    if (ok && IsRequest(f.kind)) {
        // A message travels by name, or is WM_COPYDATA (sent only), and nothing else.
        const bool byName = f.message == 0 && !f.name.empty();
        // Registered ids depend on each process's order of registration, so such a message carries
        // 0 and its name; WM_COPYDATA carries its number and an empty name. A frame with both a
        // number and a name fits neither form.
        const bool copyData = f.message == WM_COPYDATA && f.name.empty() && f.kind == Kind::Send;
        if (!byName && !copyData) ok = r.Fail("message is neither registered by name nor WM_COPYDATA");
        if (ok && !copyData && (!f.data.empty() || f.dwData != 0)) ok = r.Fail("data on a message that carries none");
    }
    if (!ok) {
        if (error) *error = r.Error();
        return std::nullopt;
    }
    return f;
}

}  // namespace tolv::wire
