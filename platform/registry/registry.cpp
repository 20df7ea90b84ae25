/*
 * Stores per-user keys and values in one JSON file, and the values of the start-up key as one
 * desktop entry file each. A RegKey holds just a path and two flags, no open file or cached
 * values, so queries read the disk afresh and see other programs' changes. Writes to ordinary keys
 * go through Mutate, which locks, loads, changes and writes back the whole document. Queries take
 * no lock and count on the file being replaced in one step. Calls that reach the disk ask the
 * fault hook first.
 */
#include "platform/registry/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/base/atomic_file.h"
#include "platform/base/debug_out.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/base/win_error.h"
#include "platform/registry/autostart_entry.h"
#include "platform/registry/registry_document.h"

namespace tolv {
namespace {

using registry::Document;
using registry::TidyPath;
using registry::Value;

// Compared with what FoldAscii returns, so it has to stay lower case with single backslashes, or
// start-up values would go to the registry file.
constexpr std::wstring_view kRunKey = L"software\\microsoft\\windows\\currentversion\\run";

std::mutex g_hookMutex;
RegistryFaultHook g_hook;

uint32_t Injected(RegOp op, std::wstring_view path, std::wstring_view name) {
    RegistryFaultHook hook;
    {
        // The hook is copied here and called after the lock is released, so a hook may itself call
        // SetRegistryFaultHook without deadlock.
        std::lock_guard lock(g_hookMutex);
        hook = g_hook;
    }
    return hook ? hook(op, path, name) : kErrorSuccess;
}

void Trace(const std::string& text) { OutputDebugText(Utf8ToWide("registry: " + text)); }

bool IsRunKey(std::wstring_view path) { return FoldAscii(path) == kRunKey; }

// Keys that always exist, as on any Windows: the start-up key and the keys above it.
bool AlwaysExists(const std::wstring& folded) {
    // "software\microsoft" (18 characters) matches because the run key has a backslash at index
    // 18; "software\micro" does not, as an s follows. A path longer than the run key fails the
    // comparison first, so the index stays in range. The empty path is the root.
    return folded.empty() || (kRunKey.substr(0, folded.size()) == folded &&
                              (folded.size() == kRunKey.size() || kRunKey[folded.size()] == L'\\'));
}

uint32_t ErrnoStatus(const std::string& what, const std::filesystem::path& path, int err) {
    Trace(what + " " + path.string() + ": " + std::strerror(err));
    return ErrnoToWinError(err);
}

// Reads a whole file: kErrorSuccess, kErrorFileNotFound, or the error.
uint32_t ReadFile(const std::filesystem::path& path, std::string& out, size_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? kErrorFileNotFound : ErrnoStatus("cannot open", path, errno);
    out.clear();
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // close may change errno, so it is saved first.
            const int err = errno;
            ::close(fd);
            return ErrnoStatus("cannot read", path, err);
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
        if (out.size() > limit) break;  // the parser refuses it
    }
    ::close(fd);
    return kErrorSuccess;
}

// Replaces a file at once; a failure leaves the old one as it was.
uint32_t WriteFileAtomic(const std::filesystem::path& path, const std::string& content) {
    const AtomicWriteResult written = WriteFileAtomically(path, content, 0600);
    if (written.Ok()) return kErrorSuccess;
    Trace(written.failure);
    return ErrnoToWinError(written.error);
}

uint32_t MakeFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        Trace("cannot create " + folder.string() + ": " + ec.message());
        return ec == std::errc::permission_denied ? kErrorAccessDenied : kErrorPathNotFound;
    }
    return kErrorSuccess;
}

