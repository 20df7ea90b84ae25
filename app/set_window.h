#pragma once
// The settings and online-update window CSetWnd: the language choice, the list of updatable
// parts (CUpdateInfoListItemUI rows of the skin) and the date of the first opening, kept in
// "updatetime.config". GetInstalledVersion reads the program's installed version.
#include <vector>

#include "app/secondary_window.h"
#include "catalogue/catalogue_tables.h"
#include "core/json_file_store.h"
#include "platform/ui/list.h"

inline constexpr int SET_WINDOW_WIDTH = 630;
inline constexpr int SET_WINDOW_HEIGHT = 500;
inline constexpr const wchar_t* UPDATE_TIME_FILE = L"updatetime.config";

// The installed version from the brand's uninstall entry ("DisplayVersion", a text value):
// the dots removed, the leading decimal number of the rest (1.0.155 gives 10155); 0 when the
// value is missing or no text.
int GetInstalledVersion();
// The local date as "updatetime.config" keeps it: year-month-day without zero padding.
std::string UpdateDateText(int year, int month, int day);

// One row of the update list: its state 0-8 sets the row's status text, progress, done mark,
// check box and colours.
class CUpdateInfoListItemUI : public tolv::ui::CListContainerElementUI {
public:
    static tolv::ui::CControlUI* CreateInstance();
    tolv::ui::CDuiString GetClass() const override;  // "UpdateInfoListItemUI"
    void* GetInterface(const wchar_t* pstrName) override;

    void SetNewRevision(const tolv::ui::CDuiString& text);
    // The text of "updateRev"; empty when the row has no such control.
    tolv::ui::CDuiString GetNewRevision();
    void SetOldRevision(const tolv::ui::CDuiString& text);
    void SetStatusText(const tolv::ui::CDuiString& key);
    void ShowProgress(bool show);
    void ShowDone(bool show);
    void SetProgress(int value);
    int GetProgress() const { return m_nProgress; }
    bool IsChecked();
    void SetChecked(bool checked);
    void SetCheckEnabled(bool enabled);
    void SetCheckTextColor(tolv::ui::DWORD color);
    void SetCheckDisabledTextColor(tolv::ui::DWORD color);
    void SetCheckSelectedTextColor(tolv::ui::DWORD color);
    int GetUpdateState() const { return m_nState; }
    // Unchanged or above 8: nothing.
    void SetUpdateState(int state);
    bool IsHotRow() const { return m_bHot; }

    bool Activate() override;
    void DoEvent(tolv::ui::TEventUI& event) override;
    void PaintBkColor(tolv::ui::IRenderEngine& render) override { DrawItemBk(render); }
    // The row's background, framed in the list's hot colour while hot and not checked.
    void DrawItemBk(tolv::ui::IRenderEngine& render);

private:
    tolv::ui::CControlUI* Child(tolv::ui::CControlUI*& cache, const wchar_t* name);
    tolv::ui::COptionUI* Check();

    int m_nState = 0;
    int m_nProgress = 0;
    bool m_bHot = false;
    tolv::ui::CControlUI* m_pNewRev = nullptr;
    tolv::ui::CControlUI* m_pOldRev = nullptr;
    tolv::ui::CControlUI* m_pStatusText = nullptr;
    tolv::ui::CControlUI* m_pStatusIng = nullptr;
    tolv::ui::CControlUI* m_pProgressValue = nullptr;
    tolv::ui::CControlUI* m_pStatusOk = nullptr;
    tolv::ui::CControlUI* m_pCheck = nullptr;
};

class CSetWnd : public CSecondaryWnd {
public:
    CSetWnd();
    tolv::ui::SIZE GetWindowSize() const;
    void SetMainWindow(tolv::Hwnd mainWindow, int languageIndex);
    void SetUpdateRows(const std::vector<UpdateInfoRow>& rows) { m_updateRows = rows; }
    const std::vector<UpdateInfoRow>& GetUpdateRows() const { return m_updateRows; }
    const std::string& GetLastCheckDate() const { return m_sLastCheck; }
    int GetLanguageIndex() const { return m_nLanguage; }
    using WindowImplBase::GetPaintManager;

protected:
    const wchar_t* GetWindowClassName() const override { return L"SetWnd"; }
    tolv::ui::CDuiString GetSkinFile() override { return L"setwnd.xml"; }
    void InitWindow() override;
    void OnWindowClick(tolv::ui::TNotifyUI& msg) override;
    void OnNotify(tolv::ui::TNotifyUI& msg) override;
    tolv::LResult HandleCustomMessage(tolv::ui::UINT uMsg, tolv::WParam wParam, tolv::LParam lParam,
                                      bool& bHandled) override;

private:
    void FillLanguages();
    void ReadLastCheckDate();
    std::vector<CUpdateInfoListItemUI*> Rows();
    void ResizeToFixedSize();

    tolv::ui::CControlUI* m_pLaterBtn = nullptr;
    tolv::ui::CListUI* m_pUpdateList = nullptr;
    tolv::ui::CComboUI* m_pLanguageCombo = nullptr;
    tolv::Hwnd m_hMainWnd = tolv::kNullHwnd;
    int m_nLanguage = -1;
    std::vector<UpdateInfoRow> m_updateRows;
    std::string m_sLastCheck;
    JsonFileStore m_store;
};
