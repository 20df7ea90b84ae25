/*
 * Maps a lock name to a file in the runtime folder and holds an exclusive flock on it for the life
 * of the object. The constructor does the work without waiting for another holder: it ends with a
 * locked descriptor or with a status code that says why not. Closing the descriptor in the
 * destructor releases the lock.
 */
#include "platform/base/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/base/runtime_folder.h"
#include "platform/base/text.h"
#include "platform/base/win_error.h"

namespace tolv {

std::string EncodeLockName(std::wstring_view name) {
    std::string out;
    for (unsigned char c : WideToUtf8(name)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            // Room for '%', two hex digits and the terminator. "a.b" becomes "a%2Eb", and '%'
            // itself becomes "%25", so different byte sequences cannot end up as the same file
            // name.
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

InstanceLock::InstanceLock(std::wstring_view name) : status_(kErrorInvalidParameter) {
    std::string why;
    const auto folder = RuntimeFolder(&why);
    if (!folder) {
        error_ = "no runtime folder for the instance lock: " + why;
        return;
    }
    const auto path = *folder / ("lock-" + EncodeLockName(name));
    // The lock belongs to the open file, which child processes would share; O_CLOEXEC keeps a
    // program started from here from holding it on after this process ends.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        status_ = ErrnoToWinError(errno);
        error_ = "cannot open " + path.string() + ": " + std::strerror(errno);
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close may change errno.
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) {
            status_ = kErrorAlreadyExists;
        } else {
            status_ = ErrnoToWinError(err);
            error_ = "cannot lock " + path.string() + ": " + std::strerror(err);
        }
        return;
    }
    fd_ = fd;
    status_ = kErrorSuccess;
}

InstanceLock::~InstanceLock() {
    // The file stays: unlinking it would let a third process lock a new file while a
    // second one still holds the old one.
    if (fd_ >= 0) ::close(fd_);
}

bool InstanceLock::AlreadyExists() const { return status_ == kErrorAlreadyExists; }

}  // namespace tolv
