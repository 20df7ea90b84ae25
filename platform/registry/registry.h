#pragma once
// The current user's registry: keys with DWORD and string values, kept in one file
// ($XDG_CONFIG_HOME/Tolv/registry.json, TOLV_CONFIG_HOME overriding the config folder).
// Every change is written through at once, atomically, under a lock shared with the other
// programs, and merged into what they wrote meanwhile. Key and value names compare without
// regard to letter case. Results are Windows codes: kErrorSuccess, kErrorFileNotFound
// (absent), kErrorAccessDenied, kErrorMoreData (buffer too small), and a few more.
//
// The start-up key "Software\Microsoft\Windows\CurrentVersion\Run" is the desktop's own:
// its value N is the autostart entry $XDG_CONFIG_HOME/autostart/N.desktop, which starts the
// command the value holds.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include "platform/base/paths.h"

namespace tolv {

enum class RegAccess { Read, ReadWrite };

// What a call does, for failure injection.
enum class RegOp { Open, Create, Query, Set, Delete, Flush };

// Called at the start of every registry call: 0 lets it go on, any other code is what the
// call answers, without doing anything. Tests install one; empty removes it.
using RegistryFaultHook = std::function<uint32_t(RegOp op, std::wstring_view keyPath, std::wstring_view valueName)>;
RegistryFaultHook SetRegistryFaultHook(RegistryFaultHook hook);

class RegKey {
public:
    RegKey() = default;
    RegKey(RegKey&&) noexcept = default;
    RegKey& operator=(RegKey&&) noexcept = default;
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    // Opens an existing key under the current user: kErrorFileNotFound when it does not exist.
    static uint32_t Open(std::wstring_view subKey, RegAccess access, RegKey& key);
    // Opens the key for reading and writing, creating it (and the keys above it) when missing.
    static uint32_t Create(std::wstring_view subKey, RegKey& key);

    uint32_t QueryDword(std::wstring_view name, uint32_t& value) const;
    // capacityChars: the caller's buffer in characters with the terminating null; a longer
    // value answers kErrorMoreData and leaves value alone.
    uint32_t QueryString(std::wstring_view name, std::wstring& value,
                         size_t capacityChars = std::numeric_limits<size_t>::max()) const;
    uint32_t SetDword(std::wstring_view name, uint32_t value);
    uint32_t SetString(std::wstring_view name, std::wstring_view value);
    uint32_t DeleteValue(std::wstring_view name);
    // Changes are on disk when each call returns; this only confirms it.
    uint32_t Flush();
    void Close() { open_ = false; }
    bool IsOpen() const { return open_; }
    const std::wstring& Path() const { return path_; }

private:
    uint32_t CheckWrite(RegOp op, std::wstring_view name) const;

    std::wstring path_;  // as the caller wrote it, separators tidied
    bool open_ = false;
    bool writable_ = false;
};

// Where things are kept (the folders need not exist yet), under ConfigHomeFolder().
std::filesystem::path RegistryFilePath();
std::filesystem::path AutostartFolder();

}  // namespace tolv
