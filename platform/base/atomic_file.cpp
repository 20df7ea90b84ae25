#include "platform/base/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tolv {
namespace {

std::atomic<bool> g_flush{true};

AtomicWriteResult Failed(const std::string& step, const std::filesystem::path& file, int err) {
    return {err, step + " " + file.string() + ": " + std::strerror(err) + " (errno " + std::to_string(err) + ")"};
}

bool WriteAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::filesystem::path FolderOf(const std::filesystem::path& path) {
    return path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
}

// "<name>.tmp-<pid>-<n>": a temporary of this file, written by process pid.
std::string TempPrefix(const std::filesystem::path& path) { return path.filename().string() + ".tmp-"; }

// Temporaries whose writer was killed between naming its file and renaming it would
// otherwise stay for ever: each write removes those of processes that no longer exist.
void RemoveDeadWritersTemps(const std::filesystem::path& path) {
    const std::filesystem::path folder = FolderOf(path);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const std::string prefix = TempPrefix(path);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        char* end = nullptr;
        const long pid = std::strtol(name.data() + prefix.size(), &end, 10);
        if (pid <= 0 || !end || *end != '-') continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

std::filesystem::path NewTempName(const std::filesystem::path& path) {
    static std::atomic<unsigned> counter{0};
    std::filesystem::path temp = path;
    temp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    return temp;
}

// Opens a new named temporary file beside path; O_EXCL steps over a leftover that has the
// same name.
int CreateNamedTemp(const std::filesystem::path& path, mode_t mode, std::filesystem::path& temp) {
    for (int attempt = 0;; ++attempt) {
        temp = NewTempName(path);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST || attempt == 100) return fd;
    }
}

bool Sync(int fd) { return !g_flush.load(std::memory_order_relaxed) || ::fsync(fd) == 0; }

// Whether the file already holds exactly these bytes.
bool HoldsAlready(const std::filesystem::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st{};
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) == bytes.size();
    std::string held(same ? bytes.size() : 0, '\0');
    size_t done = 0;
    while (same && done < held.size()) {
        const ssize_t n = ::read(fd, held.data() + done, held.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            same = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return same && std::string_view(held) == bytes;
}

}  // namespace

void SetAtomicWritesFlushed(bool flushed) { g_flush.store(flushed); }

AtomicWriteResult WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    RemoveDeadWritersTemps(path);
    // The programs store many files again unchanged (a profile list, a setting, a profile a
    // read repaired nothing in); a new file and two flushes to disk for each cost far more
    // than reading it, most of all on a busy disk.
    if (HoldsAlready(path, bytes)) return {};
    // The new content is written to a file without a name, so a writer killed while it
    // writes leaves nothing behind. Only once the content is complete does it get a name,
    // for the instant until it is renamed over the file.
    std::filesystem::path temp;
    bool named = false;
    int fd = ::open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd < 0) {
        // A file system without unnamed files: a named temporary from the start.
        fd = CreateNamedTemp(path, mode, temp);
        if (fd < 0) return Failed("cannot create", temp, errno);
        named = true;
    }
    AtomicWriteResult result;
    if (!WriteAll(fd, bytes)) {
        result = Failed("cannot write", named ? temp : path, errno);
    } else if (!Sync(fd)) {
        // The data must be on disk before the rename makes it the file.
        result = Failed("cannot flush", named ? temp : path, errno);
    }
    if (result.Ok() && !named) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        for (int attempt = 0; attempt <= 100; ++attempt) {
            temp = NewTempName(path);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                named = true;
                break;
            }
            if (errno != EEXIST) break;
        }
        if (!named) result = Failed("cannot name", temp, errno);
    }
    if (::close(fd) != 0 && result.Ok()) result = Failed("cannot close", temp, errno);
    if (result.Ok() && ::rename(temp.c_str(), path.c_str()) != 0) result = Failed("cannot replace", path, errno);
    if (!result.Ok()) {
        if (named) ::unlink(temp.c_str());
        return result;
    }
    // The rename itself survives a crash once the folder is flushed too.
    if (g_flush.load(std::memory_order_relaxed)) {
        const int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    return result;
}

}  // namespace tolv
