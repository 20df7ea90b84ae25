#pragma once
// The page and the logic of an RGB mouse pad: lighting only. On connection it reads the pad's
// identity and loads the profile files; its settings block (21 bytes of a block per profile)
// is read when the pad asks for a refresh on its notification interface and written back
// after a change on the lighting page. The light thread runs the pad's modes, with the pad's
// own wave and the two chases. UI thread unless an operation says otherwise.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "devices/pad/light_block_device.h"

// The pad's listening thread is given this long to end, and a refresh code re-reads the
// settings this much later (a burst of codes re-arms the one timer).
inline constexpr uint32_t PAD_SYNC_STOP_WAIT_MS = 1000;
inline constexpr uint32_t PAD_SYNC_REFRESH_DELAY_MS = 500;

class CQuandrelMousePadDevice : public CLightBlockDevice {
public:
    CQuandrelMousePadDevice();
    ~CQuandrelMousePadDevice() override;

    // The builder callback's factory for the skin tag "QuandrelMousePadDevice".
    static tolv::ui::CControlUI* CreateControl();
    tolv::ui::CDuiString GetClass() const override;  // "QuandrelMousePadDevice"
    void* GetInterface(const wchar_t* pstrName) override;
    CBasicProfiledata& LightProfile() override { return Profile; }

    void InitDevicePage() override;
    // Identity, profile, page, light thread.
    void OnDeviceConnected() override;
    void BindPageControls() override;
    // The pad's own wave (slot 198), run by its light thread under LedLock.
    void StepWave() override;

    // 1 when the information block was read; 0 otherwise (closed channel included).
    int ReadDeviceIdentity();
    // PadSettings: the settings block as the pad's light thread runs it.
    PadSettingsBlock GetPadSettings() const { return GetSettingsBlock(); }
    // UI thread: the light mode and its state change together under LedLock.
    void SetPadSettings(const PadSettingsBlock& settings) { SetSettingsBlock(settings); }
    const std::vector<tolv::ui::CDuiString>& GetMacroNames() const { return MacroNames; }
    const std::vector<tolv::ui::CDuiString>& GetDefaultLightNames() const { return DefaultLightNames; }
    const std::vector<int>& GetDefaultLightVisible() const { return DefaultLightVisible; }
    const std::vector<tolv::ui::CDuiString>& GetAreaLightNames() const { return AreaLightNames; }
    const std::vector<tolv::ui::CDuiString>& GetUserLightNames() const { return UserLightNames; }
    CBasicProfiledata& GetProfile() { return Profile; }

protected:
    CBasicProfiledata Profile;
};
