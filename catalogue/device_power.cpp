#include "catalogue/device_power.h"

#include <string_view>

using tolv::ui::CControlUI;

CControlUI* CMpDevicePowerUI::CreateControl() { return new CMpDevicePowerUI; }

tolv::ui::CDuiString CMpDevicePowerUI::GetClass() const { return L"MpDevicePower"; }

void* CMpDevicePowerUI::GetInterface(const wchar_t* pstrName) {
    return CHorizontalLayoutUI::GetInterface(pstrName);
}

void CMpDevicePowerUI::ShowPowerLayout(int flag) {
    if (!m_pPowerLayout) {
        constexpr std::wstring_view kName = L"device_power_Layout";
        m_pPowerLayout = FindControl([&](CControlUI* c) { return c != this && c->GetName() == kName; });
    }
    if (m_pPowerLayout) m_pPowerLayout->SetVisible(flag != 0);
}
