#include "app/private_font.h"

#include <fstream>

#include "platform/base/debug_out.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/ui/ui_fonts.h"

CPrivateFont::CPrivateFont() {
    std::wstring folder = tolv::FromFsPath(tolv::ProgramFolder());
    if (folder.empty() || folder.back() != L'/') folder += L'/';
    if (folder.size() < kPathCapacity) {
        folder.copy(m_path.data(), folder.size());
        m_length = folder.size();
    }
}

bool CPrivateFont::Load(std::wstring_view relativePath) {
    if (m_handle != 0 || m_length == 0) return false;
    // A path that does not fit is not cut to something else: that font is not loaded.
    if (m_length + relativePath.size() + 1 > kPathCapacity) {
        tolv::OutputDebugText(L"font path too long: " + std::wstring(relativePath));
        return false;
    }
    const std::wstring rel = tolv::NormaliseSeparators(relativePath);
    rel.copy(m_path.data() + m_length, rel.size());
    m_length += rel.size();
    m_path[m_length] = L'\0';

    // The kit reads the file itself; it refuses one that is missing, unreadable, empty,
    // oversized or no font.
    const std::filesystem::path file = tolv::ToFsPath(Path());
    if (!std::ifstream(file, std::ios::binary)) return false;
    m_handle = tolv::ui::AddPrivateFontFile(file);
    return m_handle != 0;
}

void CPrivateFont::Release() {
    if (m_handle == 0) return;
    tolv::ui::RemovePrivateFont(m_handle);
    m_handle = 0;
    tolv::OutputDebugText(L"font released: " + std::wstring(Path()));
}

void ProgramFonts::Load() {
    for (size_t i = 0; i < m_fonts.size(); ++i) m_fonts[i].Load(PROGRAM_FONT_FILES[i]);
}

void ProgramFonts::Release() {
    for (size_t i = m_fonts.size(); i-- > 0;) m_fonts[i].Release();
}
