#pragma once
// Windows of the kit: CWindowWnd (a window object with geometry, show state, modal run and
// close with a result), CNotifyPump (message maps from notification type and control name
// to handlers, and virtual windows) and WindowImplBase (a window built from a skin file
// whose messages reach the paint manager and whose notifications reach the message maps).
// UI thread only.
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/ui/paint_manager.h"
#include "platform/ui/ui_types.h"

namespace tolv::ui {

// Window styles the kit looks at (Windows values).
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
inline constexpr UINT CS_DBLCLKS = 0x0008;

class CWindowWnd {
public:
    CWindowWnd() = default;
    virtual ~CWindowWnd();
    CWindowWnd(const CWindowWnd&) = delete;
    CWindowWnd& operator=(const CWindowWnd&) = delete;

    Hwnd GetHWND() const { return m_hWnd; }
    Hwnd GetOwner() const { return m_hOwner; }
    // Creates the window object; WM_CREATE runs before this returns. kNullHwnd on failure.
    Hwnd Create(Hwnd hwndParent, const wchar_t* pstrName, DWORD dwStyle, DWORD dwExStyle, int x = 0, int y = 0,
                int cx = 0, int cy = 0);
    void ShowWindow(bool bShow = true, bool bTakeFocus = true);
    bool IsWindowVisible() const { return m_bVisible; }
    bool IsIconic() const { return m_bIconic; }
    bool IsZoomed() const { return m_bZoomed; }
    // Runs a loop of its own until the window is gone; answers the result given to Close.
    // A WM_QUIT on the way ends the loop and is posted again for the outer loop.
    int ShowModal();
    // Ends the window (posted): the modal loop, if any, answers nRet.
    void Close(UINT nRet = IDOK);
    // Over the owner window when it is one of the kit's, else on the screen.
    void CenterWindow();
    void SetIcon(UINT nRes) { m_nIcon = nRes; }
    UINT GetIcon() const { return m_nIcon; }
    RECT GetWindowRect() const { return m_rcWindow; }
    void MoveWindow(RECT rc);
    LResult SendMessage(UINT uMsg, WParam wParam = 0, LParam lParam = 0);
    bool PostMessage(UINT uMsg, WParam wParam = 0, LParam lParam = 0);

    // The kit's window of a handle, or null.
    static CWindowWnd* FromHandle(Hwnd hwnd);
    // Every live window of the kit, oldest first (the display shows them).
    static std::vector<CWindowWnd*> AllWindows();

protected:
    virtual const wchar_t* GetWindowClassName() const = 0;
    virtual UINT GetClassStyle() const { return 0; }
    // The default handling: WM_CLOSE destroys the window (as its last step), system
    // commands change the show state.
    virtual LResult HandleMessage(UINT uMsg, WParam wParam, LParam lParam);
    // After the window is gone; the object may delete itself here.
    virtual void OnFinalMessage(Hwnd hWnd);
    // Size changes go to the window as WM_SIZE.
    void Resize(int cx, int cy);
    // Stops every further message from reaching the object (called from destructors).
    void DestroyFromDestructor();

private:
    LResult Proc(Hwnd hwnd, UINT uMsg, WParam wParam, LParam lParam);

    Hwnd m_hWnd = kNullHwnd;
    Hwnd m_hOwner = kNullHwnd;
    RECT m_rcWindow;
    bool m_bVisible = false;
    bool m_bIconic = false;
    bool m_bZoomed = false;
    bool m_bDying = false;
    UINT m_nIcon = 0;
    int* m_pModalResult = nullptr;
    // False once the object is gone (a modal run may outlive it).
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Message maps. Handlers bound to a control name run for that sender only; name-bound
// handlers are tried before type-only ones.
class CNotifyPump {
public:
    using Handler = std::function<void(TNotifyUI&)>;
    virtual ~CNotifyPump() = default;

    void BindNotify(const CDuiString& type, Handler handler);
    void BindNotify(const CDuiString& type, const CDuiString& controlName, Handler handler);
    // Notifications of controls whose virtual window is name go to pump.
    bool AddVirtualWnd(const CDuiString& name, CNotifyPump* pump);
    bool RemoveVirtualWnd(const CDuiString& name);
    void NotifyPump(TNotifyUI& msg);
    // Runs the first matching handler; false when none matches.
    bool LoopDispatch(TNotifyUI& msg);

private:
    struct Entry {
        CDuiString type;
        CDuiString name;
        Handler handler;
    };
    std::vector<Entry> m_entries;
    std::map<CDuiString, CNotifyPump*> m_virtualWnds;
};

class WindowImplBase : public CWindowWnd,
                       public CNotifyPump,
                       public INotifyUI,
                       public IMessageFilterUI,
                       public IDialogBuilderCallback,
                       public IQueryControlText {
public:
    WindowImplBase() = default;
    ~WindowImplBase() override;

    CPaintManagerUI& GetPaintManager() { return m_pm; }

    void Notify(TNotifyUI& msg) override;
    CControlUI* CreateControl(const wchar_t* pstrClass) override;
    CDuiString QueryControlText(const CDuiString& key, const CDuiString& controlClass) override;
    LResult MessageHandler(UINT uMsg, WParam wParam, LParam lParam, bool& bHandled) override;

protected:
    virtual CDuiString GetSkinFolder() { return CDuiString(); }
    virtual CDuiString GetSkinFile() = 0;
    virtual void InitWindow() {}
    // Enter: nothing; Esc: closes with IDCANCEL. Answers whether the key was used.
    virtual LResult ResponseDefaultKeyEvent(WParam wParam);

    LResult HandleMessage(UINT uMsg, WParam wParam, LParam lParam) override;
    // Messages the base does not handle itself.
    virtual LResult HandleCustomMessage(UINT uMsg, WParam wParam, LParam lParam, bool& bHandled);
    virtual LResult OnCreate(UINT uMsg, WParam wParam, LParam lParam, bool& bHandled);
    virtual LResult OnClose(UINT uMsg, WParam wParam, LParam lParam, bool& bHandled);
    virtual LResult OnDestroy(UINT uMsg, WParam wParam, LParam lParam, bool& bHandled);
    virtual LResult OnSize(UINT uMsg, WParam wParam, LParam lParam, bool& bHandled);
    virtual LResult OnSysCommand(UINT uMsg, WParam wParam, LParam lParam, bool& bHandled);

    CPaintManagerUI m_pm;
};

}  // namespace tolv::ui
