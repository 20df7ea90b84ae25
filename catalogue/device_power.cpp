/*
 * Turns a battery report into a picture on a child control. SetPowerReport stores the bytes and
 * passes the first two to SetPowerLevel, which gets the file name from PowerLevelImage and sets it
 * as the background. Showing or hiding the battery area is a separate call that leaves the stored
 * report alone.
 */
#include "catalogue/device_power.h"

#include <algorithm>
#include <cstring>

#include "platform/ui/paint_manager.h"

using tolv::ui::CControlUI;
using tolv::ui::CDuiString;

CDuiString PowerLevelImage(uint8_t level, bool charging) {
    struct Band {
        uint8_t upTo;
        const wchar_t* name;
    };
    // The limits must stay ascending because the first one not below the level wins: 10 stops at
    // "6_10", 11 goes on to "11_20". Level 0 falls into "1_5".
    static constexpr Band kBands[] = {
        {5, L"1_5"},     {10, L"6_10"},   {20, L"11_20"}, {30, L"21_30"}, {40, L"31_40"},
        {50, L"41_50"},  {60, L"51_60"},  {70, L"61_70"}, {80, L"71_80"}, {90, L"81_90"},
    };
    // Kept when no band matches, so 91 to 255 all show as full.
    const wchar_t* band = L"100";
    for (const Band& b : kBands) {
        if (level <= b.upTo) {
            band = b.name;
            break;
        }
    }
    return CDuiString(L"power/device_") + band + (charging ? L"_powering.png" : L"_power.png");
}

CControlUI* CMpDevicePowerUI::CreateControl() { return new CMpDevicePowerUI; }

CDuiString CMpDevicePowerUI::GetClass() const { return L"MpDevicePower"; }

void* CMpDevicePowerUI::GetInterface(const wchar_t* pstrName) {
    return CHorizontalLayoutUI::GetInterface(pstrName);
}

bool CMpDevicePowerUI::Activate() {
    if (!CHorizontalLayoutUI::Activate()) return false;
    if (GetManager()) GetManager()->SendNotify(this, L"selectchanged");
    return true;
}

void CMpDevicePowerUI::DoEvent(tolv::ui::TEventUI& event) { CHorizontalLayoutUI::DoEvent(event); }

void CMpDevicePowerUI::ShowPowerLayout(int flag) {
    if (CControlUI* layout = tolv::ui::FindKeptDescendant(*this, m_pPowerLayout, L"device_power_Layout")) layout->SetVisible(flag != 0);
}

void CMpDevicePowerUI::SetPowerReport(const uint8_t* data, size_t length) {
    // Clearing first keeps bytes of a longer, earlier report from surviving behind a shorter one.
    m_report.fill(0);
    if (data) std::memcpy(m_report.data(), data, std::min(length, m_report.size()));
    SetPowerLevel(m_report[0], m_report[1]);
}

void CMpDevicePowerUI::SetPowerLevel(uint8_t level, uint8_t charging) {
    if (CControlUI* status = tolv::ui::FindKeptDescendant(*this, m_pPowerStatus, L"device_power_status")) {
        status->SetBkImage(PowerLevelImage(level, charging != 0));
    }
}
