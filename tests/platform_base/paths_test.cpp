/*
 * Checks how wide path text is converted to and from file system paths, and where the data and
 * program folders are looked up. The folder tests change the process environment through scoped
 * objects, so each override lasts only as long as the test that made it.
 */
#include "platform/base/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/scoped_env.h"

namespace tolv {
namespace {

TEST(Paths, BothSeparatorsNameTheSameFile) {
    EXPECT_EQ(NormaliseSeparators(L"skin\\XML\\Menus\\a.xml"), L"skin/XML/Menus/a.xml");
    EXPECT_EQ(ToFsPath(L"C:\\a\\b/Macro 1.mac").filename().string(), "Macro 1.mac");
    EXPECT_EQ(FromFsPath(ToFsPath(L"dir\\Профиль.Json")), L"dir/Профиль.Json");
}

TEST(Paths, EnvironmentOverridesFolders) {
    // Only the names are looked at; nothing is made there.
    ScopedEnv data("TOLV_DATA_HOME", "/tmp/tolv-data-test");
    ScopedEnv program("TOLV_PROGRAM_DIR", "/tmp/tolv-program-test");
    EXPECT_EQ(LocalAppDataFolder()->string(), "/tmp/tolv-data-test");
    EXPECT_EQ(ProgramFolder().string(), "/tmp/tolv-program-test");
    // With the override cleared, the lookup falls through to XDG_DATA_HOME. The program folder has
    // no such second variable here, so only its being absolute is checked.
    data.Set(nullptr);
    program.Set(nullptr);
    ScopedEnv xdg("XDG_DATA_HOME", "/tmp/xdg");
    EXPECT_EQ(LocalAppDataFolder()->string(), "/tmp/xdg");
    EXPECT_TRUE(ProgramFolder().is_absolute());
}

// A program of the build tree finds its skin, default data and fonts beside itself.
TEST(Paths, TheBuildTreeHoldsTheProgramFolderBesideItsExecutables) {
    // An override left in the caller's environment would send the lookup away from the build tree.
    ScopedEnv noOverride("TOLV_PROGRAM_DIR", nullptr);
    const std::filesystem::path folder = ProgramFolder();
    for (const char* file : {"skin/Language/English.xml", "DefaultData/mouse.Json", "DefaultData/default_light.json",
                             "Font/DejaVuSans.ttf"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / file)) << folder / file;
    }
}

}  // namespace
}  // namespace tolv
