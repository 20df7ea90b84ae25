// Arbitrary bytes as a profile file (and light configuration) of one device kind, chosen by
// the input's length: load it (falling back to, and repaired from, a default of every
// section), run every read, feed indexes read from it back into the writes, save.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/profile_kinds.h"
#include "fuzz_scratch.h"
#include "platform/base/text.h"

namespace {

const std::string& ScratchDir() { return FuzzScratch("fuzz_profile"); }

// Damaged files are kept aside before they are rebuilt; drop those copies between inputs.
void RemoveDamagedCopies() {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(ScratchDir(), ec)) {
        if (e.path().filename().string().find(".damaged-") != std::string::npos) std::filesystem::remove(e.path(), ec);
    }
}

std::wstring Scratch(const char* name) { return tolv::Utf8ToWide(ScratchDir() + "/" + name); }

void WriteInput(const std::wstring& path, const uint8_t* data, size_t size) {
    if (std::FILE* f = std::fopen(tolv::WideToUtf8(path).c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

// A default profile with a section of every kind, so that loads repair from it.
constexpr char kDefault[] = R"({"Device":[{
  "LightInfo":{"SelectItem":1,"Light":4,"Speed":2,"Fx":0,"MultiColor":1,"Red":0,"Green":128,"Blue":255},
  "AudioLightInfo":{"AudioMode":0,"FgColorR":255,"7ColorFlags":1},
  "LightList":[null,{"LEDREGMode":2}],
  "KeyList":[{"Assignment":65536,"DefaultAssignment":65536},{"Assignment":65537}],
  "DPIStages":{"StageActive":1,"StageDPIs":[{"StageActive":1,"StageDPIX":800,"StageDPIY":800}]},
  "SystemStages":{"DoubleClickTime":500,"Repeat":1,"MouseSpeed":10},
  "ReportStages":{"StageActive":3},
  "CustomLightMode":{"CustomLightModeGroupIndex":0,"LightColorInfo":[[{"Red":1,"Green":2,"Blue":3,"Alpha":4}]]},
  "SystemSetStages":{"EqType":2,"CustomEqSeletIndex":0},
  "EQHzValueInfo":[null,[{"value":1}]],
  "CustomEQNameInfo":[{"Name":"A"}],
  "CustomEQHzValueInfo":[[{"value":2}]]}]})";

template <typename Doc>
void Prepare(Doc& doc) {
    static const bool written = [] {
        WriteInput(Scratch("default.Json"), reinterpret_cast<const uint8_t*>(kDefault), sizeof kDefault - 1);
        return true;
    }();
    (void)written;
    doc.SetDefaultProfilePath(Scratch("default.Json"));
    doc.SetProfilePath(Scratch("user.Json"));
    doc.LoadDeviceProfile(Scratch("user.Json"));
    const LightInfo light = doc.ReadLightInfo();
    doc.ReadAudioLightInfo();
    doc.ReadLightList();
    doc.LoadLightConfig(Scratch("user.Json"));
    doc.ReadCustomLightSteps();
    auto keys = doc.ReadKeyList();
    doc.ReadRemoteKeyList();
    doc.WriteKeyList(keys);
    const auto words = light.ToWords();
    doc.WriteLightInfo(words[0], words[1], words[2], words[3]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteInput(Scratch("user.Json"), data, size);
    if (size % 3 == 0) {
        CMouseProfiledata mouse;
        Prepare(mouse);
        mouse.WriteDpiStages(mouse.ReadDpiStages());
        mouse.SetActiveDpiStage(mouse.GetActiveDpiStage());
        mouse.WriteSystemStages(mouse.ReadSystemStages());
        mouse.SaveDeviceProfile();
    }
    if (size % 3 == 1) {
        CKeyboardProfiledata keyboard;
        Prepare(keyboard);
        const int group = keyboard.ReadCustomLightGroup();
        // The count is the page's (104 or 170 keys); any count takes the same paths.
        const int count = 1 + static_cast<int>(size % 37);
        keyboard.WriteKeyColors(keyboard.ReadKeyColors(group, count), group);
        keyboard.WriteSystemStages(keyboard.ReadSystemStages());
        keyboard.SaveDeviceProfile();
    }
    if (size % 3 == 2) {
        CHs6533Profiledata headset;
        Prepare(headset);
        const HeadsetSystemSetStages stages = headset.ReadSystemSetStages();
        headset.WriteEqValues(stages.EqType, headset.ReadEqValues(stages.EqType));
        headset.WriteCustomEqValues(stages.CustomEqSeletIndex, headset.ReadCustomEqValues(stages.CustomEqSeletIndex));
        headset.WriteCustomEqNames(headset.ReadCustomEqNames());
        headset.WriteSystemSetStages(stages);
        // The other document (the main window's key lists of other profiles) takes the
        // same load; it is exercised with the headset only, to keep each input quick.
        headset.LoadOtherProfile(Scratch("user.Json"));
        headset.WriteOtherKeyList(headset.ReadOtherKeyList());
        headset.SaveOtherProfile(Scratch("other.Json"));
        headset.SaveDeviceProfile();
    }
    RemoveDamagedCopies();
    return 0;
}
