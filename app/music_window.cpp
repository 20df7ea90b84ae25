/*
 * Lets the user edit four styles, each a name and three colour steps, in the window's own
 * m_styles. On "windowinit" the stored values go into the controls; after that, tab, slider and
 * focus-loss notices write changes back at once. SetStyles therefore has to come before that
 * notice, and GetStyles gives the edited set. A control's name ties its notice to a style or a
 * colour channel.
 */
#include "app/music_window.h"

#include <algorithm>

#include "app/window_messages.h"
#include "platform/base/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/list.h"

using namespace tolv::ui;

namespace {

constexpr const wchar_t* kSliders[3] = {L"audio_r_slider", L"audio_g_slider", L"audio_b_slider"};
constexpr const wchar_t* kDefaultNames[4] = {L"第一组", L"第二组", L"第三组", L"第四组"};

CDuiString Tab(int style) { return L"audio_select_tab" + std::to_wstring(style + 1); }
CDuiString NameEdit(int style) { return L"audio_edit_name" + std::to_wstring(style + 1); }

}  // namespace

MusicWnd::MusicWnd() : CSecondaryWnd(L"MusicWnd") {
    // The name edits' focus loss fills an empty name; the window's map does not carry it.
    BindNotify(L"killfocus", [this](TNotifyUI& msg) { OnNotify(msg); });
}

void MusicWnd::ShowStyleColour(int style) {
    if (style < 0 || style > 3) return;
    for (int c = 0; c < 3; ++c) {
        if (auto* slider = dynamic_cast<CSliderUI*>(m_pm.FindControl(kSliders[c]))) {
            slider->SetValue(m_styles.Colours[style][c]);
        }
    }
}

int MusicWnd::SelectedTab() {
    for (int i = 0; i < 4; ++i) {
        if (auto* tab = dynamic_cast<COptionUI*>(m_pm.FindControl(Tab(i))); tab && tab->IsSelected()) return i;
    }
    return 0;
}

void MusicWnd::OnNotify(TNotifyUI& msg) {
    if (msg.sType == L"windowinit") {
        for (const wchar_t* name : kSliders) {
            if (auto* slider = dynamic_cast<CSliderUI*>(m_pm.FindControl(name))) {
                slider->SetMinValue(0);
                slider->SetMaxValue(MUSIC_COLOUR_MAX);
            }
        }
        // A set read from JSON can hold an index up to 255; 200, for example, opens the last tab.
        const int current = std::clamp(m_styles.CurrentIndex, 0, 3);
        if (auto* tab = dynamic_cast<COptionUI*>(m_pm.FindControl(Tab(current)))) tab->Selected(true, true);
        ShowStyleColour(current);
        for (int i = 0; i < 4; ++i) {
            if (CControlUI* edit = m_pm.FindControl(NameEdit(i))) edit->SetText(m_styles.Names[i]);
        }
        return;
    }
    if (!msg.pSender) return;
    const CDuiString name = LowerSenderName(msg);
    if (msg.sType == L"selectchanged") {
        for (int i = 0; i < 4; ++i) {
            if (name != Tab(i)) continue;
            m_styles.CurrentIndex = i;
            ShowStyleColour(i);
        }
    } else if (msg.sType == L"valuechanged") {
        for (int c = 0; c < 3; ++c) {
            if (name != kSliders[c]) continue;
            auto* slider = dynamic_cast<CSliderUI*>(msg.pSender);
            if (!slider) return;
            // The colour goes to the style whose tab is selected at this moment, not to
            // CurrentIndex. The value is held to 0-9, so 12 is stored as 9 and the cast to a byte
            // loses nothing.
            m_styles.Colours[SelectedTab()][c] = static_cast<uint8_t>(std::clamp(slider->GetValue(), 0, MUSIC_COLOUR_MAX));
        }
    } else if (msg.sType == L"killfocus") {
        for (int i = 0; i < 4; ++i) {
            if (name != NameEdit(i)) continue;
            // The default is put into the edit first, so the next line stores that name and not an
            // empty one.
            if (msg.pSender->GetText().empty()) msg.pSender->SetText(kDefaultNames[i]);
            m_styles.Names[i] = msg.pSender->GetText();
        }
    }
}

void MusicWnd::OnWindowClick(TNotifyUI& msg) {
    // The edits are in m_styles whichever way the window closes; the result 1 marks them as
    // confirmed.
    if (msg.pSender && msg.pSender->GetName() == L"okbtn") Close(1);
}

tolv::LResult MusicWnd::HandleCustomMessage(UINT uMsg, tolv::WParam wParam, tolv::LParam lParam, bool& bHandled) {
    if (uMsg == tolv::WM_DPICHANGED) OnDpiChanged(wParam, lParam);
    bHandled = false;
    return 0;
}