// The document on disk: an empty one when there is no file yet, kErrorRegistryCorrupt for
// a damaged one.
uint32_t Load(Document& doc) {
    std::string bytes;
    const uint32_t status = ReadFile(RegistryFilePath(), bytes, registry::kMaxFileSize);
    if (status == kErrorFileNotFound) {
        doc = {};
        return kErrorSuccess;
    }
    if (status != kErrorSuccess) return status;
    std::string why;
    std::vector<std::string> dropped;
    auto parsed = registry::Parse(bytes, &why, &dropped);
    // A bad value costs only itself: it reads as absent and the next write leaves it out.
    for (const auto& d : dropped) Trace(RegistryFilePath().string() + ": " + d + "; it is left out");
    if (!parsed) {
        Trace(RegistryFilePath().string() + " is damaged: " + why);
        return kErrorRegistryCorrupt;
    }
    doc = std::move(*parsed);
    return kErrorSuccess;
}

// Holds the lock that all programs take around read-change-write.
class FileLock {
public:
    // Each instance opens the lock file anew, so flock also keeps threads of the same program
    // apart. It waits without a time limit: a second FileLock on a thread that already holds one
    // would hang.
    FileLock() {
        const auto folder = RegistryFilePath().parent_path();
        if ((status_ = MakeFolder(folder)) != kErrorSuccess) return;
        // The lock is on a file of its own because registry.json gets replaced and renamed: a lock
        // on that would stay with the old file while others locked the new one.
        const auto path = folder / "registry.lock";
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) {
            status_ = ErrnoStatus("cannot open", path, errno);
            return;
        }
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                status_ = ErrnoStatus("cannot lock", path, errno);
                return;
            }
        }
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    uint32_t Status() const { return status_; }

private:
    int fd_ = -1;
    uint32_t status_ = kErrorSuccess;
};

// Read, change, write, under the lock, so a change of another program is never lost. A
// damaged file is kept beside the new one for the user, never overwritten.
template <class Change>
uint32_t Mutate(Change change) {
    // Held until the function returns, so the write is covered too. The change passed in must not
    // lead to another Mutate, whose FileLock would wait for this one forever.
    FileLock lock;
    if (lock.Status() != kErrorSuccess) return lock.Status();
    Document doc;
    uint32_t status = Load(doc);
    if (status == kErrorRegistryCorrupt) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
        const auto kept = RegistryFilePath().string() + ".damaged-" + std::to_string(ms);
        // The damaged file is moved away before anything new is written; if the move fails, the
        // call ends and the file stays in place. The millisecond time in the name tells kept files
        // apart.
        if (::rename(RegistryFilePath().c_str(), kept.c_str()) != 0) {
            return ErrnoStatus("cannot set aside", RegistryFilePath(), errno);
        }
        Trace("kept the damaged file as " + kept + " and started afresh");
        doc = {};
    } else if (status != kErrorSuccess) {
        // Other errors, such as a file that cannot be opened, end here: writing a fresh document
        // would lose the keys that could not be read.
        return status;
    }
    status = change(doc);
    // A change that reports an error leaves the file unwritten; DeleteValue relies on this for an
    // absent value.
    if (status != kErrorSuccess) return status;
    return WriteFileAtomic(RegistryFilePath(), registry::Serialize(doc));
}

// A key exists when it has a record or when a key below it has one: with only a\b\c stored, a and
// a\b exist too.
bool KeyExists(const Document& doc, const std::wstring& folded) {
    if (AlwaysExists(folded) || doc.keys.count(folded)) return true;
    const std::wstring prefix = folded + L"\\";
    auto it = doc.keys.lower_bound(prefix);
    // The keys are sorted, so if one starts with the prefix, lower_bound lands on such a key. The
    // backslash ending the prefix keeps a\bc from counting as a child of a\b.
    return it != doc.keys.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

// The value stored under the key, or null.
const Value* FindValue(const Document& doc, const std::wstring& keyPath, std::wstring_view name) {
    auto key = doc.keys.find(FoldAscii(keyPath));
    if (key == doc.keys.end()) return nullptr;
    auto v = key->second.values.find(FoldAscii(name));
    return v == key->second.values.end() ? nullptr : &v->second.second;
}

// Sets the value, creating the key as it is written when it is new.
void StoreValue(Document& doc, const std::wstring& keyPath, std::wstring_view name, Value value) {
    auto& key = doc.keys[FoldAscii(keyPath)];
    // The key keeps the spelling it was first written with, while a value takes the newest:
    // setting Foo and then FOO leaves one value named FOO.
    if (key.name.empty()) key.name = keyPath;
    key.values[FoldAscii(name)] = {std::wstring(name), std::move(value)};
}

std::optional<std::filesystem::path> AutostartFile(std::wstring_view name) {
    const std::string n = WideToUtf8(name);
    // The name becomes one file name in the autostart folder, so a slash could lead elsewhere and
    // a null character would cut the path short. The length 2 makes the search include the null in
    // the literal.
    if (n.empty() || n == "." || n == ".." || n.find_first_of("/\0", 0, 2) != std::string::npos) {
        return std::nullopt;
    }
    return AutostartFolder() / (n + ".desktop");
}

}  // namespace

