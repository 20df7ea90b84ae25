#pragma once
// Compares a window snapshot with an expected PNG for tests. Antialiased text and curves may
// differ by a few levels between builds of the same libraries, so a pixel counts as different
// only when one of its channels is off by more than the tolerance, and a few such pixels may
// be allowed. On a mismatch a difference image is written: the expected image faded, with
// every differing pixel in red.
#include <filesystem>
#include <string>

namespace tolv::ui {

struct TImageCompare {
    int tolerance = 8;        // per channel, 0-255
    int maxDiffPixels = 0;    // pixels allowed beyond the tolerance
};

struct TImageDiffResult {
    bool match = false;
    int width = 0;
    int height = 0;
    int diffPixels = 0;
    int maxDelta = 0;
    std::string message;  // what went wrong, for the test's failure text
};

// Both files are read as PNG; a missing or unreadable file is a mismatch (no difference image
// then unless both could be read). diffPath empty: no difference image.
TImageDiffResult ComparePngFiles(const std::filesystem::path& actual, const std::filesystem::path& expected,
                                 const TImageCompare& how, const std::filesystem::path& diffPath);

}  // namespace tolv::ui
