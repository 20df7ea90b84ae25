/*
 * Turns administrator passwords into stored settings and checks typed ones against them.
 * LoadAdminPasswordSetting picks the text, from the registry or else the default file, and
 * ParseAdminPasswordSetting makes it a setting of one of two forms. A non-empty md5Digest marks
 * the digest form and decides the branch in both FormatAdminPasswordSetting and
 * VerifyAdminPassword; otherwise the salt, iterations and key count. Making and verifying share
 * Derive, so the same password, salt and iterations lead to the same key.
 */
#include "kestrup/admin_password.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/base/win_error.h"
#include "platform/registry/registry.h"

namespace kestrup {
namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";

// Takes two digits per byte in either case, so "0aFF" gives 10 and 255. Empty text gives an empty
// vector, which the caller's size checks turn down.
std::optional<std::vector<uint8_t>> FromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::vector<uint8_t> out(hex.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        const char* first = hex.data() + 2 * i;
        const auto [ptr, ec] = std::from_chars(first, first + 2, out[i], 16);
        // from_chars stops at the first character that is no digit, so the end pointer is tested
        // too: "1g" would otherwise pass as 1.
        if (ec != std::errc() || ptr != first + 2) return std::nullopt;
    }
    return out;
}

std::string ToHex(const uint8_t* bytes, size_t n) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string s;
    s.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        s.push_back(kDigits[bytes[i] >> 4]);
        s.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return s;
}

bool Derive(std::string_view password, const std::vector<uint8_t>& salt, uint32_t iterations,
            std::array<uint8_t, ADMIN_KEY_BYTES>& key) {
    // The size of key decides how many bytes are derived, so the comparison in VerifyAdminPassword
    // covers the whole array.
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                             static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                             static_cast<int>(key.size()), key.data()) == 1;
}

std::string Trim(std::string_view s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return std::string(s);
}

}  // namespace

std::string Md5Hex(const uint8_t* bytes, size_t length) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (!context) {
        std::fputs("malloc failed.\n", stdout);
        return {};
    }
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // The chain stops at the first failing step, and the context is freed before the result is
    // looked at, so a failure does not leak it. MD5 sets size to 16, which ToHex turns into 32
    // characters.
    const bool ok = EVP_DigestInit_ex(context, EVP_md5(), nullptr) == 1 &&
                    EVP_DigestUpdate(context, bytes, length) == 1 && EVP_DigestFinal_ex(context, digest, &size) == 1;
    EVP_MD_CTX_free(context);
    return ok ? ToHex(digest, size) : std::string();
}

std::optional<AdminPasswordSetting> ParseAdminPasswordSetting(std::string_view text) {
    // The views in parts point into this copy, so it has to live until the last part is read.
    const std::string t = Trim(text);
    // The digest form holds no '$' and so cannot be mistaken for the four-part form. Upper-case
    // digits do not match here, because Md5Hex writes lower case and the check compares
    // characters.
    if (t.size() == ADMIN_MD5_DIGEST_CHARS &&
        std::all_of(t.begin(), t.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })) {
        AdminPasswordSetting s;
        s.md5Digest = t;
        return s;
    }
    std::vector<std::string_view> parts;
    std::string_view rest = t;
    for (;;) {
        const size_t at = rest.find('$');
        // After the last '$' find returns npos and substr takes the whole rest. Empty parts are
        // kept: "a$$b" gives "a", "" and "b".
        parts.push_back(rest.substr(0, at));
        if (at == std::string_view::npos) break;
        rest.remove_prefix(at + 1);
    }
    if (parts.size() != 4 || parts[0] != kScheme) return std::nullopt;
    AdminPasswordSetting s;
    const auto [ptr, ec] = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), s.iterations);
    // A number with something after it is refused: "1000x" parses as 1000 but leaves ptr before
    // the end. A count too large for 32 bits shows in ec.
    if (ec != std::errc() || ptr != parts[1].data() + parts[1].size()) return std::nullopt;
    if (s.iterations < ADMIN_MIN_ITERATIONS || s.iterations > ADMIN_MAX_ITERATIONS) return std::nullopt;
    auto salt = FromHex(parts[2]);
    auto key = FromHex(parts[3]);
    if (!salt || salt->size() < ADMIN_MIN_SALT_BYTES || salt->size() > ADMIN_MAX_SALT_BYTES) return std::nullopt;
    if (!key || key->size() != ADMIN_KEY_BYTES) return std::nullopt;
    s.salt = std::move(*salt);
    std::copy(key->begin(), key->end(), s.key.begin());
    return s;
}

