#pragma once
// The numbers in a device interface path ("...vid_1209&pid_000d&mi_01&col04#..."). Each is
// the hexadecimal number right after its marker (found without regard to letter case), up to
// the first character that is not a hexadecimal digit, kept to its low 16 bits; 0 when the
// marker is missing or no digit follows it.
#include <cstdint>
#include <string_view>

uint16_t ParseVidFromPath(std::wstring_view path);
uint16_t ParsePidFromPath(std::wstring_view path);
uint16_t ParseInterfaceFromPath(std::wstring_view path);
uint16_t ParseCollectionFromPath(std::wstring_view path);
