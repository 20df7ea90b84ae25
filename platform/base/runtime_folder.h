#pragma once
// The per-user runtime folder: sockets of the running programs and the single-instance lock.
// TOLV_RUNTIME_DIR, else $XDG_RUNTIME_DIR/tolv, else /tmp/tolv-<uid>. The folder is created
// 0700; one that belongs to another user, or that is not a real folder, is refused.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tolv {

// The folder, created when missing; none (with the reason in *why) when it cannot be used.
std::optional<std::filesystem::path> RuntimeFolder(std::string* why = nullptr);

// Checks that path is a folder of ours that nobody else can enter, making it 0700 when it
// is ours but open to others. False (with the reason) when it cannot be made safe.
bool MakePrivateFolder(const std::filesystem::path& path, std::string* why = nullptr);

// A folder of one run of a program, private to it: a new folder "<prefix>-<pid>-XXXXXX"
// (0700, made by mkdtemp, so no other process chose or prepared it) in the runtime folder,
// removed with everything in it when the object goes. A run that was killed cannot remove
// its own, so the next one removes the folders of its prefix whose process is gone (not those
// kept for another program). Path() is empty when none could be made.
class PrivateRunFolder {
public:
    explicit PrivateRunFolder(std::string_view prefix, std::string* why = nullptr);
    ~PrivateRunFolder();
    PrivateRunFolder(const PrivateRunFolder&) = delete;
    PrivateRunFolder& operator=(const PrivateRunFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Leaves the folder in place when the object goes, for a program started to read it.
    void Keep();

private:
    std::filesystem::path path_;
    bool keep_ = false;
};

}  // namespace tolv
