/*
 * Paints a test window to a PNG in a temporary folder named after the snapshot and the process id,
 * then compares it with the stored image.
 */
#pragma once
// A panel window painted to PNG and compared with its expected image in tests/panels/snapshots
// (TOLV_UPDATE_EXPECTED=1 stores the new image as expected instead).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ui/image_compare.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/test_driver.h"

inline void ExpectPanelSnapshot(tolv::ui::UiTestWindow& window, const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path snapshots = fs::path(TOLV_SOURCE_DIR) / "tests/panels/snapshots";
    const fs::path dir = fs::temp_directory_path() / ("tolv-" + name + "-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path actual = dir / (name + ".png");
    ASSERT_TRUE(tolv::ui::Snapshot(window, actual, 0xFFFFFFFF));
    const fs::path expected = snapshots / (name + "_expected.png");
    const char* update = std::getenv("TOLV_UPDATE_EXPECTED");
    // The copy comes before the comparison, so an update run passes whatever was painted. An empty
    // variable counts as unset.
    if (update && *update) fs::copy_file(actual, expected, fs::copy_options::overwrite_existing);
    const tolv::ui::TImageDiffResult r =
        tolv::ui::ComparePngFiles(actual, expected, {12, 40}, dir / (name + "_diff.png"));
    EXPECT_TRUE(r.match) << r.message << " (new image: " << actual << ")";
    // After a mismatch the folder stays, so that the new image can be looked at.
    if (r.match) fs::remove_all(dir);
}
