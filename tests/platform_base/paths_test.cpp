#include "platform/base/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tolv {
namespace {

TEST(Paths, BothSeparatorsNameTheSameFile) {
    EXPECT_EQ(NormaliseSeparators(L"skin\\XML\\Menus\\a.xml"), L"skin/XML/Menus/a.xml");
    EXPECT_EQ(ToFsPath(L"C:\\a\\b/Macro 1.mac").filename().string(), "Macro 1.mac");
    EXPECT_EQ(FromFsPath(ToFsPath(L"dir\\Профиль.Json")), L"dir/Профиль.Json");
}

TEST(Paths, EnvironmentOverridesFolders) {
    setenv("TOLV_DATA_HOME", "/tmp/tolv-data-test", 1);
    setenv("TOLV_PROGRAM_DIR", "/tmp/tolv-program-test", 1);
    EXPECT_EQ(LocalAppDataFolder()->string(), "/tmp/tolv-data-test");
    EXPECT_EQ(ProgramFolder().string(), "/tmp/tolv-program-test");
    unsetenv("TOLV_DATA_HOME");
    unsetenv("TOLV_PROGRAM_DIR");
    setenv("XDG_DATA_HOME", "/tmp/xdg", 1);
    EXPECT_EQ(LocalAppDataFolder()->string(), "/tmp/xdg");
    unsetenv("XDG_DATA_HOME");
    EXPECT_TRUE(ProgramFolder().is_absolute());
}

}  // namespace
}  // namespace tolv
