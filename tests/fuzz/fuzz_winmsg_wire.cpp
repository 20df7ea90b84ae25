// Frames from other programs: decode, encode again, and the second decode must agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/winmsg/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string why;
    tolv::wire::FrameLength(bytes, &why);
    const auto frame = tolv::wire::Decode(bytes, &why);
    if (!frame) return 0;
    const std::string again = tolv::wire::Encode(*frame);
    const auto back = tolv::wire::Decode(again, &why);
    if (!back || !(*back == *frame)) std::abort();
    return 0;
}
