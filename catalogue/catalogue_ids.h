#pragma once
// The USB identities that the catalogue assigns itself: the maker's two vendor ids and the
// program's own project code. Product ids are the catalogue's (catalogue_tables.cpp). The
// simulator's device files and the udev rule use these same values.
#include <cstdint>

// Vendor A (most models) and vendor B (the "Shrew RF" keyboard and the "Badger" mouse). Both
// live in the open test range; they are two names so that either can move on its own.
inline constexpr uint16_t CATALOGUE_VENDOR_A = 0x1209;
inline constexpr uint16_t CATALOGUE_VENDOR_B = 0x1209;

// The two-letter code of the program's own row in the update table.
inline constexpr const wchar_t* CATALOGUE_PROJECT_CODE = L"TV";
