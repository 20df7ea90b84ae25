#pragma once
// Resources a program carries, keyed by type and id as the Windows programs keep them in
// their module: here one file each in the program folder,
//   <program folder>/resources/<program>/<TYPE>/<id>
// so the installed layout holds them beside the executable.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace tolv {

enum class ResourceLoad {
    Loaded,
    Missing,     // no resource of that type and id
    Unloadable,  // present but unreadable, empty or larger than allowed
};

std::filesystem::path ProgramResourcePath(std::string_view program, std::string_view type, int id);
// Reads the resource whole. bytes is emptied unless the answer is Loaded.
ResourceLoad LoadProgramResource(std::string_view program, std::string_view type, int id, std::vector<uint8_t>& bytes,
                                 size_t maxBytes = size_t{64} << 20);

}  // namespace tolv
