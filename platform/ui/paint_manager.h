#pragma once
// The paint manager of one window: its control tree, name lookup, notifiers, option
// groups, control timers, focus, hot and captured controls, the DPI object, image cache,
// fonts, Default and Style attribute lists, and the translation of window messages into
// control events. UI thread only.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/ui/control.h"
#include "platform/ui/render.h"
#include "platform/ui/ui_types.h"

namespace tolv::ui {

// number * numerator / denominator, rounded half away from zero, computed wide (as Windows'
// MulDiv); cut to the int range; -1 for a zero denominator.
int MulDiv(int number, int numerator, int denominator);

// Scale between the skin's 96-DPI pixels and the window's. Both ways round (MulDiv), so a
// value scaled up and back is the value again.
class CDPI {
public:
    int GetDPI() const { return m_nDPI; }
    int GetScale() const;  // percent
    void SetScale(int dpi);
    int Scale(int v) const;
    void Scale(RECT* rc) const;
    void Scale(SIZE* sz) const;
    void Scale(POINT* pt) const;
    int ScaleBack(int v) const;
    void ScaleBack(RECT* rc) const;

private:
    int m_nDPI = 96;
};

struct TImageInfo {
    int nX = 0;  // width
    int nY = 0;  // height
    CDuiString sPath;
};

// A drop-down shown over the window's controls (a combo's list), part of the same window:
// painted after the tree and hit before it. The manager closes it on a press outside it (a
// press on its owner only closes it), the wheel outside it, the window losing the focus or
// changing size, and its owner leaving the window, hiding or being disabled.
class IPopupUI {
public:
    virtual ~IPopupUI() = default;
    // The control under the point, which lies inside the pop-up (its owner for the pop-up's
    // empty parts).
    virtual CControlUI* FindPopupControlAt(POINT pt) = 0;
    virtual void PaintPopup(IRenderEngine& render, const RECT& rcPaint) = 0;
    // The manager's request to close; the pop-up calls ClosePopup of the manager in turn.
    virtual void DismissPopup() = 0;
};

class CPaintManagerUI {
public:
    CPaintManagerUI();
    ~CPaintManagerUI();
    CPaintManagerUI(const CPaintManagerUI&) = delete;
    CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

    // Process-wide settings of the kit.
    static void SetInstance(void* instance);
    static CDuiString GetInstancePath();  // the program folder, ending in "/"
    static void SetResourcePath(const CDuiString& path);
    static CDuiString GetResourcePath();  // ends in "/"
    // 1: the skin comes from plain files (the only kind here).
    static void SetResourceType(int type);
    static int GetResourceType();
    // Runs the message loop of the calling thread until WM_QUIT, with the windows on the
    // display (RunDisplayLoop); answers its code.
    static int MessageLoop();
    // Applies one DPI to every paint manager of the program.
    static void SetAllDPI(int dpi);
    // Lays out and repaints every window (their texts changed, say with the language).
    static void InvalidateAll();
    // The screen the windows are placed on (centring); 1920 x 1080 unless set.
    static void SetScreenSize(SIZE size);
    static SIZE GetScreenSize();

    void Init(Hwnd hwnd, const wchar_t* name = nullptr);
    Hwnd GetPaintWindow() const { return m_hWnd; }
    const CDuiString& GetName() const { return m_sName; }
    SIZE GetClientSize() const { return m_szClient; }
    void SetClientSize(SIZE size);
    SIZE GetInitSize() const { return m_szInit; }
    void SetInitSize(int cx, int cy);

    // Takes ownership of the tree and initialises it; the old tree is destroyed (after the
    // event being handled, when one is).
    bool AttachDialog(CControlUI* root);
    CControlUI* GetRoot() const { return m_pRoot; }
    // Gives a control added to the tree its manager and joins its names and groups.
    void InitControls(CControlUI* control, CControlUI* parent = nullptr);
    // Forgets everything the manager holds about a control that leaves it: names, option
    // groups, timers, focus, hot and captured state.
    void ReapObjects(CControlUI* control);
    // Deletes a removed control now, or after the event being handled when it may still be
    // on the call stack.
    void AddDelayedCleanup(CControlUI* control);
    // ReapObjects for a control, all its descendants and their own parts (scroll bars):
    // nothing the manager holds points into the tree afterwards.
    void ReapTree(CControlUI* control);
    // A control that became hidden loses the focus, the hot and the pressed state.
    void ControlHidden(CControlUI* control);
    // A control that became disabled: it and everything inside it lose the focus, the hot
    // and the pressed state.
    void ControlDisabled(CControlUI* control);
    // The hovered control, when it is control or inside it, gets its mouse leave now.
    void LeaveHover(CControlUI* control);
    // A container's children changed places: the first control of each name may now be
    // another one.
    void ControlsReordered() { m_bNamesDirty = true; }