std::filesystem::path RegistryFilePath() { return ConfigHomeFolder() / "Tolv" / "registry.json"; }

std::filesystem::path AutostartFolder() { return ConfigHomeFolder() / "autostart"; }

RegistryFaultHook SetRegistryFaultHook(RegistryFaultHook hook) {
    std::lock_guard lock(g_hookMutex);
    // The old hook is returned so that a test can put it back. A call that has already copied it
    // may still run it after this returns.
    RegistryFaultHook previous = std::move(g_hook);
    g_hook = std::move(hook);
    return previous;
}

uint32_t RegKey::Open(std::wstring_view subKey, RegAccess access, RegKey& key) {
    const std::wstring path = TidyPath(subKey);
    if (const uint32_t f = Injected(RegOp::Open, path, {})) return f;
    Document doc;
    // The start-up key and the keys above it open without reading the registry file, so they can
    // be reached even when it is damaged.
    if (!AlwaysExists(FoldAscii(path))) {
        if (const uint32_t status = Load(doc); status != kErrorSuccess) return status;
        if (!KeyExists(doc, FoldAscii(path))) return kErrorFileNotFound;
    }
    key.path_ = path;
    key.open_ = true;
    key.writable_ = access == RegAccess::ReadWrite;
    return kErrorSuccess;
}

uint32_t RegKey::Create(std::wstring_view subKey, RegKey& key) {
    const std::wstring path = TidyPath(subKey);
    if (const uint32_t f = Injected(RegOp::Create, path, {})) return f;
    const std::wstring folded = FoldAscii(path);
    if (!AlwaysExists(folded)) {
        Document doc;
        uint32_t status = Load(doc);
        // A first look without the lock saves a write when the key has a record. A key that exists
        // just through its children gets a record of its own, and a failed load goes on to Mutate,
        // which can set a damaged file aside.
        if (status != kErrorSuccess || !doc.keys.count(folded)) {
            status = Mutate([&](Document& d) {
                auto& k = d.keys[folded];
                // Another program may have made the key since the look above; its spelling is then
                // kept.
                if (k.name.empty()) k.name = path;
                return kErrorSuccess;
            });
            if (status != kErrorSuccess) return status;
        }
    }
    key.path_ = path;
    key.open_ = true;
    key.writable_ = true;
    return kErrorSuccess;
}

uint32_t RegKey::QueryDword(std::wstring_view name, uint32_t& value) const {
    if (!open_) return kErrorInvalidHandle;
    if (const uint32_t f = Injected(RegOp::Query, path_, name)) return f;
    if (IsRunKey(path_)) return kErrorUnsupportedType;  // start-up values are commands
    Document doc;
    if (const uint32_t status = Load(doc); status != kErrorSuccess) return status;
    const Value* v = FindValue(doc, path_, name);
    if (!v) return kErrorFileNotFound;
    if (v->type != Value::Type::Dword) return kErrorUnsupportedType;
    value = v->dword;
    return kErrorSuccess;
}

