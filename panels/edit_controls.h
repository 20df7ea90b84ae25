#pragma once
// The program's own edit and list-row controls: an edit that looks like a label until the
// program starts editing it (in-place renaming), the action-list row with two texts and a
// delay field, and a list row with a hot frame.
#include <memory>

#include "platform/ui/controls.h"
#include "platform/ui/list.h"

class CCustomEditUI;

// The native edit of a CCustomEditUI while it is being edited: typing goes to it, and the
// owner's text follows every change. It ends when the owner loses the focus, and at once when
// the owner goes away, so it never outlives the control it writes to.
class CCustomEditWnd {
public:
    explicit CCustomEditWnd(CCustomEditUI* owner);
    ~CCustomEditWnd();
    CCustomEditWnd(const CCustomEditWnd&) = delete;
    CCustomEditWnd& operator=(const CCustomEditWnd&) = delete;

    // Takes the owner's state; all its text is selected, so the first key replaces it.
    void Init();
    bool IsInitialised() const { return m_bInit; }
    void SelectAll() { m_bAllSelected = true; }
    bool IsAllSelected() const { return m_bAllSelected; }
    // A typed character, backspace included; false when the edit did not take it.
    bool OnChar(wchar_t ch);
    // Enter: "return" from the owner; true when the key was used.
    bool OnKeyDown(wchar_t key);
    // The background for the edit's colour request: 0 for the system colours while the owner
    // keeps its native background unset, else the dark brush's colour (set on the first request).
    tolv::ui::DWORD OnColorRequest();
    CCustomEditUI* GetOwner() const { return m_pOwner; }

private:
    CCustomEditUI* m_pOwner;
    bool m_bInit = false;
    bool m_bAllSelected = false;
    bool m_bCaretShown = false;
    tolv::ui::DWORD m_brush = 0;  // 0 until the first colour request made it
};

class CCustomEditUI : public tolv::ui::CEditUI {
public:
    ~CCustomEditUI() override;
    static tolv::ui::CControlUI* CreateInstance();

    tolv::ui::CDuiString GetClass() const override;
    void* GetInterface(const wchar_t* pstrName) override;
    // "click"; no native edit is opened by it.
    bool Activate() override;
    void DoEvent(tolv::ui::TEventUI& event) override;
    void PaintBkColor(tolv::ui::IRenderEngine& render) override;
    void PaintText(tolv::ui::IRenderEngine& render) override;

    CCustomEditWnd* GetNativeEdit() const { return m_pWindow.get(); }
    // The native edit ends: the owner is repainted and forgets it.
    void CloseNativeEdit();

private:
    friend class CCustomEditWnd;
    std::unique_ptr<CCustomEditWnd> m_pWindow;
};

// An action-list row built from "XML\CustomControlXML\ComboEditElementItem.xml", holding
// "text1", "text2" and "delay_edit".
class CComboEditContainerElementUI : public tolv::ui::CListContainerElementUI {
public:
    static tolv::ui::CControlUI* CreateInstance();
    tolv::ui::CDuiString GetClass() const override;
    void* GetInterface(const wchar_t* pstrName) override;
    void DoInit() override;
    // The row images of a list element have no effect on this row.
    void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
    void DoEvent(tolv::ui::TEventUI& event) override;

    tolv::ui::CControlUI* GetText1() const { return m_pText1; }
    tolv::ui::CControlUI* GetText2() const { return m_pText2; }
    tolv::ui::CEditUI* GetDelayEdit() const { return m_pDelayEdit; }

private:
    tolv::ui::CControlUI* m_pText1 = nullptr;
    tolv::ui::CControlUI* m_pText2 = nullptr;
    tolv::ui::CEditUI* m_pDelayEdit = nullptr;
};

// A list row with a one-pixel frame while hot and "itemactivate" / "menu" notifications.
class CCloudShareListItemUI : public tolv::ui::CListContainerElementUI {
public:
    static tolv::ui::CControlUI* CreateInstance();
    tolv::ui::CDuiString GetClass() const override;
    void* GetInterface(const wchar_t* pstrName) override;
    bool Activate() override;
    void DoEvent(tolv::ui::TEventUI& event) override;
    void PaintBkColor(tolv::ui::IRenderEngine& render) override;
};
