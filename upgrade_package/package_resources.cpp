/*
 * Loads a program resource by type and number, turning the type into an upper-case folder name and
 * leaving the file access and size limit to the platform loader.
 */
#include "upgrade_package/package_resources.h"

#include <string>

#include "platform/base/paths.h"
#include "platform/base/program_resources.h"

namespace halvane {

namespace {
constexpr const char* kProgram = "halvane";
}

std::filesystem::path ResourceFolder() { return tolv::ProgramFolder() / "resources" / kProgram; }

std::optional<std::vector<uint8_t>> LoadResource(std::string_view type, int id) {
    if (type.empty() || id < 0) return std::nullopt;
    std::string folder;
    for (const char c : type) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!plain) return std::nullopt;  // no separators or dots: a type names one folder
        // One spelling per type keeps the lookup working where folder names are case-sensitive:
        // "Download" gives DOWNLOAD.
        folder += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    std::vector<uint8_t> bytes;
    if (tolv::LoadProgramResource(kProgram, folder, id, bytes, kMaxResourceBytes) != tolv::ResourceLoad::Loaded) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace halvane
