#include "platform/ui/skin_file.h"

#include <filesystem>
#include <fstream>

#include "platform/base/paths.h"

namespace tolv::ui {

CDuiString ResolveSkinPath(const CDuiString& resourcePath, const CDuiString& name) {
    const CDuiString n = NormaliseSeparators(name);
    if (!n.empty() && n[0] == L'/') return n;
    return NormaliseSeparators(resourcePath) + n;
}

std::optional<std::string> ReadSkinFile(const CDuiString& resourcePath, const CDuiString& name) {
    if (name.empty()) return std::nullopt;
    const std::filesystem::path path = ToFsPath(ResolveSkinPath(resourcePath, name));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxSkinFileBytes) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(static_cast<size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!in) return std::nullopt;
    return bytes;
}

}  // namespace tolv::ui