// The text parses back to the same setting as long as the iterations and the salt size lie within
// the accepted bounds.
std::string FormatAdminPasswordSetting(const AdminPasswordSetting& setting) {
    if (!setting.md5Digest.empty()) return setting.md5Digest;
    return std::string(kScheme) + "$" + std::to_string(setting.iterations) + "$" +
           ToHex(setting.salt.data(), setting.salt.size()) + "$" + ToHex(setting.key.data(), setting.key.size());
}

// The iteration count is used as given; one outside ADMIN_MIN_ITERATIONS to ADMIN_MAX_ITERATIONS
// makes a setting whose text ParseAdminPasswordSetting refuses.
std::optional<AdminPasswordSetting> MakeAdminPasswordSetting(std::string_view password, uint32_t iterations) {
    AdminPasswordSetting s;
    s.iterations = iterations;
    s.salt.resize(ADMIN_MIN_SALT_BYTES);
    if (RAND_bytes(s.salt.data(), static_cast<int>(s.salt.size())) != 1) return std::nullopt;
    if (!Derive(password, s.salt, iterations, s.key)) return std::nullopt;
    return s;
}

bool VerifyAdminPassword(const AdminPasswordSetting& setting, std::string_view password) {
    if (!setting.md5Digest.empty()) {
        std::string digest = Md5Hex(reinterpret_cast<const uint8_t*>(password.data()), password.size());
        // A failed Md5Hex gives an empty string, so the size test answers false; it also keeps
        // CRYPTO_memcmp within both strings.
        const bool same = digest.size() == setting.md5Digest.size() &&
                          CRYPTO_memcmp(digest.data(), setting.md5Digest.data(), digest.size()) == 0;
        OPENSSL_cleanse(digest.data(), digest.size());
        return same;
    }
    std::array<uint8_t, ADMIN_KEY_BYTES> key{};
    if (setting.salt.empty() || !Derive(password, setting.salt, setting.iterations, key)) return false;
    const bool same = CRYPTO_memcmp(key.data(), setting.key.data(), key.size()) == 0;
    OPENSSL_cleanse(key.data(), key.size());
    return same;
}

std::optional<AdminPasswordSetting> LoadAdminPasswordSetting(std::string* why) {
    tolv::RegKey key;
    if (tolv::RegKey::Open(KESTRUP_SETTINGS_KEY, tolv::RegAccess::Read, key) == tolv::kErrorSuccess) {
        std::wstring value;
        // Only a key or value that cannot be read falls through to the default file.
        if (key.QueryString(ADMIN_PASSWORD_VALUE, value) == tolv::kErrorSuccess) {
            if (auto s = ParseAdminPasswordSetting(tolv::WideToUtf8(value))) return s;
            // A damaged setting is not replaced by the default: that would reopen the panel
            // to the shipped password.
            if (why) *why = "the registry value AdminPassword is not a valid password setting";
            return std::nullopt;
        }
    }
    const std::filesystem::path file = tolv::ProgramFolder() / ADMIN_PASSWORD_DEFAULT_FILE;
    std::ifstream in(file);
    if (!in) {
        if (why) *why = "no password setting: no registry value and no " + file.string();
        return std::nullopt;
    }
    // Only the first line counts. An empty file leaves it empty, and empty text does not parse.
    std::string line;
    std::getline(in, line);
    if (auto s = ParseAdminPasswordSetting(line)) return s;
    if (why) *why = file.string() + " holds no valid password setting";
    return std::nullopt;
}

}  // namespace kestrup
