#pragma once
// The committed test fixtures: TOLV_TEST_FIXTURES when ctest sets it, else the source tree's,
// so a test binary also runs on its own.
#include <cstdlib>
#include <filesystem>

inline std::filesystem::path TestFixturesDir() {
    if (const char* root = std::getenv("TOLV_TEST_FIXTURES"); root && *root) return root;
    return std::filesystem::path(TOLV_SOURCE_DIR) / "tests" / "fixtures";
}
