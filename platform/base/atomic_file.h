#pragma once
// Replacing a whole file at once: a reader sees the old content or the new, never a part,
// and a failed write leaves the old file as it was.
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace tolv {

struct AtomicWriteResult {
    int error = 0;        // errno of the step that failed; 0 when the file was replaced
    std::string failure;  // that step, the file and the errno text, for the log
    bool Ok() const { return error == 0; }
};

// Writes the bytes to an unnamed temporary file in the same folder, flushes it to disk,
// names it "<name>.tmp-<pid>-<n>" and renames it over path. Any number of threads and
// processes may replace the same file at once; the last rename wins. A writer killed at any
// moment leaves at most its one named temporary, and each write removes those of writers
// that no longer run, so killed writers leave at most one temporary per running writer.
// A file that already holds exactly these bytes is left as it is (its time and permissions
// too). mode: the new file's permissions (before the umask).
AtomicWriteResult WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                      mode_t mode);

// Whether writes wait until their data is on disk (the default). Fuzzers, which write
// scratch files thousands of times a second, turn it off; a crash of the machine may
// then leave a recent file incomplete.
void SetAtomicWritesFlushed(bool flushed);

}  // namespace tolv
