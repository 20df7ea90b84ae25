// The registry file and autostart entries, both of which any program of the user can write:
// parse, write back, parse again to the same content; entries must read without harm.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/registry/autostart_entry.h"
#include "platform/registry/registry_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    tolv::registry::ReadDesktopEntryCommand(bytes);
    tolv::registry::SplitExec(bytes);
    std::string why;
    const auto doc = tolv::registry::Parse(bytes, &why);
    if (!doc) return 0;
    const auto back = tolv::registry::Parse(tolv::registry::Serialize(*doc), &why);
    if (!back || !(*back == *doc)) std::abort();
    return 0;
}
