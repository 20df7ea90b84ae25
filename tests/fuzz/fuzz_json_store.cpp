// Arbitrary bytes as a JSON file: read it, run the record readers over every part of the
// document, then write it back and read that again. Nothing may crash or throw.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/device_records.h"
#include "core/json_file_store.h"
#include "core/json_value.h"
#include "platform/base/text.h"

namespace {

std::wstring ScratchPath(const char* name) {
    static const std::string dir = [] {
        char templ[] = "/tmp/fuzz_json_store.XXXXXX";
        const char* made = mkdtemp(templ);
        return std::string(made ? made : "/tmp");
    }();
    return tolv::Utf8ToWide(dir + "/" + name);
}

void Walk(const Json::Value& v, int depth) {
    MacroEvent event{};
    ParseMacroAction(v, event);
    LightListEntry entries[4];
    ParseLedRecords(v, entries);
    (void)JsonInt(v, "SelectItem");
    (void)JsonBool(v, "MultiColor");
    (void)JsonString(v, "Guid");
    (void)JsonNumber<uint16_t>(v);
    (void)JsonScalarText(v);
    if (depth > 64 || !(v.isArray() || v.isObject())) return;
    for (const auto& child : v) Walk(child, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::wstring input = ScratchPath("input.json");
    static const std::wstring output = ScratchPath("output.json");
    if (std::FILE* f = std::fopen(tolv::WideToUtf8(input).c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    JsonFileStore store;
    const Json::Value value = store.ReadJsonFile(input);
    Walk(value, 0);
    store.WriteJsonFile(output, value);
    const Json::Value again = store.ReadJsonFile(output);
    // A written document reads back equal; texts that were not valid UTF-8 are written
    // with replacement characters, so only valid input must survive unchanged.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const bool validUtf8 = tolv::WideToUtf8(tolv::Utf8ToWide(bytes)) == bytes;
    if (validUtf8 && !value.isNull() && !(again == value)) __builtin_trap();
    return 0;
}
