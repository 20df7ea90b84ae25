#pragma once
// Pop-up menus built from menu XML: <Menu> holding <MenuElement name="..." text="..."
// checked="true"/> items. Choosing an item posts WM_MENUCLICK to the window of the main
// paint manager with a ticket in wParam; the receiver takes the command (the item's name and
// check state, by value) with TakeMenuCommand. Nothing is freed by the receiver.
#include <map>
#include <optional>

#include "platform/ui/list.h"
#include "platform/ui/window.h"

namespace tolv::ui {

// Alignment bits of CMenuWnd::Init: the point is the menu's left, top, right or bottom edge.
inline constexpr DWORD eMenuAlignment_Left = 1 << 1;
inline constexpr DWORD eMenuAlignment_Top = 1 << 2;
inline constexpr DWORD eMenuAlignment_Right = 1 << 3;
inline constexpr DWORD eMenuAlignment_Bottom = 1 << 4;

struct MenuCmd {
    CDuiString szName;
    CDuiString szUserData;
    CDuiString szText;
    bool bChecked = false;
};

// The command a WM_MENUCLICK ticket stands for, once; none for an unknown or taken ticket.
std::optional<MenuCmd> TakeMenuCommand(WParam ticket);

class CMenuUI : public CListUI {
public:
    CDuiString GetClass() const override;
    void* GetInterface(const wchar_t* pstrName) override;
};

class CMenuElementUI : public CListContainerElementUI {
public:
    // What a checked item shows at its left.
    static constexpr const wchar_t* kCheckMark = L"\u2713";
    CMenuElementUI();
    CDuiString GetClass() const override;
    void* GetInterface(const wchar_t* pstrName) override;
    bool GetChecked() const { return m_bChecked; }
    void SetChecked(bool checked);
    void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
    void DoEvent(TEventUI& event) override;
    bool DoPaint(IRenderEngine& render, const RECT& rcPaint) override;

private:
    bool m_bChecked = false;
};

class CMenuWnd : public WindowImplBase {
public:
    CMenuWnd();
    ~CMenuWnd() override;
    // Opens the menu from xml at point, aligned as dwAlignment says, owned by the window of
    // pMainPaintManager. pMenuCheckInfo, when given, supplies check states by name: they are
    // copied, and a click on an item named there reports the toggled state in its command
    // (the caller's map is never written).
    void Init(CControlUI* pOwner, const CDuiString& xml, POINT point, CPaintManagerUI* pMainPaintManager,
              std::map<CDuiString, bool>* pMenuCheckInfo = nullptr,
              DWORD dwAlignment = eMenuAlignment_Left | eMenuAlignment_Top);
    // Closes every open menu.
    static void DestroyMenu();
    // Called by an item of this menu: posts the command and closes the menu.
    void ItemChosen(CMenuElementUI* item);

protected:
    const wchar_t* GetWindowClassName() const override { return L"MenuWnd"; }
    CDuiString GetSkinFile() override { return m_sXml; }
    void InitWindow() override;
    LResult HandleCustomMessage(UINT uMsg, WParam wParam, LParam lParam, bool& bHandled) override;

private:
    CDuiString m_sXml;
    POINT m_ptBase;
    DWORD m_dwAlignment = 0;
    Hwnd m_hMainWnd = kNullHwnd;
    std::map<CDuiString, bool> m_checkInfo;
};

}  // namespace tolv::ui
