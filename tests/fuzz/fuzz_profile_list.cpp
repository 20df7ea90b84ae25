// Arbitrary bytes as a model's profile list file "ProfileList.ini" (and as the profile file
// of its selected entry): both panels load it with no controls, select, count, name, reset,
// export, append and remove. Afterwards the list must parse, every file the list names must
// lie inside the folder, and no profile file may be left that the list does not name.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "core/json_value.h"
#include "panels/config_control.h"
#include "panels/device_profile.h"
#include "panels/profile_list_file.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "fuzz_scratch.h"

namespace fs = std::filesystem;

namespace {

const std::string& ScratchDir() { return FuzzScratch("fuzz_profile_list"); }

void WriteInput(const fs::path& path, const uint8_t* data, size_t size) {
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "profile list invariant broken: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path models = fs::path(ScratchDir()) / "Mouse";
    std::error_code ec;
    fs::remove_all(models, ec);
    fs::create_directories(models, ec);
    const std::wstring folder = tolv::Utf8ToWide(models.string()) + L"/";
    const std::wstring defaultProfile = tolv::Utf8ToWide((fs::path(ScratchDir()) / "default.Json").string());
    WriteInput(models / "ProfileList.ini", data, size);
    WriteInput(fs::path(ScratchDir()) / "default.Json", data, size);

    ProfileListFiles files;
    files.SetFolders(folder, defaultProfile);
    // The input as the selected profile's file too, when its identifier names one.
    const Json::Value asRead = files.ReadList();
    const std::wstring selectedPath = files.ProfilePath(ProfileIdAt(asRead, ProfileSelectOf(asRead)));
    if (!selectedPath.empty()) WriteInput(tolv::ToFsPath(selectedPath), data, size);

    {
        CDeviceProfileUI header;
        header.SetDeviceKind(2);
        header.SetProfileFolders(folder, defaultProfile);
        header.LoadProfileCombo();
        header.SelectProfile(JsonInt(asRead, "profileselect"));
        for (int i = 0, n = header.GetProfileCount(); i < n && i < 64; ++i) {
            const std::wstring path = header.GetProfileFilePath(i);
            Check(path.empty() || path.rfind(folder, 0) == 0, "a profile path outside the folder");
        }
        header.CopySelectedProfile();
    }
    {
        CConfigControlUI list;
        list.SetProfileFolders(folder, defaultProfile);
        list.LoadProfileList();
        list.ResetSelectedProfile();
        list.SetMenuProfileIndex(ProfileSelectOf(asRead));
        list.ExportProfile(tolv::Utf8ToWide((fs::path(ScratchDir()) / "export.json").string()));
    }
    files.Append(L"Fuzz", files.ReadDefaultProfile());
    files.Remove(ProfileSelectOf(asRead), 0);

    Json::Value loaded;
    files.LoadOrCreate(loaded);
    Check(loaded.isObject() && ProfileCount(loaded) > 0, "the list is not whole after a load");
    std::set<std::string> named;
    for (int i = 0; i < ProfileCount(loaded); ++i) named.insert(tolv::WideToUtf8(ProfileIdAt(loaded, i)) + ".Json");
    for (const auto& e : fs::directory_iterator(models, ec)) {
        const std::string name = e.path().filename().string();
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".Json") == 0 &&
            IsTimeStampName(tolv::Utf8ToWide(name.substr(0, name.size() - 5)))) {
            Check(named.count(name) == 1, "a profile file the list does not name");
        }
    }
    return 0;
}
