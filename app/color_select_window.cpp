/*
 * Keeps one working colour, m_dwCurrentColor, in step with the palette, the three channel edits,
 * the preview button and the selected favourite. OnNotify receives a choice from one of these and
 * passes it to the others, mostly through ApplyCurrentColor, which also ends seven-colour mode.
 * The window's initialisation has to put a readable file in place before the two loaders read it.
 * Saving reads colours back from the option controls, so the controls are changed first. The
 * result handed over on confirmation is the colour of the preview button.
 */
#include "app/color_select_window.h"

#include <algorithm>
#include <cwchar>

#include "app/window_messages.h"
#include "platform/base/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/list.h"
#include "core/diagnostics.h"
#include "core/text_util.h"

using namespace tolv::ui;

namespace {

constexpr const char* kRoot = "coloroptioninfo";
constexpr const char* kPresets = "palletDialogcoloroption";
constexpr const char* kPresetSelected = "palletDialogcoloroption_selectitem";
constexpr const char* kFavourites = "palletDialogcollectcoloroption";
constexpr const char* kFavouriteSelected = "palletDialogcollectcoloroption_selectitem";
constexpr const wchar_t* kSevenColorImage = L"common/base1.png";
constexpr const wchar_t* kEdits[3] = {L"color_edit_r", L"color_edit_g", L"color_edit_b"};

// Packs the channels as 0xAARRGGBB with full alpha: 255, 128, 0 gives 0xFFFF8000. Each argument
// must already lie in 0 to 255, or it would spill into its neighbour's bits.
DWORD MakeColor(int r, int g, int b) {
    return 0xFF000000u | static_cast<DWORD>(r) << 16 | static_cast<DWORD>(g) << 8 | static_cast<DWORD>(b);
}

// A stored colour: hexadecimal text; anything else reads as 0.
DWORD ParseColor(const Json::Value& v) {
    if (!v.isString()) return 0;
    // Base 16 accepts the digits with or without 0x and stops at the first character that is no
    // hex digit.
    return static_cast<DWORD>(std::wcstoul(tolv::Utf8ToWide(v.asString()).c_str(), nullptr, 16));
}

CDuiString Indexed(const wchar_t* prefix, int i) { return prefix + std::to_wstring(i); }

}  // namespace

CColorSelectWnd::CColorSelectWnd() : CSecondaryWnd(L"CColorSelectWnd") {
    // The palette's own notification is not in the window's map; it is the palette's handler.
    BindNotify(L"colorchanged", [this](TNotifyUI& msg) { OnNotify(msg); });
}

// An empty result means that there is no user data folder; SaveColorList then writes nothing.
std::wstring CColorSelectWnd::UserFile() const {
    const std::wstring folder = GetUserDataFolder();
    return folder.empty() ? std::wstring() : folder + COLOR_OPTION_FILE;
}

void CColorSelectWnd::InitWindow() {
    FindFrameControls();
    m_pLaterBtn = m_pm.FindControl(L"laterbtn");
    // The control is asked for its palette interface by class name, so m_pPallet can stay null;
    // its users test it before each use.
    m_pPallet = static_cast<CColorPaletteUI*>(
        m_pm.FindControl(L"Pallet") ? m_pm.FindControl(L"Pallet")->GetInterface(L"ColorPalette") : nullptr);
}

void CColorSelectWnd::SelectPaletteColor(DWORD color) {
    if (m_pPallet) m_pPallet->SetSelectColor(color);
}

void CColorSelectWnd::ShowChannels(DWORD color) {
    // Alpha is dropped: 0xFFFF8000 is shown as 255, 128 and 0.
    const int channels[3] = {int(color >> 16 & 0xFF), int(color >> 8 & 0xFF), int(color & 0xFF)};
    for (int c = 0; c < 3; ++c) {
        if (CControlUI* edit = m_pm.FindControl(kEdits[c])) edit->SetText(std::to_wstring(channels[c]));
    }
}

