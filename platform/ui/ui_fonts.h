#pragma once
// The program's private fonts: the font files of the program's "Font" folder, loaded through
// fontconfig as application fonts of a configuration of our own, so the render engine draws
// with exactly those files whatever the machine has installed (and snapshots stay the same
// from machine to machine). Text falls back among them for characters a font lacks (Chinese
// in a Latin font). Without any private font the system's fonts are used. UI thread only.
#include <filesystem>
#include <string>
#include <vector>

typedef struct _PangoFontMap PangoFontMap;

namespace tolv::ui {

// Loads every .ttf, .otf and .ttc file of the folder, replacing fonts loaded before; answers
// how many files were taken. A damaged file is skipped.
int LoadPrivateFonts(const std::filesystem::path& folder);
// One font file added for the program, beside the folder's; answers its handle, 0 when the
// file is missing, unreadable, too large or not a font.
int AddPrivateFontFile(const std::filesystem::path& file);
// Takes an added font away again; false for an unknown handle.
bool RemovePrivateFont(int handle);
// The files added and not removed, in the order they were added.
std::vector<std::string> AddedPrivateFontFiles();
// Gives every font back (also done at exit). Engines made later load the "Font" folder again.
void ReleasePrivateFonts();
// Family names of the loaded private fonts, sorted.
std::vector<std::string> PrivateFontFamilies();
// The families tried after a skin's font name: the private fonts' Latin and Chinese faces.
const char* FallbackFamilies();

// For the render engine: the font map to make text contexts from. Loads the program's "Font"
// folder on first use.
PangoFontMap* UiFontMap();
// Changes each time the fonts are loaded or released, so engines drop what they cached.
unsigned UiFontGeneration();

}  // namespace tolv::ui
