// Arbitrary bytes as an event file shown in the action list and saved again: the rows an
// event file gives, the "Events" their save builds, written and read back. Nothing may crash
// or throw, a save may leave no hole in "Events", and the saved file must show the same rows
// (a second save changes nothing).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/json_file_store.h"
#include "core/json_value.h"
#include "macro/macro_action_list.h"
#include "platform/base/text.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace {

std::vector<MacroActionRowState> Shown(const std::vector<MacroActionRowContent>& rows) {
    std::vector<MacroActionRowState> states;
    for (const MacroActionRowContent& r : rows) states.push_back({FormatShownDelay(r.delay), r.userData});
    return states;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::wstring folder = tolv::Utf8ToWide(FuzzScratch("fuzz_macro_action_list") + "/");
    static const std::wstring input = folder + L"input.mac";
    static const std::wstring output = folder + L"2024_01_01_00_00_00_000.mac";
    if (std::FILE* f = std::fopen(tolv::WideToUtf8(input).c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    JsonFileStore store;
    const std::vector<MacroActionRowContent> rows = ReadActionRows(store.ReadJsonFile(input));
    for (const MacroActionRowContent& r : rows) {
        if (r.delay < MACRO_SHOWN_DELAY_MIN || r.delay > MACRO_SHOWN_DELAY_MAX) __builtin_trap();
        if (ParseEventUserData(r.userData).isNull()) __builtin_trap();  // every row can be saved
    }
    std::vector<std::wstring> kept;
    const Json::Value events = BuildSavedEvents(Shown(rows), &kept);
    if (events.size() != rows.size() || kept.size() != rows.size()) __builtin_trap();
    for (const Json::Value& e : events) {
        if (!e.isObject() || !JsonMember(e, "Delay").isString()) __builtin_trap();
    }
    Json::Value file(Json::objectValue);
    file["Events"] = events;
    if (!store.WriteJsonFileChecked(output, file)) return 0;  // beyond what the store writes
    const std::vector<MacroActionRowContent> again = ReadActionRows(store.ReadJsonFile(output));
    if (again.size() != rows.size()) __builtin_trap();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (again[i].pressed != rows[i].pressed || again[i].keyText != rows[i].keyText ||
            again[i].distance != rows[i].distance || again[i].delay != rows[i].delay || again[i].userData != kept[i]) {
            __builtin_trap();
        }
    }
    return 0;
}
