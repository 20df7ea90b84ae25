#pragma once
// The administrator password of Kestrup's hidden panel. Only a hash of it is kept, as a
// setting: a salted slow hash "pbkdf2-sha256$<iterations>$<salt hex>$<key hex>" (PBKDF2 with
// HMAC-SHA-256, RFC 8018), what new settings are made as; or, as settings provisioned for
// earlier releases hold it, the MD5 digest of the password (RFC 1321) as 32 lower-case
// hexadecimal characters. The current user's registry value "AdminPassword" of
// KESTRUP_SETTINGS_KEY holds it; without one, the shipped default setting in the program
// folder (DefaultData/KestrupAdmin.config) applies. A typed password is checked by deriving
// its key with the setting's salt and iterations and comparing in constant time.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrup {

inline constexpr const wchar_t* KESTRUP_SETTINGS_KEY = L"Software\\Tolv\\Kestrup";
inline constexpr const wchar_t* ADMIN_PASSWORD_VALUE = L"AdminPassword";
inline constexpr const char* ADMIN_PASSWORD_DEFAULT_FILE = "DefaultData/KestrupAdmin.config";
// Bounds of a setting that is accepted: a weaker one is refused rather than trusted, a far
// larger one would stall the dialog.
inline constexpr uint32_t ADMIN_MIN_ITERATIONS = 1000;
inline constexpr uint32_t ADMIN_MAX_ITERATIONS = 10'000'000;
inline constexpr uint32_t ADMIN_DEFAULT_ITERATIONS = 600'000;
inline constexpr size_t ADMIN_MIN_SALT_BYTES = 16;
inline constexpr size_t ADMIN_MAX_SALT_BYTES = 64;
inline constexpr size_t ADMIN_KEY_BYTES = 32;
// What the password edit takes.
inline constexpr size_t ADMIN_PASSWORD_MAX_CHARS = 20;

inline constexpr size_t ADMIN_MD5_DIGEST_CHARS = 32;

struct AdminPasswordSetting {
    // The digest setting: its 32 characters; empty for a PBKDF2 setting.
    std::string md5Digest;
    uint32_t iterations = 0;
    std::vector<uint8_t> salt;
    std::array<uint8_t, ADMIN_KEY_BYTES> key{};
};

// The MD5 digest of the bytes as 32 lower-case hexadecimal characters; empty, with
// "malloc failed.\n" on standard output, when the digest could not be set up.
std::string Md5Hex(const uint8_t* bytes, size_t length);

// None for text that is not a setting of one of the forms above (within the bounds).
std::optional<AdminPasswordSetting> ParseAdminPasswordSetting(std::string_view text);
std::string FormatAdminPasswordSetting(const AdminPasswordSetting& setting);
// A setting for the password with a fresh random salt; none when no random bytes came.
std::optional<AdminPasswordSetting> MakeAdminPasswordSetting(std::string_view password,
                                                             uint32_t iterations = ADMIN_DEFAULT_ITERATIONS);
// Whether the password's bytes (UTF-8, the platform's narrow text) derive the setting's key
// or digest; compared in constant time.
bool VerifyAdminPassword(const AdminPasswordSetting& setting, std::string_view password);

// The setting in force: the registry value, else the shipped default. None, with the
// reason, when neither holds a valid setting (then no password opens the panel).
std::optional<AdminPasswordSetting> LoadAdminPasswordSetting(std::string* why = nullptr);

}  // namespace kestrup
