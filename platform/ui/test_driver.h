#pragma once
// Drives a window of the kit by control name, headless: clicks, typing, hover, selection
// and drags go in as window messages at the control's laid-out position, so they take the
// real path (hit testing, events, notifications). Every notification that reaches the
// paint manager's notifiers is recorded. UI thread only.
#include <functional>
#include <memory>
#include <vector>

#include "platform/base/clock.h"
#include "platform/ui/window.h"

namespace tolv::ui {

class UiTestDriver : public INotifyUI {
public:
    struct Record {
        CDuiString type;
        CDuiString sender;
        WParam wParam = 0;
        LParam lParam = 0;
    };

    explicit UiTestDriver(CPaintManagerUI& pm);
    ~UiTestDriver() override;

    // The control of that name, the shown one when several share it.
    CControlUI* Find(const CDuiString& name) const;
    // False when the control is missing, hidden or has no area.
    bool Click(const CDuiString& name);
    bool DoubleClick(const CDuiString& name);
    bool RightClick(const CDuiString& name);
    bool Hover(const CDuiString& name);
    // Moves the pointer out of the window.
    void Leave();
    // Clicks the control (giving it the focus), then types each character as WM_CHAR.
    bool Type(const CDuiString& name, const CDuiString& text);
    bool KeyDown(const CDuiString& name, UINT vk);
    // Combo: opens its list and clicks the item (false when it cannot be reached or was not
    // taken); a combo that is not shown gets the choice directly. List: the user's choice of
    // item index (with notification); tab layout: shows the item; option: a click.
    bool Select(const CDuiString& name, int index);
    // Presses at the control's centre, moves to the point in steps and releases there.
    bool Drag(const CDuiString& name, POINT to, int steps = 4);
    // A point inside the control at the fractions of its width and height.
    POINT PointIn(const CDuiString& name, double fx = 0.5, double fy = 0.5) const;
    void Wheel(const CDuiString& name, int delta);
    void StepTimers(ManualClock& clock, UINT ms);

    const std::vector<Record>& Notifications() const { return m_records; }
    int Count(const CDuiString& type, const CDuiString& sender = CDuiString()) const;
    void Clear() { m_records.clear(); }

    void Notify(TNotifyUI& msg) override;

private:
    LResult Send(UINT msg, WParam wParam, LParam lParam);
    bool Centre(const CDuiString& name, POINT& pt);

    CPaintManagerUI& m_pm;
    std::vector<Record> m_records;
};

// A window built from a skin (a file name or XML text) for tests, with hooks for the
// builder callback and custom messages.
class UiTestWindow : public WindowImplBase {
public:
    explicit UiTestWindow(CDuiString skin) : m_skin(std::move(skin)) {}
    // Creates the window (size from the skin, or w x h) and a driver on it.
    bool Open(int cx = 400, int cy = 300, Hwnd owner = kNullHwnd);
    UiTestDriver& Driver() { return *m_driver; }
    using WindowImplBase::GetPaintManager;

    std::function<CControlUI*(const wchar_t*)> onCreateControl;
    std::function<LResult(UINT, WParam, LParam, bool&)> onCustomMessage;
    std::function<void()> onFinalMessage;

protected:
    const wchar_t* GetWindowClassName() const override { return L"UiTestWnd"; }
    CDuiString GetSkinFile() override { return m_skin; }
    CControlUI* CreateControl(const wchar_t* pstrClass) override;
    // The driver exists before "windowinit" is sent, so it sees it.
    void InitWindow() override;
    LResult HandleCustomMessage(UINT uMsg, WParam wParam, LParam lParam, bool& bHandled) override;
    void OnFinalMessage(Hwnd hWnd) override;

private:
    CDuiString m_skin;
    std::unique_ptr<UiTestDriver> m_driver;
};

}  // namespace tolv::ui
