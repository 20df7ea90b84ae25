// Arbitrary bytes as a macro folder's files: read them as "macro.config" and as an event
// file, show every event's key text, build each macro's file path, and write the events back
// and read them again. Nothing may crash or throw, and no path may leave the folder.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/diagnostics.h"
#include "core/json_file_store.h"
#include "core/json_value.h"
#include "macro/macro_files.h"
#include "platform/base/atomic_file.h"
#include "platform/base/text.h"
#include "fuzz_scratch.h"

namespace {

const std::string& ScratchDir() { return FuzzScratch("fuzz_macro_files"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::wstring folder = tolv::Utf8ToWide(ScratchDir() + "/");
    static const std::wstring input = folder + L"macro.config";
    static const std::wstring output = folder + L"2024_01_01_00_00_00_000.mac";
    if (std::FILE* f = std::fopen(tolv::WideToUtf8(input).c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    JsonFileStore store;
    const Json::Value doc = store.ReadJsonFile(input);
    for (const MacroInfoEntry& entry : ReadMacroInfo(doc)) {
        const std::wstring path = MacroEventFilePath(folder, entry.guid);
        if (!path.empty() && (path.find(L'/', folder.size()) != std::wstring::npos ||
                              path.find(L"..") != std::wstring::npos || path.find(L'\\') != std::wstring::npos)) {
            __builtin_trap();
        }
        (void)MakeMacroInfoElement(entry);
    }
    const std::vector<MacroFileEvent> events = ReadMacroEvents(doc);
    const Json::Value& list = JsonMember(doc, "Events");
    for (Json::ArrayIndex i = 0; i < list.size() && list.isArray(); ++i) (void)MacroEventKeyText(list[i]);
    store.WriteJsonFile(output, MakeMacroEventFile(L"2024_01_01_00_00_00_000", L"m", events));
    const std::vector<MacroFileEvent> again = ReadMacroEvents(store.ReadJsonFile(output));
    if (again.size() != events.size()) __builtin_trap();
    for (size_t i = 0; i < events.size(); ++i) {
        const MacroFileEvent& a = events[i];
        const MacroFileEvent& b = again[i];
        if (a.pressed != b.pressed || a.button != b.button || a.type != b.type || a.delay != b.delay) __builtin_trap();
    }
    return 0;
}
