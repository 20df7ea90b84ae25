#pragma once
// The scratch folder of a fuzz target that reads and writes files: in the temporary folder
// (TMPDIR, which the fuzz run points into its own folder), used as the user's data folder (with
// its Tolv/ folder, so log lines go to a file), written without waiting for the disk, removed
// when the fuzzer exits.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/base/atomic_file.h"

inline const std::string& FuzzScratch(const char* name) {
    static const std::string dir = [name] {
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec) std::abort();
        std::string templ = (base / (std::string(name) + ".XXXXXX")).string();
        const char* made = ::mkdtemp(templ.data());
        if (!made) std::abort();
        std::filesystem::create_directory(std::filesystem::path(made) / "Tolv");
        ::setenv("TOLV_DATA_HOME", made, 1);
        // Thousands of writes a second of files nobody keeps: no flush to disk for each.
        tolv::SetAtomicWritesFlushed(false);
        return std::string(made);
    }();
    static const struct Cleanup {
        ~Cleanup() {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    } cleanup;
    return dir;
}
