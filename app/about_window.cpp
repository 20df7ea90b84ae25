/*
 * Fills the about window's version label with a translated caption and the version text, and
 * redraws the window's texts when the language changes.
 */
#include "app/about_window.h"

#include "app/window_messages.h"
#include "platform/base/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/list.h"

using namespace tolv::ui;

CDuiString LocalisedText(CPaintManagerUI& pm, const CDuiString& key) {
    CControlUI* label = pm.FindControl(L"text_test");
    if (!label) return key;
    // With this flag on the label takes its text as a language key, so GetText returns the
    // translation.
    label->SetResourceText(true);
    label->SetText(key);
    return label->GetText();
}

CAboutWnd::CAboutWnd() : CSecondaryWnd(L"CAboutWnd") {}

void CAboutWnd::SetSoftwareVersion(const CDuiString& version) {
    CControlUI* label = m_pm.FindControl(L"software_ver_label");
    if (!label) return;
    // The joined text is no key, so the lookup is switched off first.
    label->SetResourceText(false);
    label->SetText(LocalisedText(m_pm, L"software_rev_text") + version);
}

tolv::LResult CAboutWnd::HandleCustomMessage(UINT uMsg, tolv::WParam, tolv::LParam, bool& bHandled) {
    if (uMsg == WM_LANGUAGE_CHANGED) OnLanguageRedraw();
    bHandled = false;
    return 0;
}
