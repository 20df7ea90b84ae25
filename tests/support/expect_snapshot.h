#pragma once
// A window's snapshot compared with its expected image in a folder of the tests
// (TOLV_UPDATE_EXPECTED=1 stores the new image as expected instead). The new image and a
// difference image stay in a temp folder when they differ.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ui/image_compare.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/window.h"

inline void ExpectWindowSnapshot(tolv::ui::WindowImplBase& window, const std::filesystem::path& snapshots,
                                 const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("tolv-" + name + "-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path actual = dir / (name + ".png");
    ASSERT_TRUE(tolv::ui::Snapshot(window, actual, 0xFFFFFFFF));
    const fs::path expected = snapshots / (name + "_expected.png");
    const char* update = std::getenv("TOLV_UPDATE_EXPECTED");
    if (update && *update) fs::copy_file(actual, expected, fs::copy_options::overwrite_existing);
    const tolv::ui::TImageDiffResult r =
        tolv::ui::ComparePngFiles(actual, expected, {12, 40}, dir / (name + "_diff.png"));
    EXPECT_TRUE(r.match) << r.message << " (new image: " << actual << ")";
    if (r.match) fs::remove_all(dir);
}