    // The first control of that name in the tree (a control before its children, children
    // in their container's order), or null.
    CControlUI* FindControl(const CDuiString& name);
    CControlUI* FindControl(POINT pt);
    CControlUI* FindSubControlByName(CControlUI* parent, const CDuiString& name);
    CControlUI* FindSubControlByClass(CControlUI* parent, const CDuiString& className, int index = 0);

    bool AddNotifier(INotifyUI* notifier);
    bool RemoveNotifier(INotifyUI* notifier);
    void SendNotify(TNotifyUI& msg);
    void SendNotify(CControlUI* control, const wchar_t* type, WParam wParam = 0, LParam lParam = 0);
    bool AddMessageFilter(IMessageFilterUI* filter);
    bool RemoveMessageFilter(IMessageFilterUI* filter);

    bool AddOptionGroup(const CDuiString& group, CControlUI* control);
    const std::vector<CControlUI*>* GetOptionGroup(const CDuiString& group) const;
    void RemoveOptionGroup(const CDuiString& group, CControlUI* control);
    void RemoveAllOptionGroups();

    // Control timers on the platform clock; they reach the control as UIEVENT_TIMER with
    // wParam = id. False without a window.
    bool SetTimer(CControlUI* control, UINT id, UINT elapseMs);
    // Any thread: asks the window's thread to arm that timer of the control with this timer
    // owner (CControlUI::GetTimerOwner, taken on the UI thread). The control is looked up in
    // the window when the request arrives, so one that has left it by then is not reached and
    // the request is dropped. False when the request could not be posted.
    static bool PostSetTimer(Hwnd window, TimerOwner owner, UINT id, UINT elapseMs);
    bool KillTimer(CControlUI* control, UINT id);
    void KillTimer(CControlUI* control);

    // Shows the owner's pop-up at rc (a new rectangle when it is open already); one pop-up at a
    // time: another one open is dismissed first. The owner must be in this window.
    void OpenPopup(CControlUI* owner, IPopupUI* popup, const RECT& rc);
    // Forgets the owner's pop-up (nothing when another is open) and repaints where it was.
    void ClosePopup(CControlUI* owner);
    CControlUI* GetPopupOwner() const { return m_pPopupOwner; }
    RECT GetPopupRect() const { return m_rcPopup; }

    CControlUI* GetFocus() const { return m_pFocus; }
    void SetFocus(CControlUI* control);
    CControlUI* GetHot() const { return m_pEventHover; }
    POINT GetMousePos() const { return m_ptLastMouse; }

    CDPI* GetDPIObj() { return &m_dpi; }
    const CDPI* GetDPIObj() const { return &m_dpi; }
    void SetDPI(int dpi);
    // Fonts and sizes follow the new DPI; the tree is laid out again.
    void ResetDPIAssets();

    // Image cache: the size of a PNG file named relative to the resource path (or absolute);
    // null when it cannot be read.
    const TImageInfo* GetImage(const CDuiString& name);
    // An image description parsed, with its file resolved; modify is a further description
    // whose items override (for example a destination).
    const TDrawInfo& GetDrawInfo(const CDuiString& description, const CDuiString& modify = CDuiString());
    CDuiString ResolveFile(const CDuiString& name) const;

    // Fonts by id: this window's own, or with bShared the kit's, which every window sees
    // (its own fonts first). A font change lays every window concerned out and paints it again.
    void AddFont(int id, const CDuiString& name, int size, bool bold, bool underline, bool italic, bool bShared = false);
    // The font of the ids no font has (and of controls that name none).
    void SetDefaultFont(const CDuiString& name, int size, bool bold, bool underline, bool italic, bool bShared = false);
    // Forgets this window's fonts and default font, or with bShared the kit's.
    void RemoveAllFonts(bool bShared = false);
    // The font of an id, else the default font (own, then shared); its size is scaled for the DPI.
    TFontInfo GetFontInfo(int id) const;

    void AddDefaultAttributeList(const CDuiString& controlClass, const CDuiString& list, bool shared = false);
    CDuiString GetDefaultAttributeList(const CDuiString& controlClass) const;
    void AddStyle(const CDuiString& name, const CDuiString& list, bool shared = false);
    CDuiString GetStyle(const CDuiString& name) const;
    // A style of any paint manager (for controls not yet in a tree), shared ones last.
    static CDuiString FindStyle(const CDuiString& name);

