#pragma once
// The control base: identity (name, class, interface lookup), the generic fields the
// program keeps its data in (text, tooltip, user data, tag), state (visible, enabled,
// focused, hot), geometry (fixed sizes and position, padding, float), look (background
// colour and image, border), attributes from strings, events and painting.
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/ui/render.h"
#include "platform/ui/ui_types.h"
#include "platform/winmsg/timers.h"

namespace tolv::ui {

class CPaintManagerUI;

// State bits of buttons, options and list elements.
inline constexpr UINT UISTATE_FOCUSED = 0x01;
inline constexpr UINT UISTATE_SELECTED = 0x02;
inline constexpr UINT UISTATE_DISABLED = 0x04;
inline constexpr UINT UISTATE_HOT = 0x08;
inline constexpr UINT UISTATE_PUSHED = 0x10;
inline constexpr UINT UISTATE_CAPTURED = 0x40;

// Largest size, position or padding a skin may give; larger values are cut to it, so sums
// over thousands of controls stay far from overflow.
inline constexpr int kMaxSkinDimension = 100000;

class CControlUI {
public:
    CControlUI();
    virtual ~CControlUI();
    CControlUI(const CControlUI&) = delete;
    CControlUI& operator=(const CControlUI&) = delete;

    virtual CDuiString GetClass() const;
    // This control viewed as the named class ("Label", "Button", ...), or null.
    virtual void* GetInterface(const wchar_t* pstrName);

    const CDuiString& GetName() const { return m_sName; }
    void SetName(const CDuiString& name);
    // The shown text: with the resource-text flag the stored text is a language key and the
    // current language's text for it is answered.
    virtual CDuiString GetText() const;
    virtual void SetText(const CDuiString& text);
    // The text as stored, without translation.
    const CDuiString& GetRawText() const { return m_sText; }
    bool IsResourceText() const { return m_bResourceText; }
    void SetResourceText(bool resource);
    CDuiString GetToolTip() const;
    void SetToolTip(const CDuiString& tip) { m_sToolTip = tip; }
    const CDuiString& GetUserData() const { return m_sUserData; }
    void SetUserData(const CDuiString& data) { m_sUserData = data; }
    uintptr_t GetTag() const { return m_pTag; }
    void SetTag(uintptr_t tag) { m_pTag = tag; }
    // Notifications of controls with this name go to the notify pump registered under it.
    const CDuiString& GetVirtualWnd() const;
    void SetVirtualWnd(const CDuiString& name) { m_sVirtualWnd = name; }

    virtual bool IsVisible() const { return m_bVisible && m_bInternVisible; }
    virtual void SetVisible(bool visible = true);
    // Visibility given by an ancestor (a hidden container hides its children).
    virtual void SetInternVisible(bool visible = true);
    // Enabled in itself and in every container around it: a disabled container disables
    // what it holds, for input and for painting.
    virtual bool IsEnabled() const { return m_bEnabled && (!m_pParent || m_pParent->IsEnabled()); }
    // The control's own flag, whatever its containers say.
    bool IsSelfEnabled() const { return m_bEnabled; }
    virtual void SetEnabled(bool enable = true);
    bool IsFocused() const { return m_bFocused; }
    virtual void SetFocus();
    bool IsMouseEnabled() const { return m_bMouseEnabled; }
    void SetMouseEnabled(bool enable) { m_bMouseEnabled = enable; }
    bool IsKeyboardEnabled() const { return m_bKeyboardEnabled; }
    void SetKeyboardEnabled(bool enable) { m_bKeyboardEnabled = enable; }
    bool IsContextMenuUsed() const { return m_bMenuUsed; }
    void SetContextMenuUsed(bool used) { m_bMenuUsed = used; }
    int GetCursor() const { return m_nCursor; }
    void SetCursor(int cursor) { m_nCursor = cursor; }

    // Geometry. Fixed sizes, positions and paddings are stored as the skin gives them and
    // answered scaled for the paint manager's DPI.
    const RECT& GetPos() const { return m_rcItem; }
    virtual void SetPos(RECT rc, bool bNeedInvalidate = true);
    int GetWidth() const { return m_rcItem.Width(); }
    int GetHeight() const { return m_rcItem.Height(); }
    RECT GetPadding() const;
    void SetPadding(RECT rc);
    SIZE GetFixedXY() const;
    void SetFixedXY(SIZE sz);
    int GetFixedWidth() const;
    void SetFixedWidth(int cx);
    int GetFixedHeight() const;
    void SetFixedHeight(int cy);
    bool IsFloat() const { return m_bFloat; }
    void SetFloat(bool isFloat = true);
    // The size a layout should give: the fixed width and height (0 = stretch).
    virtual SIZE EstimateSize(SIZE szAvailable);

    DWORD GetBkColor() const { return m_dwBackColor; }
    void SetBkColor(DWORD color);
    const CDuiString& GetBkImage() const { return m_sBkImage; }
    void SetBkImage(const CDuiString& image);
    const CDuiString& GetForeImage() const { return m_sForeImage; }
    void SetForeImage(const CDuiString& image);
    DWORD GetDisabledBkColor() const { return m_dwDisabledBkColor; }
    void SetDisabledBkColor(DWORD color);
    DWORD GetBorderColor() const { return m_dwBorderColor; }
    void SetBorderColor(DWORD color);
    int GetBorderSize() const { return m_nBorderSize; }
    void SetBorderSize(int size);
    // Width and height of the corner ellipses of the background and border (0: square).
    SIZE GetBorderRound() const;
    void SetBorderRound(SIZE round);

