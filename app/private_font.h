#pragma once
// One private font of the program: a file of the program folder made available to the UI
// kit's text for as long as the holder keeps it. One holder loads one font.
#include <array>
#include <cstddef>
#include <string_view>

class CPrivateFont {
public:
    // Room for the program folder and a relative path, terminator included.
    static constexpr size_t kPathCapacity = 260;

    // Fills the path with the program folder (ending in a separator).
    CPrivateFont();
    ~CPrivateFont() { Release(); }
    CPrivateFont(const CPrivateFont&) = delete;
    CPrivateFont& operator=(const CPrivateFont&) = delete;

    // Appends the relative path ("\" or "/") to the folder and adds that file. False when the
    // whole path does not fit the buffer (nothing is cut), the file cannot be read, or it is
    // not a font; the font is then absent.
    bool Load(std::wstring_view relativePath);
    // Takes the font away again; nothing happens without one.
    void Release();
    bool Loaded() const { return m_handle != 0; }
    // The path as built by Load (or the folder before it).
    std::wstring_view Path() const { return {m_path.data(), m_length}; }

private:
    std::array<wchar_t, kPathCapacity> m_path{};
    size_t m_length = 0;
    int m_handle = 0;
};

// The program's eight font files, in load order (the last one three times).
inline constexpr std::array<const wchar_t*, 8> PROGRAM_FONT_FILES = {
    L"Font\\MiSans-Light.ttf",          L"Font\\MiSans-Normal.ttf",         L"Font\\MiSans-Regular.ttf",
    L"Font\\MiSans-Semibold.ttf",       L"Font\\MiSans-Thin.ttf",           L"Font\\NotoSansCJKtc-Regular.otf",
    L"Font\\NotoSansCJKtc-Regular.otf", L"Font\\NotoSansCJKtc-Regular.otf",
};

// The eight holders of start-up: loaded in table order, released in the reverse order.
class ProgramFonts {
public:
    // Loads each file of the table into its own holder; a font that fails is simply absent.
    void Load();
    void Release();
    ~ProgramFonts() { Release(); }
    const CPrivateFont& At(size_t i) const { return m_fonts[i]; }

private:
    std::array<CPrivateFont, PROGRAM_FONT_FILES.size()> m_fonts;
};