void CColorSelectWnd::SetPreviewImage(bool sevenColor) {
    // An empty image name removes the picture, so that the button's background colour shows.
    if (CControlUI* show = m_pm.FindControl(L"color_show_btn")) show->SetBkImage(sevenColor ? kSevenColorImage : L"");
}

void CColorSelectWnd::SetCurrentColor(DWORD color) {
    if (CControlUI* show = m_pm.FindControl(L"color_show_btn")) {
        show->SetBkImage(L"");
        show->SetBkColor(color);
        show->NeedUpdate();
    }
    SelectPaletteColor(color);
    m_dwCurrentColor = color;
    ShowChannels(color);
}

void CColorSelectWnd::SetSevenColor(bool on) {
    m_bSevenColor = on;
    if (auto* option = dynamic_cast<COptionUI*>(m_pm.FindControl(L"7color"))) option->Selected(on, false);
    SetPreviewImage(on);
}

void CColorSelectWnd::EnableSevenColor(bool enable) {
    // The option and its layout are tested apart, so a skin that lacks one still has the other
    // switched.
    auto* option = dynamic_cast<COptionUI*>(m_pm.FindControl(L"7color"));
    if (option) option->SetEnabled(enable);
    if (CControlUI* layout = m_pm.FindControl(L"7color_layout")) layout->SetVisible(enable);
    if (!enable && option) option->Selected(false, false);
}

void CColorSelectWnd::ApplyCurrentColor() {
    // When m_nFavourite is -1 the name built here belongs to none of the slots 0 to 19, and only
    // the preview is changed.
    auto* favourite = dynamic_cast<COptionUI*>(m_pm.FindControl(Indexed(L"collect_color_option_", m_nFavourite)));
    if (favourite && favourite->IsSelected()) {
        favourite->SetBkColor(m_dwCurrentColor);
        favourite->SetSelectedBkColor(m_dwCurrentColor);
        favourite->Selected(true, true);
        // "1" marks the slot as filled. LoadFavourites shows a stored colour, and OnNotify picks
        // one up, only from a slot with this mark.
        favourite->SetUserData(L"1");
        favourite->SetBorderSize(0);
        // Colour and mark are read back from the controls, so saving comes after they are set.
        SaveFavourites();
    }
    if (CControlUI* show = m_pm.FindControl(L"color_show_btn")) show->SetBkColor(m_dwCurrentColor);
    SetSevenColor(false);
}

void CColorSelectWnd::OnWindowInitialised() {
    const std::wstring user = UserFile();
    // Without a user folder the value stays null; the seeding below is then skipped and the window
    // opens with its defaults.
    Json::Value file = user.empty() ? Json::Value() : m_store.ReadJsonFile(user);
    if (!file.isObject()) {
        // First opening, or a damaged file: the default copy takes its place.
        const Json::Value defaults = m_store.ReadJsonFile(GetDefaultDataFolder() + COLOR_OPTION_FILE);
        if (defaults.isObject() && !user.empty()) {
            // The old file is put aside before the write takes over its path.
            m_store.KeepDamagedCopy(user);
            m_store.WriteJsonFile(user, defaults);
        }
    }
    SetCurrentColor(m_dwCurrentColor);
    // Must follow SetCurrentColor, which clears the preview picture that seven-colour mode needs.
    SetSevenColor(m_bSevenColor);
    LoadPresets();
    LoadFavourites();
}

void CColorSelectWnd::LoadPresets() {
    // The value is const, so looking up a missing member gives null instead of adding it. The
    // object tests come first because jsoncpp allows a lookup by name only on an object or null.
    const Json::Value file = m_store.ReadJsonFile(UserFile());
    if (!file.isObject() || !file[kRoot].isObject()) return;
    const Json::Value& selected = file[kRoot][kPresetSelected];
    // A missing or non-integer entry keeps the preset number the window already has, 4 at first.
    if (selected.isInt()) m_nPreset = selected.asInt();
}