    // One attribute by name (names without regard to case); unknown names and values that
    // do not parse are ignored. "style" applies a named style of the paint manager.
    virtual void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue);
    // name="value" pairs separated by blanks, as in Default and Style elements.
    void ApplyAttributeList(const CDuiString& list);

    CPaintManagerUI* GetManager() const { return m_pManager; }
    CControlUI* GetParent() const { return m_pParent; }
    virtual void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true);
    // Runs once, when the control first joins a paint manager.
    virtual void DoInit() {}
    // The top-most visible, mouse-enabled control at the point (this or a child), or null.
    virtual CControlUI* FindControlAt(POINT pt);
    // Calls visit for this control and every descendant, parents first; stops when visit
    // answers true and answers that control.
    virtual CControlUI* FindControl(const std::function<bool(CControlUI*)>& visit);

    // Runs the event through DoEvent, unless the control has left its paint manager.
    void Event(TEventUI& event);
    virtual void DoEvent(TEventUI& event);
    // The control's action ("click" for a button); false when disabled or hidden.
    virtual bool Activate();

    virtual bool DoPaint(IRenderEngine& render, const RECT& rcPaint);
    virtual void PaintBkColor(IRenderEngine& render);
    virtual void PaintBkImage(IRenderEngine& render);
    virtual void PaintStatusImage(IRenderEngine& render);
    virtual void PaintText(IRenderEngine& render);
    virtual void PaintBorder(IRenderEngine& render);
    virtual void PaintForeColor(IRenderEngine& render);
    virtual void PaintForeImage(IRenderEngine& render);
    // Draws an image description over this control (the extended form with a tint).
    bool DrawImage(IRenderEngine& render, const CDuiString& image, const CDuiString& modify = CDuiString(),
                   const TImageTint& tint = {});

    void Invalidate();
    bool IsUpdateNeeded() const { return m_bUpdateNeeded; }
    void NeedUpdate();
    void NeedParentUpdate();

    // The owner id of this control's timers (see CPaintManagerUI::SetTimer).
    TimerOwner GetTimerOwner();
    // 0 while the control never set a timer.
    TimerOwner PeekTimerOwner() const { return m_timerOwner; }

protected:
    // The press of a button-like control, kept in its state bits: a press inside an enabled
    // control pushes and captures it; the button coming up releases it and activates the
    // control when it comes up inside. True when the event was a press or a release.
    bool TrackPress(UINT& state, const TEventUI& event);
    // Sends a notification from this control through its paint manager.
    void Notify(const wchar_t* type, WParam wParam = 0, LParam lParam = 0);
    int Scale(int v) const;
    // A skin number cut to [lowest, kMaxSkinDimension]; wide, so that a difference of two
    // ints cannot overflow on the way.
    static int ClampDim(long long v, int lowest = -kMaxSkinDimension);

    CPaintManagerUI* m_pManager = nullptr;
    CControlUI* m_pParent = nullptr;
    CDuiString m_sName;
    CDuiString m_sText;
    CDuiString m_sToolTip;
    CDuiString m_sUserData;
    CDuiString m_sVirtualWnd;
    uintptr_t m_pTag = 0;
    bool m_bResourceText = false;
    bool m_bVisible = true;
    bool m_bInternVisible = true;
    bool m_bEnabled = true;
    bool m_bFocused = false;
    bool m_bMouseEnabled = true;
    bool m_bKeyboardEnabled = true;
    bool m_bMenuUsed = false;
    bool m_bFloat = false;
    bool m_bUpdateNeeded = true;
    bool m_bInited = false;
    int m_nCursor = 0;
    RECT m_rcItem;
    RECT m_rcPadding;
    SIZE m_cXY;
    SIZE m_cxyFixed;
    DWORD m_dwBackColor = 0;
    DWORD m_dwDisabledBkColor = 0;
    DWORD m_dwBorderColor = 0;
    int m_nBorderSize = 0;
    SIZE m_cxyBorderRound;
    CDuiString m_sBkImage;
    CDuiString m_sForeImage;
    TimerOwner m_timerOwner = 0;
};

// Whether control is root or lies inside it (its own parts, such as a scroll bar, included).
inline bool IsInsideControl(const CControlUI* control, const CControlUI* root) {
    for (const CControlUI* c = control; c; c = c->GetParent()) {
        if (c == root) return true;
    }
    return false;
}

// The first descendant of root (root itself excluded) with that name; null for an empty name
// or when there is none.
inline CControlUI* FindNamedDescendant(CControlUI& root, std::wstring_view name) {
    if (name.empty()) return nullptr;
    return root.FindControl([&](CControlUI* c) { return c != &root && c->GetName() == name; });
}

// The named descendant of root as a T, kept in cache once found. A kept control that has left
// root (removed, perhaps freed) is forgotten before use and looked up again, so the caller never
// reaches through a stale pointer; a control of another kind counts as missing.
template <class T>
T* FindKeptDescendant(CControlUI& root, T*& cache, std::wstring_view name) {
    if (cache && !root.FindControl([&](CControlUI* c) {
            return c != &root && c->GetName() == name && dynamic_cast<T*>(c) == cache;
        })) {
        cache = nullptr;
    }
    if (!cache) cache = dynamic_cast<T*>(FindNamedDescendant(root, name));
    return cache;
}

}  // namespace tolv::ui
