#pragma once
// One row of the macro action list, filled from "XML\CustomControlXML\MacroActionControl.xml":
// the key text "macro_action_key_text", the press or release icon "macro_action_ico", the
// pointer-move distance "macro_action_distance_text" and the delay "macro_action_delay_text".
// The tag is unique in the list, the user data holds the event as JSON text, the user-select
// data is "true" on the selected row. UI thread only.
#include "platform/ui/container.h"
#include "platform/ui/controls.h"

inline constexpr tolv::ui::DWORD MACRO_ACTION_TEXT_NORMAL = 0xFFFFFFFF;
inline constexpr tolv::ui::DWORD MACRO_ACTION_TEXT_SELECTED = 0xFF9C89DA;
inline constexpr const wchar_t* MACRO_ACTION_DOWN_NORMAL = L"file='macro/macro_action_down_ico_normal.png'";
inline constexpr const wchar_t* MACRO_ACTION_UP_NORMAL = L"file='macro/macro_action_up_ico_normal.png'";
inline constexpr const wchar_t* MACRO_ACTION_DOWN_SELECT = L"file='macro/macro_action_down_ico_select.png'";
inline constexpr const wchar_t* MACRO_ACTION_UP_SELECT = L"file='macro/macro_action_up_ico_select.png'";

class CMacroActionControlUI : public tolv::ui::CHorizontalLayoutUI {
public:
    static tolv::ui::CControlUI* CreateInstance();
    ~CMacroActionControlUI() override;
    tolv::ui::CDuiString GetClass() const override;
    // A press on the row or one of its parts is that part's "click", which selects the row.
    void DoEvent(tolv::ui::TEventUI& event) override;

    // A language key, shown translated.
    void SetKeyText(const tolv::ui::CDuiString& text);
    tolv::ui::CDuiString GetKeyText();
    // The icon's tag becomes 1 (pressed) or 0, its image the matching one of the row's look.
    void SetUpDown(bool pressed);
    bool IsDown();
    // The pointer move's distance (empty for other events).
    void SetDistanceText(const tolv::ui::CDuiString& text);
    tolv::ui::CDuiString GetDistanceText();
    // "%dms".
    void SetDelay(int milliseconds);
    tolv::ui::CDuiString GetDelay();
    // The selected (or hovered) look, or the normal one.
    void SetSelected(bool selected);
    bool HasSelectedLook() const { return m_bSelectedLook; }

    const tolv::ui::CDuiString& GetUserSelectData() const { return m_sUserSelect; }
    void SetUserSelectData(const tolv::ui::CDuiString& data) { m_sUserSelect = data; }

private:
    tolv::ui::CLabelUI* KeyText();
    tolv::ui::CControlUI* Icon();
    tolv::ui::CLabelUI* DelayText();
    void ApplyIconImage();

    tolv::ui::CLabelUI* m_pKeyText = nullptr;
    tolv::ui::CControlUI* m_pIcon = nullptr;
    tolv::ui::CLabelUI* m_pDelayText = nullptr;
    tolv::ui::CLabelUI* m_pDistanceText = nullptr;
    tolv::ui::CDuiString m_sUserSelect;
    bool m_bSelectedLook = false;
};
