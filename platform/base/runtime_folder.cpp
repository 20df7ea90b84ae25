/*
 * Provides a per-user folder with 0700 permissions and, inside it, a temporary folder for each
 * run. RuntimeFolder picks the location and passes it to MakePrivateFolder, which creates or
 * checks it. PrivateRunFolder builds on that: its constructor clears leftovers of dead processes
 * before making a new folder, and its destructor removes that folder unless Keep was called. The
 * errno translation used by other code also lives here.
 */
#include "platform/base/runtime_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <cerrno>
#include <fstream>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/base/win_error.h"

namespace tolv {
namespace {

void SetWhy(std::string* why, std::string text) {
    if (why) *why = std::move(text);
}

}  // namespace

// Several errno values share one code, so the translation cannot be reversed. Values without a
// case become kErrorInvalidParameter.
uint32_t ErrnoToWinError(int err) {
    switch (err) {
        case 0: return kErrorSuccess;
        case ENOENT: return kErrorFileNotFound;
        case ENOTDIR: return kErrorPathNotFound;
        case EACCES:
        case EPERM:
        case EROFS: return kErrorAccessDenied;
        case ENOMEM: return kErrorNotEnoughMemory;
        case ENOEXEC: return kErrorBadExeFormat;
        case EEXIST: return kErrorAlreadyExists;
        case ETIMEDOUT: return kErrorTimeout;
        default: return kErrorInvalidParameter;
    }
}

// An existing folder is accepted at first and then judged by the same checks as a new one.
bool MakePrivateFolder(const std::filesystem::path& path, std::string* why) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        SetWhy(why, "cannot create " + path.string() + ": " + std::strerror(errno));
        return false;
    }
    // Opened without following a link, so a planted symbolic link is never trusted.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        SetWhy(why, path.string() + " is not a usable folder: " + std::strerror(errno));
        return false;
    }
    // The checks and the chmod go through the open descriptor, so they concern one and the same
    // folder even if the path is renamed or replaced meanwhile.
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) {
        SetWhy(why, "cannot inspect " + path.string() + ": " + std::strerror(errno));
    } else if (st.st_uid != ::getuid()) {
        SetWhy(why, path.string() + " belongs to user " + std::to_string(st.st_uid) + ", not to us");
        ok = false;
    } else if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        SetWhy(why, "cannot make " + path.string() + " private: " + std::strerror(errno));
        ok = false;
    }
    ::close(fd);
    return ok;
}

// The first variable that is set and not empty decides. If its folder is refused the answer is
// none; the later choices are not tried as a fallback.
std::optional<std::filesystem::path> RuntimeFolder(std::string* why) {
    std::filesystem::path folder;
    if (const char* dir = std::getenv("TOLV_RUNTIME_DIR"); dir && *dir) {
        folder = dir;
    } else if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
        folder = std::filesystem::path(xdg) / "tolv";
    } else {
        folder = "/tmp/tolv-" + std::to_string(::getuid());
    }
    if (!MakePrivateFolder(folder, why)) return std::nullopt;
    return folder;
}

namespace {

// A file of this name inside a run folder tells later runs not to remove it.
constexpr const char* kKeptMark = ".kept";

// Folders "<prefix>-<pid>-XXXXXX" of runs that ended without removing theirs.
void RemoveAbandonedRunFolders(const std::filesystem::path& base, std::string_view prefix) {
    const std::string head = std::string(prefix) + "-";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(head, 0) != 0) continue;
        const size_t dash = name.find('-', head.size());
        // The suffix must be a dash and six characters. In "corvun-4711-aB3xYz" the head is 7
        // long, the second dash is at 11 and the size is 18, so 18 - 11 = 7 passes.
        if (dash == std::string::npos || dash == head.size() || name.size() - dash != 7) continue;
        const std::string digits = name.substr(head.size(), dash - head.size());
        // Nine digits at most keep the number within a 32-bit pid_t.
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(digits));
        // Signal 0 delivers nothing and only probes. Only ESRCH proves the process is gone; EPERM
        // means it exists under another user. A pid of 0 would address our own process group.
        if (pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) continue;  // alive, or not ours to judge
        std::error_code e;
        // is_directory follows links, hence the separate test that skips a symbolic link to a
        // folder.
        if (!entry.is_directory(e) || entry.is_symlink(e)) continue;
        if (std::filesystem::exists(entry.path() / kKeptMark, e)) continue;
        std::filesystem::remove_all(entry.path(), e);
    }
}

}  // namespace

PrivateRunFolder::PrivateRunFolder(std::string_view prefix, std::string* why) {
    const std::optional<std::filesystem::path> base = RuntimeFolder(why);
    if (!base) return;
    RemoveAbandonedRunFolders(*base, prefix);
    // mkdtemp replaces the six X characters in place, so pattern holds the real name afterwards.
    std::string pattern = (*base / (std::string(prefix) + "-" + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        SetWhy(why, "cannot create a folder in " + base->string() + ": " + std::strerror(errno));
        return;
    }
    path_ = pattern;
}

// keep_ stops this object's destructor, while the mark stops the cleanup of a later run once this
// process is gone. Both are needed for the folder to last.
void PrivateRunFolder::Keep() {
    keep_ = true;
    if (!path_.empty()) std::ofstream(path_ / kKeptMark).flush();
}

PrivateRunFolder::~PrivateRunFolder() {
    if (path_.empty() || keep_) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace tolv
