#pragma once
// The firmware update window CUpdateWnd: switches the current device's command I/O off,
// starts the model's upgrade program from "DefaultData" and follows the status the program
// broadcasts until a final one, when the I/O goes on again.
#include "app/secondary_window.h"

inline constexpr int UPDATE_WINDOW_WIDTH = 800;
inline constexpr int UPDATE_WINDOW_HEIGHT = 572;
// Sides of an update: the device's own firmware, or its receiver's.
inline constexpr int UPDATE_SIDE_RECEIVER = 0;
inline constexpr int UPDATE_SIDE_DEVICE = 1;
// Pages of "update_switch".
inline constexpr int UPDATE_PAGE_START = 0;
inline constexpr int UPDATE_PAGE_PROGRESS = 1;
inline constexpr int UPDATE_PAGE_RESULT = 2;

// The upgrade program of a model and side (a file name in "DefaultData"), or null.
const wchar_t* UpgradeProgramFor(int modelIndex, int side);
// Whether the device (wired version W) or receiver side (receiver version R) of a model is
// below its threshold; 0 versions are never offered.
bool IsUpdateOffered(int modelIndex, int side, uint32_t version);

namespace tolv::ui {
class CTabLayoutUI;
class CProgressUI;
}

class CUpdateWnd : public CSecondaryWnd {
public:
    CUpdateWnd();
    void SetModelIndex(int modelIndex) { m_nModelIndex = modelIndex; }
    // Stores both and shows "message_text_25" (device) or "message_text_34" (receiver).
    void SetSideAndOwner(int side, tolv::Hwnd mainWindow);
    int GetModelIndex() const { return m_nModelIndex; }
    int GetSide() const { return m_nSide; }
    using WindowImplBase::GetPaintManager;

protected:
    const wchar_t* GetWindowClassName() const override { return L"UpdateWnd"; }
    tolv::ui::CDuiString GetSkinFile() override { return L"UpdateWnd.xml"; }
    void InitWindow() override;
    void OnWindowClick(tolv::ui::TNotifyUI& msg) override;
    tolv::LResult HandleCustomMessage(tolv::ui::UINT uMsg, tolv::WParam wParam, tolv::LParam lParam,
                                      bool& bHandled) override;

private:
    void StartUpdate();
    void ShowResult(const wchar_t* textKey);
    void SelectPage(int page);
    void SetIoEnabled(bool on);

    int m_nModelIndex = -1;
    int m_nSide = UPDATE_SIDE_DEVICE;
    tolv::Hwnd m_hMainWnd = tolv::kNullHwnd;
    tolv::ui::CControlUI* m_pFinishBtn = nullptr;
    tolv::ui::CTabLayoutUI* m_pSwitch = nullptr;
    tolv::ui::CProgressUI* m_pProgress = nullptr;
    tolv::ui::CControlUI* m_pTip = nullptr;
};
