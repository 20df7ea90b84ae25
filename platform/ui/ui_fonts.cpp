#include "platform/ui/ui_fonts.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <optional>
#include <set>
#include <system_error>

#include "platform/base/paths.h"

namespace tolv::ui {
namespace {

// Font files larger than this are not fonts a skin ships.
constexpr std::uintmax_t kMaxFontFile = 64u << 20;
constexpr size_t kMaxFontFiles = 64;

struct FontState {
    FcConfig* config = nullptr;
    PangoFontMap* map = nullptr;
    std::vector<std::string> families;
    bool tried = false;
    unsigned generation = 1;
    // The folder's fonts and the program's fonts added one by one (by handle); the
    // configuration is made again from both when either changes.
    std::vector<std::string> folderFiles;
    std::vector<std::pair<int, std::string>> added;
    int nextHandle = 1;
    bool dirty = false;

    void Release() {
        if (map) {
            // Drops the fonts and patterns the map keeps for its fontsets, then the map.
            if (PANGO_IS_FC_FONT_MAP(map)) pango_fc_font_map_shutdown(PANGO_FC_FONT_MAP(map));
            g_object_unref(map);
        }
        if (config) FcConfigDestroy(config);
        map = nullptr;
        config = nullptr;
        families.clear();
        ++generation;
    }
    ~FontState() { Release(); }
};

FontState& State() {
    static FontState state;
    return state;
}

bool IsFontFile(const std::filesystem::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".ttf" || ext == ".otf" || ext == ".ttc";
}

// The families a file holds; empty when fontconfig cannot read it as a font.
std::vector<std::string> FamiliesOf(const std::string& file) {
    std::vector<std::string> out;
    int count = 0;
    for (int index = 0; index < std::max(1, count) && index < 16; ++index) {
        FcPattern* pat = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(file.c_str()), index, nullptr, &count);
        if (!pat) break;
        FcChar8* family = nullptr;
        if (FcPatternGetString(pat, FC_FAMILY, 0, &family) == FcResultMatch && family) {
            out.emplace_back(reinterpret_cast<const char*>(family));
        }
        FcPatternDestroy(pat);
    }
    return out;
}

// Makes the configuration from the folder's files and the added ones; answers how many of
// the folder's files were taken.
int Build(FontState& st) {
    st.Release();
    st.dirty = false;
    std::vector<std::string> files = st.folderFiles;
    for (const auto& [handle, file] : st.added) files.push_back(file);
    if (files.empty()) return 0;
    FcConfig* config = FcConfigCreate();
    if (!config) return 0;
    std::set<std::string> families;
    int loaded = 0, folderLoaded = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::vector<std::string> fams = FamiliesOf(files[i]);
        if (fams.empty()) continue;  // damaged or not a font
        if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(files[i].c_str()))) continue;
        families.insert(fams.begin(), fams.end());
        ++loaded;
        if (i < st.folderFiles.size()) ++folderLoaded;
    }
    if (loaded == 0) {
        FcConfigDestroy(config);
        return 0;
    }
    st.config = config;
    st.families.assign(families.begin(), families.end());
    st.map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (st.map && PANGO_IS_FC_FONT_MAP(st.map)) {
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(st.map), config);
    }
    return folderLoaded;
}

std::optional<std::uintmax_t> FontFileSize(const std::filesystem::path& p) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p, ec) || !IsFontFile(p)) return std::nullopt;
    const auto size = std::filesystem::file_size(p, ec);
    if (ec || size == 0 || size > kMaxFontFile) return std::nullopt;
    return size;
}

}  // namespace

int LoadPrivateFonts(const std::filesystem::path& folder) {
    FontState& st = State();
    st.tried = true;
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!FontFileSize(it->path())) continue;
        files.push_back(it->path());
        if (files.size() >= kMaxFontFiles) break;
    }
    std::sort(files.begin(), files.end());  // the same order, so the same fallback, everywhere
    st.folderFiles.clear();
    for (const auto& f : files) st.folderFiles.push_back(f.string());
    return Build(st);
}

int AddPrivateFontFile(const std::filesystem::path& file) {
    FontState& st = State();
    if (!FontFileSize(file) || st.added.size() >= kMaxFontFiles) return 0;
    if (FamiliesOf(file.string()).empty()) return 0;
    const int handle = st.nextHandle++;
    st.added.emplace_back(handle, file.string());
    st.dirty = true;
    return handle;
}

bool RemovePrivateFont(int handle) {
    FontState& st = State();
    auto it = std::find_if(st.added.begin(), st.added.end(), [&](const auto& a) { return a.first == handle; });
    if (it == st.added.end()) return false;
    st.added.erase(it);
    st.dirty = true;
    return true;
}

std::vector<std::string> AddedPrivateFontFiles() {
    std::vector<std::string> out;
    for (const auto& [handle, file] : State().added) out.push_back(file);
    return out;
}

void ReleasePrivateFonts() {
    FontState& st = State();
    st.Release();
    st.folderFiles.clear();
    st.added.clear();
    st.dirty = false;
    st.tried = false;
}

std::vector<std::string> PrivateFontFamilies() {
    FontState& st = State();
    if (st.dirty) Build(st);
    return st.families;
}

const char* FallbackFamilies() { return "DejaVu Sans,WenQuanYi Micro Hei"; }

PangoFontMap* UiFontMap() {
    FontState& st = State();
    if (!st.tried) LoadPrivateFonts(ProgramFolder() / "Font");
    else if (st.dirty) Build(st);
    if (!st.map) {
        // No private fonts: the system's, through a map of our own so release stays ours.
        st.map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    }
    return st.map;
}

unsigned UiFontGeneration() { return State().generation; }

}  // namespace tolv::ui

// fontconfig keeps the character sets of the fonts it scanned in caches of its own that it
// frees only at FcFini, which a program cannot call while cairo may still hold its fonts;
// the leak checker of sanitizer builds is told so, nothing else. The same for the message
// bus library that SDL's desktop integration loads: it keeps a buffer for the process's life.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }

// Pango makes fontconfig load its configuration on a thread of its own and hands the result
// over through glib's locks, which the thread checker cannot see into (the libraries are not
// built for it): what it reports inside fontconfig, Pango's font map and glib is that
// hand-over, not a race of ours.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libfontconfig.so\nrace:libpangoft2-1.0.so\nrace:libglib-2.0.so\n";
}
