#include "platform/base/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tolv {
namespace {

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

// Opens a new temporary file beside path. The process id keeps processes apart, the counter
// keeps this process's threads apart, and O_EXCL steps over a leftover of a crashed process
// that had the same id.
int CreateTemp(const std::filesystem::path& path, mode_t mode, std::filesystem::path& temp) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0;; ++attempt) {
        temp = path;
        temp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST || attempt == 100) return fd;
    }
}

}  // namespace

AtomicWriteResult WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    std::filesystem::path temp;
    const int fd = CreateTemp(path, mode, temp);
    if (fd < 0) return Failed("cannot create", temp, errno);
    AtomicWriteResult result;
    if (!WriteAll(fd, bytes)) {
        result = Failed("cannot write", temp, errno);
    } else if (::fsync(fd) != 0) {
        // The data must be on disk before the rename makes it the file.
        result = Failed("cannot flush", temp, errno);
    }
    if (::close(fd) != 0 && result.Ok()) result = Failed("cannot close", temp, errno);
    if (result.Ok() && ::rename(temp.c_str(), path.c_str()) != 0) result = Failed("cannot replace", path, errno);
    if (!result.Ok()) {
        ::unlink(temp.c_str());
        return result;
    }
    // The rename itself survives a crash once the folder is flushed too.
    const int dir = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return result;
}

}  // namespace tolv