uint32_t RegKey::QueryString(std::wstring_view name, std::wstring& value, size_t capacityChars) const {
    if (!open_) return kErrorInvalidHandle;
    if (const uint32_t f = Injected(RegOp::Query, path_, name)) return f;
    std::wstring text;
    if (IsRunKey(path_)) {
        const auto file = AutostartFile(name);
        if (!file) return kErrorFileNotFound;
        std::string bytes;
        if (const uint32_t status = ReadFile(*file, bytes, registry::kMaxFileSize); status != kErrorSuccess) {
            return status;
        }
        auto command = registry::ReadDesktopEntryCommand(bytes);
        if (!command) return kErrorFileNotFound;
        text = std::move(*command);
    } else {
        Document doc;
        if (const uint32_t status = Load(doc); status != kErrorSuccess) return status;
        const Value* v = FindValue(doc, path_, name);
        if (!v) return kErrorFileNotFound;
        if (v->type != Value::Type::String) return kErrorUnsupportedType;
        text = v->text;
    }
    // The terminating null needs room too: "abc" takes 4 characters, so a capacity of 3 gives 3 >=
    // 3 and kErrorMoreData, and a capacity of 0 never suffices.
    if (text.size() >= capacityChars) return kErrorMoreData;
    value = std::move(text);
    return kErrorSuccess;
}

// The hook is asked before write permission is checked, so it also sees writes tried on a key
// opened for reading.
uint32_t RegKey::CheckWrite(RegOp op, std::wstring_view name) const {
    if (!open_) return kErrorInvalidHandle;
    if (const uint32_t f = Injected(op, path_, name)) return f;
    return writable_ ? kErrorSuccess : kErrorAccessDenied;
}

uint32_t RegKey::SetDword(std::wstring_view name, uint32_t value) {
    if (const uint32_t status = CheckWrite(RegOp::Set, name)) return status;
    if (IsRunKey(path_)) return kErrorInvalidParameter;  // a start-up value is a command
    return Mutate([&](Document& d) {
        // The type is left at its default, which must be Dword, or Serialize would write the value
        // as a string.
        Value v;
        v.dword = value;
        StoreValue(d, path_, name, std::move(v));
        return kErrorSuccess;
    });
}

uint32_t RegKey::SetString(std::wstring_view name, std::wstring_view value) {
    if (const uint32_t status = CheckWrite(RegOp::Set, name)) return status;
    if (IsRunKey(path_)) {
        const auto file = AutostartFile(name);
        if (!file) return kErrorInvalidParameter;
        if (const uint32_t status = MakeFolder(file->parent_path())) return status;
        // No FileLock here: each start-up value is a file of its own and is replaced whole, with
        // nothing read and merged first.
        return WriteFileAtomic(*file, registry::BuildDesktopEntry(name, value));
    }
    return Mutate([&](Document& d) {
        Value v;
        v.type = Value::Type::String;
        v.text = value;
        StoreValue(d, path_, name, std::move(v));
        return kErrorSuccess;
    });
}

uint32_t RegKey::DeleteValue(std::wstring_view name) {
    if (const uint32_t status = CheckWrite(RegOp::Delete, name)) return status;
    if (IsRunKey(path_)) {
        const auto file = AutostartFile(name);
        if (!file) return kErrorFileNotFound;
        if (::unlink(file->c_str()) != 0) {
            return errno == ENOENT ? kErrorFileNotFound : ErrnoStatus("cannot remove", *file, errno);
        }
        return kErrorSuccess;
    }
    return Mutate([&](Document& d) {
        auto key = d.keys.find(FoldAscii(path_));
        // Only the value is erased; the key keeps its record when the last one goes, so it can
        // still be opened.
        if (key == d.keys.end() || key->second.values.erase(FoldAscii(name)) == 0) return kErrorFileNotFound;
        return kErrorSuccess;
    });
}

uint32_t RegKey::Flush() {
    if (!open_) return kErrorInvalidHandle;
    return Injected(RegOp::Flush, path_, {});
}

}  // namespace tolv
