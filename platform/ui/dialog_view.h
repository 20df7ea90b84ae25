#pragma once
// The window of the kit that shows a dialog: one control per item at the item's rectangle
// (buttons, labels, edits, check boxes, progress bars, group boxes, and a text box for the
// multi-line edits and rich edits that shows their last lines in their colours). The dialog's
// items stay the truth: the view copies them whenever the dialog says they changed, and hands
// a user's click and typing back to the dialog. UI thread only.
#include <map>
#include <utility>

#include "platform/ui/dialog.h"
#include "platform/ui/window.h"

namespace tolv::ui {

class CDialogView final : public WindowImplBase {
public:
    explicit CDialogView(CDialog& dialog) : m_dialog(dialog) {}
    ~CDialogView() override;

    // Creates the window, hidden, at the dialog's client size; kNullHwnd when it cannot be made.
    Hwnd Open();
    // Copies the dialog's caption, visibility and items into the window and its controls.
    void Sync();
    // The control that shows an item, or null.
    CControlUI* ControlOf(int id) const;
    // While a modal window owned by this one is up, the user's input here is dropped.
    void BlockInput(bool block) { m_blocked += block ? 1 : -1; }

    // The private message that asks the view to copy the dialog's state.
    static constexpr UINT kSyncMessage = WM_USER + 0x7F1;

protected:
    const wchar_t* GetWindowClassName() const override { return L"#32770"; }
    CDuiString GetSkinFile() override { return CDuiString(); }
    LResult HandleMessage(UINT uMsg, WParam wParam, LParam lParam) override;
    LResult OnCreate(UINT uMsg, WParam wParam, LParam lParam, bool& bHandled) override;
    void Notify(TNotifyUI& msg) override;

private:
    CControlUI* MakeControl(const DialogItem& item);
    void Apply(CControlUI& control, const DialogItem& item);
    // The paint manager's font of an item's text; -1 for the dialog's own.
    int FontOf(const DialogItem& item);

    CDialog& m_dialog;
    std::map<int, CControlUI*> m_controls;  // owned by the paint manager's tree
    std::map<std::pair<int, bool>, int> m_fonts;  // height and weight to font id
    bool m_syncing = false;
    int m_blocked = 0;
};

}  // namespace tolv::ui