// Restores the favourite slots in three ways: a slot without a stored "color" keeps the skin's
// look, one whose "UserData" is not "1" turns white, and a filled one takes its colour and loses
// its border. For example, "FFFF0000" with "1" shows red, while the same colour with empty user
// data shows white.
void CColorSelectWnd::LoadFavourites() {
    const Json::Value file = m_store.ReadJsonFile(UserFile());
    if (!file.isObject() || !file[kRoot].isObject()) return;
    const Json::Value& root = file[kRoot];
    const Json::Value& list = root[kFavourites];
    for (int i = 0; i < COLOR_OPTION_COUNT; ++i) {
        auto* option = dynamic_cast<COptionUI*>(m_pm.FindControl(Indexed(L"collect_color_option_", i)));
        if (!option || !list.isArray() || !list.isValidIndex(i) || !list[i].isObject() || !list[i].isMember("color")) {
            continue;
        }
        option->SetBkColor(0xFFFFFFFF);
        option->SetSelectedBkColor(0xFFFFFFFF);
        const Json::Value& data = list[i]["UserData"];
        option->SetUserData(data.isString() ? tolv::Utf8ToWide(data.asString()) : CDuiString());
        if (option->GetUserData() == L"1") {
            const DWORD color = ParseColor(list[i]["color"]);
            option->SetBkColor(color);
            option->SetSelectedBkColor(color);
            option->SetBorderSize(0);
        }
    }
    // The stored number is not taken over. With -1 no slot is current until one is clicked, so a
    // newly picked colour does not overwrite a saved favourite.
    if (root.isMember(kFavouriteSelected)) m_nFavourite = -1;
}

void CColorSelectWnd::SavePresets() { SaveColorList(kPresets, L"color_option_", false, kPresetSelected, m_nPreset); }

void CColorSelectWnd::SaveFavourites() {
    SaveColorList(kFavourites, L"collect_color_option_", true, kFavouriteSelected, m_nFavourite);
}

void CColorSelectWnd::SaveColorList(const char* listKey, const wchar_t* optionPrefix, bool withUserData,
                                    const char* selectedKey, int selected) {
    const std::wstring user = UserFile();
    if (user.empty()) return;
    // The file's other members and the other list are kept as they are.
    Json::Value file = m_store.ReadJsonFile(user);
    // Each level of the wrong type is replaced by an empty one, since jsoncpp cannot index a
    // number or a string. A missing member arrives here as null and is created the same way.
    if (!file.isObject()) file = Json::Value(Json::objectValue);
    Json::Value& root = file[kRoot];
    if (!root.isObject()) root = Json::Value(Json::objectValue);
    Json::Value& list = root[listKey];
    if (!list.isArray()) list = Json::Value(Json::arrayValue);
    for (int i = 0; i < COLOR_OPTION_COUNT; ++i) {
        CControlUI* option = m_pm.FindControl(Indexed(optionPrefix, i));
        // A slot without a control keeps its old entry in the file. Writing beyond the end of the
        // list makes it longer.
        if (!option) continue;
        list[i]["color"] = tolv::WideToUtf8(FormatHex32(option->GetBkColor()));
        if (withUserData) list[i]["UserData"] = tolv::WideToUtf8(option->GetUserData());
    }
    root[selectedKey] = selected;
    m_store.WriteJsonFile(user, file);
}

// Builds the working colour from the typed channels and corrects the edits on the way: "300"
// becomes 255 and "-5" becomes 0. A missing edit counts as 0.
void CColorSelectWnd::ReadChannelEdits() {
    int channels[3] = {};
    for (int c = 0; c < 3; ++c) {
        CControlUI* edit = m_pm.FindControl(kEdits[c]);
        if (!edit) continue;
        const CDuiString text = edit->GetText();
        // Out of range both ways is brought into the byte (a negative typed value included).
        const int v = std::clamp(ParseLeadingInt(text), 0, 255);
        // Comparing the texts also catches other spellings of a valid number, such as "007", which
        // is rewritten as "7".
        if (text.empty() || std::to_wstring(v) != text) edit->SetText(std::to_wstring(v));
        channels[c] = v;
    }
    m_dwCurrentColor = MakeColor(channels[0], channels[1], channels[2]);
}

