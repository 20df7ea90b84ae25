/*
 * Maps a program, type and id to a file under the program folder and reads that file into memory
 * in one go. LoadProgramResource checks existence, file type and size before it opens the file,
 * and each failure leaves the byte vector empty.
 */
#include "platform/base/program_resources.h"

#include <fstream>
#include <string>
#include <system_error>

#include "platform/base/paths.h"

namespace tolv {

std::filesystem::path ProgramResourcePath(std::string_view program, std::string_view type, int id) {
    return ProgramFolder() / "resources" / std::string(program) / std::string(type) / std::to_string(id);
}

ResourceLoad LoadProgramResource(std::string_view program, std::string_view type, int id, std::vector<uint8_t>& bytes,
                                 size_t maxBytes) {
    bytes.clear();
    const std::filesystem::path path = ProgramResourcePath(program, type, id);
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // A status call that fails for another reason, such as a parent folder that may not be
    // searched, also counts as Missing.
    if (ec || !std::filesystem::exists(status)) return ResourceLoad::Missing;
    if (!std::filesystem::is_regular_file(status)) return ResourceLoad::Unloadable;
    const auto size = std::filesystem::file_size(path, ec);
    // Checked before the resize, so maxBytes bounds the allocation too. A file of exactly maxBytes
    // is accepted.
    if (ec || size == 0 || size > maxBytes) return ResourceLoad::Unloadable;
    std::ifstream in(path, std::ios::binary);
    if (!in) return ResourceLoad::Unloadable;
    bytes.resize(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file that shrank while it was read is not the resource either.
    if (in.gcount() != static_cast<std::streamsize>(bytes.size())) {
        bytes.clear();
        return ResourceLoad::Unloadable;
    }
    return ResourceLoad::Loaded;
}

}  // namespace tolv
