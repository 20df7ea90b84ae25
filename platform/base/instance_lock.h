#pragma once
// A named lock in the runtime folder that stands in for a named mutex: the first process
// holds it, later ones learn that it exists. The kernel drops the lock with its holder, so a
// holder that crashed never blocks the next start.
#include <cstdint>
#include <string>
#include <string_view>

namespace tolv {

class InstanceLock {
public:
    // Takes the lock "name" (any text; it is encoded into a safe file name).
    explicit InstanceLock(std::wstring_view name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // kErrorSuccess when this process holds the lock, kErrorAlreadyExists when another
    // process does, another code when the lock file could not be used.
    uint32_t Status() const { return status_; }
    bool Held() const { return fd_ >= 0; }
    bool AlreadyExists() const;
    // What went wrong, for the log; empty when held or already existing.
    const std::string& Error() const { return error_; }

private:
    int fd_ = -1;
    uint32_t status_;
    std::string error_;
};

// A name as a file name of ASCII letters, digits, '-' and '_', every other byte of its UTF-8
// form (the '.' too) written as %XX, so no name can climb out of the folder.
std::string EncodeLockName(std::wstring_view name);

}  // namespace tolv