void CColorSelectWnd::OnNotify(TNotifyUI& msg) {
    // Handled before the sender test because initialisation does not depend on a sender.
    if (msg.sType == L"windowinit") return OnWindowInitialised();
    if (!msg.pSender) return;
    const CDuiString name = LowerSenderName(msg);
    if (msg.sType == L"selectchanged") {
        std::wstring prefix;
        int number = 0;
        // "collect_color_option_7" is taken apart into its prefix and 7; a name without such a
        // number is ignored.
        if (!SplitIndexedName(name, prefix, number)) return;
        if (prefix == L"color_option_") {
            m_nPreset = number;
            SavePresets();
            m_dwCurrentColor = msg.pSender->GetBkColor();
            SelectPaletteColor(m_dwCurrentColor);
            // If a favourite is selected, the preset's colour is stored in it as well.
            ApplyCurrentColor();
            ShowChannels(m_dwCurrentColor);
        } else if (prefix == L"collect_color_option_") {
            m_nFavourite = number;
            // An empty slot only becomes the current one; the next colour picked is then written
            // into it by ApplyCurrentColor.
            if (msg.pSender->GetUserData() != L"1") return;
            SaveFavourites();
            const DWORD color = msg.pSender->GetBkColor();
            // m_dwCurrentColor is left alone here; confirming reads the favourite's colour from
            // the preview.
            if (CControlUI* show = m_pm.FindControl(L"color_show_btn")) show->SetBkColor(color);
            SetSevenColor(false);
            SelectPaletteColor(color);
            ShowChannels(color);
        }
    } else if (msg.sType == L"checkclick") {
        if (name != L"7color") return;
        auto* option = dynamic_cast<COptionUI*>(msg.pSender);
        m_bSevenColor = option && option->IsSelected();
        SetPreviewImage(m_bSevenColor);
    } else if (msg.sType == L"killfocus") {
        if (name != L"color_edit_r" && name != L"color_edit_g" && name != L"color_edit_b") return;
        // This has already corrected the edits, so ShowChannels is not called afterwards.
        ReadChannelEdits();
        SelectPaletteColor(m_dwCurrentColor);
        ApplyCurrentColor();
    } else if (msg.sType == L"colorchanged") {
        // Names are compared in lower case, so the control "Pallet" matches here.
        if (name != L"pallet" || !m_pPallet) return;
        m_dwCurrentColor = m_pPallet->GetSelectColor();
        ApplyCurrentColor();
        ShowChannels(m_dwCurrentColor);
    }
}

void CColorSelectWnd::OnWindowClick(TNotifyUI& msg) {
    if (msg.pSender && msg.pSender->GetName() == L"okbtn") {
        if (!m_pPallet) return Close(COLOR_RESULT_NO_PALETTE);
        CControlUI* show = m_pm.FindControl(L"color_show_btn");
        // The preview holds the last choice from any source, favourites included, so it decides
        // the result.
        m_dwCurrentColor = show ? show->GetBkColor() : 0;
        return Close(COLOR_RESULT_CONFIRMED);
    }
    // The second test matters when the skin has no such button: a null sender would equal the null
    // pointer and close the window.
    if (msg.pSender == m_pLaterBtn && m_pLaterBtn) Close(COLOR_RESULT_CLOSED);
}

tolv::LResult CColorSelectWnd::HandleCustomMessage(UINT uMsg, tolv::WParam wParam, tolv::LParam lParam, bool& bHandled) {
    if (uMsg == tolv::WM_DPICHANGED) OnDpiChanged(wParam, lParam);
    else if (uMsg == WM_LANGUAGE_CHANGED) OnLanguageRedraw();
    bHandled = false;
    return 0;
}
