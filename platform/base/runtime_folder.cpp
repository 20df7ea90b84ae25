#include "platform/base/runtime_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

PrivateRunFolder::PrivateRunFolder(std::string_view prefix, std::string* why) {
    const std::optional<std::filesystem::path> base = RuntimeFolder(why);
    if (!base) return;
    std::string pattern = (*base / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        SetWhy(why, "cannot create a folder in " + base->string() + ": " + std::strerror(errno));
        return;
    }
    path_ = pattern;
}

PrivateRunFolder::~PrivateRunFolder() {
    if (path_.empty() || keep_) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace tolv
