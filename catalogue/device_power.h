#pragma once
// The battery indicator of one catalogued model, held as a page of the main window's power
// tab layout. So far: its class and the battery area that models without a battery hide.
#include "platform/ui/container.h"

class CMpDevicePowerUI : public tolv::ui::CHorizontalLayoutUI {
public:
    static tolv::ui::CControlUI* CreateControl();

    tolv::ui::CDuiString GetClass() const override;  // "MpDevicePower"
    void* GetInterface(const wchar_t* pstrName) override;

    // Finds the child "device_power_Layout" on first use and shows it when the flag is
    // non-zero, hides it otherwise; nothing without that child.
    void ShowPowerLayout(int flag);

private:
    tolv::ui::CControlUI* m_pPowerLayout = nullptr;
};
