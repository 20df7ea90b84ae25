// Arbitrary bytes as a profile file of every device kind: load it (falling back to a
// default), run every read, feed indexes read from it back into the writes, save.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/profile_kinds.h"
#include "platform/base/text.h"

namespace {

const std::string& ScratchDir() {
    static const std::string dir = [] {
        // Memory-backed when possible: every input is written and saved several times.
        char templ[] = "/dev/shm/fuzz_profile.XXXXXX";
        if (const char* made = mkdtemp(templ)) return std::string(made);
        char fallback[] = "/tmp/fuzz_profile.XXXXXX";
        if (const char* made = mkdtemp(fallback)) return std::string(made);
        return std::string("/tmp");
    }();
    // The scratch folder goes when the fuzzer exits.
    static const struct Cleanup {
        ~Cleanup() {
            std::error_code ec;
            if (dir != "/tmp") std::filesystem::remove_all(dir, ec);
        }
    } cleanup;
    return dir;
}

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

template <typename Doc>
void Prepare(Doc& doc, const uint8_t* data, size_t size) {
    WriteInput(Scratch("user.Json"), data, size);
    WriteInput(Scratch("default.Json"), data, size);
    WriteInput(Scratch("light.config"), data, size);
    doc.SetDefaultProfilePath(Scratch("default.Json"));
    doc.SetProfilePath(Scratch("user.Json"));
    doc.LoadDeviceProfile(Scratch("user.Json"));
    doc.LoadOtherProfile(Scratch("user.Json"));
    const LightInfo light = doc.ReadLightInfo();
    doc.ReadAudioLightInfo();
    doc.ReadLightList();
    doc.LoadLightConfig(Scratch("light.config"));
    doc.ReadCustomLightSteps();
    auto keys = doc.ReadKeyList();
    doc.ReadRemoteKeyList();
    doc.WriteKeyList(keys);
    doc.WriteOtherKeyList(doc.ReadOtherKeyList());
    const auto words = light.ToWords();
    doc.WriteLightInfo(words[0], words[1], words[2], words[3]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        CMouseProfiledata mouse;
        Prepare(mouse, data, size);
        mouse.WriteDpiStages(mouse.ReadDpiStages());
        mouse.SetActiveDpiStage(mouse.GetActiveDpiStage());
        mouse.WriteSystemStages(mouse.ReadSystemStages());
        mouse.SaveDeviceProfile();
    }
    {
        CKeyboardProfiledata keyboard;
        Prepare(keyboard, data, size);
        const int group = keyboard.ReadCustomLightGroup();
        keyboard.WriteKeyColors(keyboard.ReadKeyColors(group, 170), group);
        keyboard.WriteSystemStages(keyboard.ReadSystemStages());
        keyboard.SaveDeviceProfile();
    }
    {
        CHs6533Profiledata headset;
        Prepare(headset, data, size);
        const HeadsetSystemSetStages stages = headset.ReadSystemSetStages();
        headset.WriteEqValues(stages.EqType, headset.ReadEqValues(stages.EqType));
        headset.WriteCustomEqValues(stages.CustomEqSeletIndex, headset.ReadCustomEqValues(stages.CustomEqSeletIndex));
        headset.WriteCustomEqNames(headset.ReadCustomEqNames());
        headset.WriteSystemSetStages(stages);
        headset.SaveOtherProfile(Scratch("other.Json"));
        headset.SaveDeviceProfile();
    }
    RemoveDamagedCopies();
    return 0;
}
