#pragma once
// The per-user runtime folder: sockets of the running programs and the single-instance lock.
// TOLV_RUNTIME_DIR, else $XDG_RUNTIME_DIR/tolv, else /tmp/tolv-<uid>. The folder is created
// 0700; one that belongs to another user, or that is not a real folder, is refused.
#include <filesystem>
#include <optional>
#include <string>

namespace tolv {

// The folder, created when missing; none (with the reason in *why) when it cannot be used.
std::optional<std::filesystem::path> RuntimeFolder(std::string* why = nullptr);

// Checks that path is a folder of ours that nobody else can enter, making it 0700 when it
// is ours but open to others. False (with the reason) when it cannot be made safe.
bool MakePrivateFolder(const std::filesystem::path& path, std::string* why = nullptr);

}  // namespace tolv
