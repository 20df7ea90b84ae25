// Arbitrary bytes as a JSON file: read it, run the record readers over every part of the
// document, then write it back and read that again. Nothing may crash or throw.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/device_records.h"
#include "core/json_file_store.h"
#include "core/json_value.h"
#include "fuzz_scratch.h"
#include "platform/base/text.h"

namespace {

std::wstring ScratchPath(const char* name) { return tolv::Utf8ToWide(FuzzScratch("fuzz_json_store") + "/" + name); }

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
    // The size found before a write never passes the size of the text it stands for.
    if (value.isObject() || value.isArray()) {
        if (LeastJsonFileSize(value) > FormatJsonFileText(value).size()) __builtin_trap();
    }
    // What the store writes reads back equal (texts that were not UTF-8 were read as the
    // writer stores them), or the write fails and the old file stays.
    const Json::Value before = store.ReadJsonFile(output);
    const bool written = store.WriteJsonFileChecked(output, value);
    const Json::Value back = store.ReadJsonFile(output);
    if (!SameJsonValue(back, written ? value : before)) __builtin_trap();
    return 0;
}
