// Arbitrary bytes as a gun's shoot file: read it as the editor and the mouse's writer do, check
// it as an import is checked, pack the events of four such guns as the device takes them and
// parse that image back, and save a bullet into it. Nothing may crash or throw; a file that
// passes the check holds at most 180 events, its image reads back as its events, and saving a
// bullet keeps a gun file a gun file.
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/json_file_store.h"
#include "devices/mouse/packed_event_image.h"
#include "panels/shoot_files.h"
#include "platform/base/text.h"
#include "tests/fuzz/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::wstring file = tolv::Utf8ToWide(FuzzScratch("fuzz_shoot_files") + "/ShootData_0.Shoot");
    if (std::FILE* f = std::fopen(tolv::WideToUtf8(file).c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    JsonFileStore store;
    Json::Value doc = store.ReadJsonFile(file);
    for (int b = 0; b < SHOOT_BULLET_COUNT; ++b) (void)ReadShootBullet(doc, b);

    std::string problem;
    const auto events = ReadShootEvents(doc, &problem);
    if (events.has_value() == !problem.empty()) __builtin_trap();
    if (!events) return 0;
    if (events->size() > SHOOT_GUN_EVENT_LIMIT) __builtin_trap();
    const std::vector<std::vector<MacroEvent>> guns(SHOOT_GUN_COUNT, *events);
    const std::vector<uint8_t> image = BuildPackedImage(guns);
    const size_t counts[SHOOT_GUN_COUNT] = {events->size(), events->size(), events->size(), events->size()};
    if (image.size() != PackedImageLength(counts)) __builtin_trap();
    const auto back = ParsePackedImage(image);
    if (!back || back->size() != guns.size()) __builtin_trap();
    for (size_t i = 0; i < events->size(); ++i) {
        const MacroEvent& a = (*events)[i];
        const MacroEvent& b = (*back)[SHOOT_GUN_COUNT - 1][i];
        if (a.delay != b.delay || a.kind != b.kind || a.code != b.code) __builtin_trap();
    }
    // A parser of device memory sees the image with any tail.
    (void)ParsePackedImage(std::span<const uint8_t>(data, size));

    if (doc.isNull()) return 0;
    WriteShootBullet(doc, SHOOT_BULLET_COUNT - 1, {1, true, 2, false, 3});
    if (ShootDocumentProblem(doc)) __builtin_trap();
    return 0;
}
