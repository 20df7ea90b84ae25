#include "app/skin_frame.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/diagnostics.h"
#include "platform/base/debug_out.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/ui/container.h"
#include "platform/ui/dialog.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/ui_string.h"
#include "platform/winmsg/messages.h"

using namespace tolv::ui;

namespace {

constexpr UINT IDI_SKIN_FRAME_ICON = 128;
constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr uint32_t WM_NCCALCSIZE = 0x0083;
constexpr uint32_t WM_NCPAINT = 0x0085;

std::vector<std::string> ReadLines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

bool IsSection(const std::string& line, std::string* name) {
    const std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
    if (name) *name = t.substr(1, t.size() - 2);
    return true;
}

bool SameText(const std::string& a, const std::string& b) {
    return ToLower(tolv::Utf8ToWide(a)) == ToLower(tolv::Utf8ToWide(b));
}

}  // namespace

bool WriteIniValue(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                   const std::wstring& value) {
    const std::filesystem::path file = tolv::ToFsPath(path);
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    std::vector<std::string> lines = ReadLines(file);
    const std::string s = tolv::WideToUtf8(section), k = tolv::WideToUtf8(key), v = tolv::WideToUtf8(value);
    // Keys and values are one line each: a line break in a value would make a key of its own.
    if (v.find_first_of("\r\n") != std::string::npos || k.find_first_of("\r\n=") != std::string::npos) return false;
    bool inSection = false, done = false;
    size_t sectionEnd = lines.size();
    bool sectionFound = false;
    for (size_t i = 0; i < lines.size() && !done; ++i) {
        std::string name;
        if (IsSection(lines[i], &name)) {
            if (inSection) {
                sectionEnd = i;
                break;
            }
            inSection = SameText(name, s);
            sectionFound = sectionFound || inSection;
            continue;
        }
        if (!inSection) continue;
        const size_t eq = lines[i].find('=');
        if (eq != std::string::npos && SameText(Trim(lines[i].substr(0, eq)), k)) {
            lines[i] = k + "=" + v;
            done = true;
        }
    }
    if (!done) {
        if (!sectionFound) {
            lines.push_back("[" + s + "]");
            sectionEnd = lines.size();
        }
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), k + "=" + v);
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines) out << line << "\r\n";
    return static_cast<bool>(out);
}

std::wstring ReadIniValue(const std::wstring& path, const std::wstring& section, const std::wstring& key) {
    bool inSection = false;
    for (const std::string& line : ReadLines(tolv::ToFsPath(path))) {
        std::string name;
        if (IsSection(line, &name)) {
            inSection = SameText(name, tolv::WideToUtf8(section));
            continue;
        }
        const size_t eq = line.find('=');
        if (inSection && eq != std::string::npos && SameText(Trim(line.substr(0, eq)), tolv::WideToUtf8(key))) {
            return tolv::Utf8ToWide(Trim(line.substr(eq + 1)));
        }
    }
    return {};
}

CSkinFrame::CSkinFrame(tolv::Hwnd parent, CControlUI* anchor) : m_hParent(parent), m_pAnchor(anchor) {
    Create(tolv::kNullHwnd, L"skinframe", WS_POPUP | WS_VISIBLE, WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
}

CSkinFrame::~CSkinFrame() { DestroyFromDestructor(); }

void CSkinFrame::OnCreate() {
    SetIcon(IDI_SKIN_FRAME_ICON);
    m_pm.Init(GetHWND(), GetWindowClassName());
    CDialogBuilder builder;
    CControlUI* root = builder.Create(L"skin.xml", nullptr, nullptr, &m_pm);
    if (!root) {
        tolv::OutputDebugText(L"skin picker not loaded: " + builder.GetError());
        return;
    }
    m_pm.AttachDialog(root);
    m_pm.AddNotifier(this);
    const SIZE init = m_pm.GetInitSize();
    // Under the anchor, right edges aligned, in the screen coordinates of the parent's client.
    int x = 0, y = 0;
    if (CWindowWnd* parent = CWindowWnd::FromHandle(m_hParent); parent && m_pAnchor) {
        const RECT pr = parent->GetWindowRect();
        const RECT ar = m_pAnchor->GetPos();
        x = pr.left + ar.right - init.cx;
        y = pr.top + ar.bottom;
    }
    MoveWindow({x, y, x + init.cx, y + init.cy});
    m_pm.SetClientSize(init);
    m_pm.UpdateLayout();
}

void CSkinFrame::WriteSkinIni(const wchar_t* flags, const std::wstring& image) {
    const std::wstring folder = GetUserDataFolder();
    if (folder.empty()) return;
    const std::wstring path = folder + SKIN_INI_FILE;
    if (!WriteIniValue(path, L"SKINIMAGE", L"FLAGS", flags) || !WriteIniValue(path, L"SKINIMAGE", L"IMAGE", image)) {
        tolv::OutputDebugText(L"main.ini not written: " + path);
    }
}

void CSkinFrame::Notify(TNotifyUI& msg) {
    if (msg.sType != L"click" || !msg.pSender) return;
    const CDuiString name = ToLower(msg.pSender->GetName());
    auto& observer = GetSkinObserver();
    if (name == L"skin_image_btn") {
        const CDuiString image = msg.pSender->GetUserData();
        observer.SendToAll({false, 0, image});
        WriteSkinIni(L"1", image);
    } else if (name == L"skin_color_btn") {
        observer.SendToAll({true, msg.pSender->GetBkColor(), CDuiString()});
    } else if (name == L"skin_color" || name == L"skin_image") {
        if (auto* tab = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(L"skin_tab"))) tab->SelectItem(name == L"skin_color" ? 1 : 0);
    } else if (name == L"skin_reset") {
        observer.SendToAll({false, 0, SKIN_RESET_IMAGE});
        WriteSkinIni(L"0", SKIN_RESET_IMAGE);
    } else if (name == L"skin_custom") {
        OpenFileRequest request;
        request.owner = GetHWND();
        request.defaultExtension = L"png";
        request.initialName = L"*.png";
        request.flags = OFN_HIDEREADONLY;
        request.filter = L"(*.png) | *.png |(*.*)|*.*||";
        if (const auto chosen = GetOpenFileName(request)) observer.SendToAll({false, 0, *chosen});
    }
}

tolv::LResult CSkinFrame::HandleMessage(UINT uMsg, tolv::WParam wParam, tolv::LParam lParam) {
    switch (uMsg) {
    case tolv::WM_CREATE: OnCreate(); return 0;
    case tolv::WM_KILLFOCUS: Close(0); return 0;
    case WM_NCCALCSIZE:
    case WM_NCPAINT: return 0;
    case tolv::WM_NCACTIVATE:
        if (IsIconic()) break;
        return wParam == 0 ? 1 : 0;
    default: break;
    }
    tolv::LResult lRes = 0;
    if (m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

void CSkinFrame::OnFinalMessage(tolv::Hwnd) { delete this; }
