#pragma once
// Halvane's resources: the firmware images and the configuration that travel with the
// program, kept as the program folder's resources of "halvane". Type names ignore letter
// case, as resource types do, so "Download" and "DOWNLOAD" name one type.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace halvane {

inline constexpr const char* kResourceType = "DOWNLOAD";
inline constexpr int kResIapImage = 136;
inline constexpr int kResRadioImage = 137;
inline constexpr int kResConfig = 138;
// Larger than any image of the package may be; a bigger file is not one of its resources.
inline constexpr size_t kMaxResourceBytes = size_t{4} << 20;

// The folder of the program's resources (one folder per type in it).
std::filesystem::path ResourceFolder();
// The bytes of a resource; none when it is missing, empty, unreadable or larger than
// kMaxResourceBytes. A type is a name of letters, digits and '_' only.
std::optional<std::vector<uint8_t>> LoadResource(std::string_view type, int id);

}  // namespace halvane
