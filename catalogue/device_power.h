#pragma once
// The battery indicator of one catalogued model, held as a page of the main window's power
// tab layout. The device page says whether the model has a battery (the battery area is
// hidden otherwise) and hands it each power status report it reads; the charge is shown as
// one of eleven images, each in a charging and a not-charging variant.
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/ui/container.h"

// Bytes of a power status report the indicator keeps.
inline constexpr size_t POWER_REPORT_SIZE = 64;

// The image of a charge level: "power/device_<band>_power.png", or "..._powering.png" while
// charging.
tolv::ui::CDuiString PowerLevelImage(uint8_t level, bool charging);

class CMpDevicePowerUI : public tolv::ui::CHorizontalLayoutUI {
public:
    static tolv::ui::CControlUI* CreateControl();

    tolv::ui::CDuiString GetClass() const override;  // "MpDevicePower"
    void* GetInterface(const wchar_t* pstrName) override;
    // The layout's activation, then "selectchanged" when there is a paint manager.
    bool Activate() override;
    void DoEvent(tolv::ui::TEventUI& event) override;

    void SetDeviceKind(int kind, int variant) {
        m_nKind = kind;
        m_nVariant = variant;
    }
    int GetDeviceKind() const { return m_nKind; }
    int GetDeviceVariant() const { return m_nVariant; }

    // Shows "device_power_Layout" when the flag is non-zero, hides it otherwise; nothing
    // without that child.
    void ShowPowerLayout(int flag);
    // Keeps at most POWER_REPORT_SIZE bytes of the report (the rest of the buffer zero), then
    // shows byte 0 as the level and byte 1 as the charging flag. A short report reads its
    // missing bytes as 0; a null report as empty.
    void SetPowerReport(const uint8_t* data, size_t length);
    const std::array<uint8_t, POWER_REPORT_SIZE>& GetPowerReport() const { return m_report; }
    // Sets the background image of "device_power_status"; nothing without that child.
    void SetPowerLevel(uint8_t level, uint8_t charging);

private:
    tolv::ui::CControlUI* m_pPowerLayout = nullptr;
    tolv::ui::CControlUI* m_pPowerStatus = nullptr;
    std::array<uint8_t, POWER_REPORT_SIZE> m_report{};
    int m_nKind = 0;
    int m_nVariant = 0;
};