    // Lays the tree out now when something changed.
    void UpdateLayout();
    void NeedUpdate() { m_bUpdateNeeded = true; }
    bool IsUpdateNeeded() const { return m_bUpdateNeeded; }
    // The whole window needs painting.
    void Invalidate() { m_bInvalid = true; }
    // A part of the window needs painting; parts add up to their bounding rectangle.
    void Invalidate(const RECT& rc);
    bool IsInvalid() const { return m_bInvalid || !m_rcInvalid.IsEmpty(); }
    // What needs painting, within the client area (empty: nothing).
    RECT GetInvalidRect() const;
    // Paints the whole tree into the engine.
    void Paint(IRenderEngine& render);
    // Paints the controls that meet rcPaint (the engine limits drawing to it); what was
    // invalid inside it is then valid.
    void Paint(IRenderEngine& render, const RECT& rcPaint);

    // Turns a window message into control events; true when it was used.
    bool MessageHandler(UINT uMsg, WParam wParam, LParam lParam, LResult& lRes);

private:
    friend class CControlUI;
    void SendEvent(CControlUI* control, int type, POINT pt, WParam wParam = 0, LParam lParam = 0, wchar_t ch = 0);
    void RebuildNames();
    // The name lookup follows the tree as controls join, leave and are renamed, so a tree
    // that grows by many additions is never walked whole more than once.
    void ListName(CControlUI* control);
    void UnlistName(CControlUI* control, const CDuiString& name);
    void ControlRenamed(CControlUI* control, const CDuiString& oldName);
    // Whether control is in the tree the lookup walks (not a container's own part).
    bool InNamedTree(const CControlUI* control) const;
    CControlUI* TimerTarget(TimerOwner owner) const;
    // Ends one level of event handling; back at the outermost, deletes the delayed cleanup.
    void LeaveEvent();
    void FontsChanged(bool shared);
    // Dismisses the pop-up; true when one was open.
    bool DismissPopup();
    // A pop-up whose owner can no longer take input is dismissed; true while one is open.
    bool PopupLive();

    Hwnd m_hWnd = kNullHwnd;
    CDuiString m_sName;
    SIZE m_szClient;
    SIZE m_szInit;
    CControlUI* m_pRoot = nullptr;
    CControlUI* m_pFocus = nullptr;
    CControlUI* m_pEventHover = nullptr;
    CControlUI* m_pEventClick = nullptr;
    CControlUI* m_pPopupOwner = nullptr;
    IPopupUI* m_pPopup = nullptr;
    RECT m_rcPopup;
    POINT m_ptLastMouse;
    bool m_bUpdateNeeded = true;
    bool m_bInvalid = true;
    RECT m_rcInvalid;
    bool m_bNamesDirty = true;
    int m_nEventDepth = 0;
    // Every control of the tree under each of its names; the first one is the one the lookup
    // answers, unless a removal left the entry to be ordered again.
    struct NamedControls {
        std::vector<CControlUI*> controls;
        bool ordered = true;
    };
    std::unordered_map<CDuiString, NamedControls> m_names;
    std::unordered_set<const CControlUI*> m_listedNames;
    std::vector<INotifyUI*> m_notifiers;
    std::vector<IMessageFilterUI*> m_filters;
    std::map<CDuiString, std::vector<CControlUI*>> m_optionGroups;
    // The groups each member is in, so a control that leaves is taken out of its own groups
    // only: a whole tree leaving (the window closing) costs its size, not its size times
    // every group.
    std::unordered_map<const CControlUI*, std::vector<CDuiString>> m_groupsOf;
    std::unordered_map<TimerOwner, CControlUI*> m_timerControls;
    std::vector<CControlUI*> m_delayedCleanup;
    CDPI m_dpi;
    std::unordered_map<CDuiString, std::optional<TImageInfo>> m_images;
    // Description, then modifying description: found without building a key.
    std::unordered_map<CDuiString, std::unordered_map<CDuiString, TDrawInfo>> m_drawInfos;
    size_t m_drawInfoCount = 0;
    std::map<int, TFontInfo> m_fonts;
    std::optional<TFontInfo> m_defaultFont;
    std::map<CDuiString, CDuiString> m_defaults;
    std::map<CDuiString, CDuiString> m_styles;
};

}  // namespace tolv::ui
