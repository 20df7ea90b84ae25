#pragma once
// The registry file's content and its JSON form, apart from the file handling:
//   {"format": "tolv-registry", "version": 1,
//    "keys": {"SOFTWARE\\Tolv": {"LANGUAGE": {"dword": 520}, "Name": {"string": "text"}}}}
// Keys and values are found by their names folded with FoldAscii (platform/base/text.h).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolv::registry {

inline constexpr size_t kMaxFileSize = 4 << 20;

struct Value {
    enum class Type { Dword, String } type = Type::Dword;
    uint32_t dword = 0;
    std::wstring text;
    bool operator==(const Value&) const = default;
};

struct Key {
    std::wstring name;                                           // as first written
    std::map<std::wstring, std::pair<std::wstring, Value>> values;  // folded name -> (name, value)
    bool operator==(const Key&) const = default;
};

struct Document {
    std::map<std::wstring, Key> keys;  // folded path -> key
    bool operator==(const Document&) const = default;
};

// "\" separated, without empty parts or separators at either end ("/" is an ordinary letter).
std::wstring TidyPath(std::wstring_view path);

// The document of a registry file; nullopt (and *error) when the file as a whole is not one.
// A single value that is neither a DWORD in range nor a string, or a key that is no table of
// values, is left out and described in *dropped; the rest of the file stands.
std::optional<Document> Parse(std::string_view bytes, std::string* error, std::vector<std::string>* dropped = nullptr);
std::string Serialize(const Document& doc);

}  // namespace tolv::registry
