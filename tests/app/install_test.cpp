// `cmake --install` of this build tree into a private folder (DESTDIR): the program folder
// holds the programs beside skin/, DefaultData/, Font/, SDK/ and resources/ as a build tree's
// bin/ does, the prefix's bin/ links to each program, and Corvun started through its link runs
// from the installed folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/support/child_program.h"
#include "tests/support/scoped_env.h"

namespace fs = std::filesystem;

namespace {

// A sanitizer build on a loaded machine starts many times slower than idle.
constexpr int kInstallMs = 120000;
constexpr int kStartMs = 120000;
constexpr int kEndMs = 60000;

std::set<std::string> FilesUnder(const fs::path& root) {
    std::set<std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_directory()) files.insert(fs::relative(it->path(), root).string());
    }
    return files;
}

bool Executable(const fs::path& p) { return fs::is_regular_file(p) && ::access(p.c_str(), X_OK) == 0; }

class InstallThreads : public ::testing::Test {
protected:
    void SetUp() override {
        ChildProgram install(TOLV_CMAKE, {{"DESTDIR", dest_.Path().string()}},
                             {"--install", TOLV_BINARY_DIR, "--prefix", "/opt/tolv"});
        ASSERT_EQ(install.Wait(kInstallMs), 0) << install.Stderr();
    }
    fs::path Prefix() const { return dest_.Path() / "opt" / "tolv"; }
    fs::path Folder() const { return Prefix() / "lib" / "tolv"; }

    ScopedEnvFolder dest_{"TOLV_TEST_INSTALL"};
    ScopedEnvFolder runtime_{"TOLV_TEST_RUNTIME"};
    ScopedEnvFolder data_{"TOLV_TEST_DATA"};
    ScopedEnvFolder config_{"TOLV_TEST_CONFIG"};
};

TEST_F(InstallThreads, TheProgramFolderIsLaidOutAsABuildTreesAndCorvunRunsFromIt) {
    const fs::path bin = fs::path(TOLV_CORVUN).parent_path();
    for (const char* program : {"corvun", "halvane", "kestrup", "tolv-devsim"}) {
        SCOPED_TRACE(program);
        EXPECT_TRUE(Executable(Folder() / program));
        const fs::path link = Prefix() / "bin" / program;
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_TRUE(fs::equivalent(link, Folder() / program));
    }
    for (const char* side : {"Halvane_D", "Halvane_F"}) {
        EXPECT_TRUE(fs::equivalent(Folder() / "DefaultData" / side, Folder() / "halvane")) << side;
    }
    EXPECT_TRUE(fs::is_regular_file(Folder() / "libkestrup_hid.so"));
    EXPECT_TRUE(fs::is_regular_file(Folder() / "SDK" / "x86" / "vista" / "osConfLib.dll"));
    // The folders hold what the build tree's program folder holds, file for file.
    for (const char* folder : {"skin", "DefaultData", "Font", "resources"}) {
        SCOPED_TRACE(folder);
        std::set<std::string> built = FilesUnder(bin / folder);
        if (std::string(folder) == "DefaultData") built.erase("Halvane_D"), built.erase("Halvane_F");
        std::set<std::string> installed = FilesUnder(Folder() / folder);
        if (std::string(folder) == "DefaultData") installed.erase("Halvane_D"), installed.erase("Halvane_F");
        EXPECT_FALSE(built.empty());
        EXPECT_EQ(installed, built);
    }
    EXPECT_TRUE(fs::is_regular_file(dest_.Path() / fs::path(TOLV_UDEV_RULES_DIR).relative_path() / "70-tolv.rules"));

    ChildProgram corvun((Prefix() / "bin" / "corvun").string(), {{"TOLV_RUNTIME_DIR", runtime_.Path().string()},
                                                                 {"TOLV_DATA_HOME", data_.Path().string()},
                                                                 {"TOLV_CONFIG_HOME", config_.Path().string()},
                                                                 {"TOLV_PROGRAM_DIR", ""},
                                                                 {"TOLV_DEBUG", "1"},
                                                                 {"TOLV_DISPLAY", "headless"}});
    ASSERT_TRUE(corvun.WaitForOutput("display: headless", kStartMs)) << corvun.Stderr();
    corvun.Signal(SIGTERM);
    EXPECT_EQ(corvun.Wait(kEndMs), 0) << corvun.Stderr();
    // Its default data came from the installed folder.
    EXPECT_TRUE(fs::exists(data_.Path() / "Tolv" / "AudioFile.json"));
    EXPECT_EQ(corvun.Stderr().find("cannot read skin file"), std::string::npos) << corvun.Stderr();
}

}  // namespace
