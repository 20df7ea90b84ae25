#include "platform/ui/skin_file.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <pugixml.hpp>

#include "platform/base/paths.h"
#include "platform/base/text.h"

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

namespace {

// The parse of each file with the text it was made from: a build reads the file again and
// reuses the parse only when the text is the same, so no change is missed, however quick.
struct ParsedSkins {
    std::mutex lock;
    std::map<std::string, std::pair<std::string, std::shared_ptr<const pugi::xml_document>>> byPath;
};

// A program has a few dozen layout files; a bound keeps a long run that switches skins
// (or a test writing many) from holding every parse it ever made.
constexpr size_t kMaxParsedSkins = 256;

ParsedSkins& Parsed() {
    static ParsedSkins parsed;
    return parsed;
}

}  // namespace

SkinDocument LoadSkinDocument(const CDuiString& resourcePath, const CDuiString& name) {
    SkinDocument result;
    std::optional<std::string> bytes = ReadSkinFile(resourcePath, name);
    if (!bytes) return result;
    const std::string path = ToFsPath(ResolveSkinPath(resourcePath, name)).string();
    ParsedSkins& parsed = Parsed();
    {
        std::lock_guard guard(parsed.lock);
        auto it = parsed.byPath.find(path);
        if (it != parsed.byPath.end() && it->second.first == *bytes) {
            result.status = SkinDocument::Status::Parsed;
            result.doc = it->second.second;
            return result;
        }
    }
    auto doc = std::make_shared<pugi::xml_document>();
    const pugi::xml_parse_result ok = doc->load_buffer(bytes->data(), bytes->size());
    if (!ok) {
        result.status = SkinDocument::Status::NotXml;
        result.why = Utf8ToWide(ok.description());
        return result;
    }
    {
        std::lock_guard guard(parsed.lock);
        if (parsed.byPath.size() >= kMaxParsedSkins) parsed.byPath.clear();
        parsed.byPath[path] = {std::move(*bytes), doc};
    }
    result.status = SkinDocument::Status::Parsed;
    result.doc = std::move(doc);
    return result;
}

}  // namespace tolv::ui
