#pragma once
// A horizontal layout that is one option of a group: it holds any children (a label, an
// edit, buttons) and is still selected as one item, exactly one per group. The profile and
// macro name rows are made of it.
#include "platform/ui/container.h"

class CHorizontalLayoutOptionUI : public tolv::ui::CHorizontalLayoutUI {
public:
    ~CHorizontalLayoutOptionUI() override;

    tolv::ui::CDuiString GetClass() const override;
    void* GetInterface(const wchar_t* pstrName) override;
    void SetManager(tolv::ui::CPaintManagerUI* pManager, tolv::ui::CControlUI* pParent, bool bInit = true) override;
    // Inside a group a click only selects; outside one it toggles.
    bool Activate() override;
    // Disabled, it keeps only its selected state.
    void SetEnabled(bool enable = true) override;
    void DoEvent(tolv::ui::TEventUI& event) override;
    void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
    void PaintBkColor(tolv::ui::IRenderEngine& render) override;
    void PaintStatusImage(tolv::ui::IRenderEngine& render) override;
    void PaintForeImage(tolv::ui::IRenderEngine& render) override;

    // Becoming selected in a group deselects the group's others silently and then, with
    // notify, sends "selectchanged"; becoming deselected in a group sends nothing.
    virtual void Selected(bool selected, bool notify = true);
    bool IsSelected() const { return m_bSelected; }
    const tolv::ui::CDuiString& GetGroup() const { return m_sGroupName; }
    void SetGroup(const tolv::ui::CDuiString& group);
    tolv::ui::UINT GetState() const { return m_uButtonState; }
    tolv::ui::DWORD GetSelectedBkColor() const { return m_dwSelectedBkColor; }

private:
    bool m_bSelected = false;
    tolv::ui::CDuiString m_sGroupName;
    tolv::ui::DWORD m_dwSelectedBkColor = 0;
    tolv::ui::CDuiString m_sSelectedImage;
    tolv::ui::CDuiString m_sSelectedHotImage;
    tolv::ui::CDuiString m_sSelectedPushedImage;
    tolv::ui::CDuiString m_sSelectedForeImage;
    tolv::ui::CDuiString m_sSelectedDisabledImage;
    tolv::ui::UINT m_uButtonState = 0;
};
