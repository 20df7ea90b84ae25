/*
 * Adds to the lighting-only base what is particular to a mouse pad: its description, its profile
 * document, its identity read and its wave. On connection the identity is read, the profile loaded
 * and shown, and the light thread started last. That thread calls StepWave, so the destructor ends
 * it before any member goes away.
 */
#include "devices/pad/quandrel_mouse_pad_device.h"

#include <algorithm>
#include <string>

#include "core/diagnostics.h"
#include "devices/mouse/mouse_session.h"
#include "panels/device_profile.h"

using tolv::ui::CContainerUI;
using tolv::ui::CControlUI;
using tolv::ui::CDuiString;

namespace {

constexpr const wchar_t* kPadClass = L"QuandrelMousePadDevice";
constexpr const wchar_t* kPadInterface = L"QuandrelMousePadDevice";

// The refresh delay comes before the stop wait; both are plain integers, so swapping them would
// compile unnoticed.
constexpr LightBlockKind kPadKind{DEVICE_KIND_MOUSEPAD,       L"pad",
                                  L"Pad",                     L"mousepad_device_key_light",
                                  L"ConfigControlItemItem",   PAD_SYNC_REFRESH_DELAY_MS,
                                  PAD_SYNC_STOP_WAIT_MS,      true};

void Trace(const std::wstring& what, int result) { DebugOut(what + L", result " + std::to_wstring(result)); }

}  // namespace


CQuandrelMousePadDevice::CQuandrelMousePadDevice() : CLightBlockDevice(kPadKind) {
    // This cannot move to the base constructor, because Profile does not exist until the base part
    // is complete.
    Profile.SetDefaultProfilePath(GetDefaultProfilePath());
}

// The light thread runs the pad's own kernel: it ends while the pad is still whole.
CQuandrelMousePadDevice::~CQuandrelMousePadDevice() { FinishLightThread(); }

CControlUI* CQuandrelMousePadDevice::CreateControl() { return new CQuandrelMousePadDevice; }

CDuiString CQuandrelMousePadDevice::GetClass() const { return CDuiString(kPadClass); }

void* CQuandrelMousePadDevice::GetInterface(const wchar_t* pstrName) {
    // The null test comes first because a string view must not be built from a null pointer. The
    // view compares the text, not the address.
    if (pstrName && std::wstring_view(pstrName) == kPadInterface) return this;
    return CQuandrelUSBDevice::GetInterface(pstrName);
}

// ---- connection ----

void CQuandrelMousePadDevice::OnDeviceConnected() {
    // The result is not used: a failed identity read does not keep the profile from loading or the
    // lights from running.
    ReadDeviceIdentity();
    ReloadProfile();
    ApplyStateToUi();
    // Started after the profile is in the block, so the first step already draws the profile's
    // mode.
    StartLightThread();
}

int CQuandrelMousePadDevice::ReadDeviceIdentity() {
    CUsbHidComm& channel = CommandChannel;
    if (!channel.IsOpened()) return 0;
    mouse_io::Session session(channel);
    session.Begin();
    // Read into a local block, so a failed read leaves the earlier DeviceInfo in place.
    DeviceInfoBlock info{};
    const int result = channel.ReadDeviceInfo(info.data());
    if (result != HID_OK) {
        Trace(L"ReadDeviceIdentity: the pad's information was not read", result);
        return 0;
    }
    DeviceInfo = info;
    return 1;
}

// ---- the page ----

void CQuandrelMousePadDevice::InitDevicePage() { BindPageControls(); }

void CQuandrelMousePadDevice::BindPageControls() {
    if (ClearPageWithoutSkin()) return;
    auto* container = dynamic_cast<CContainerUI*>(FindPageControl(Kind.pictureContainer));
    if (container) {
        BindKeyAndLedButtons(*container);
        // A panel that is already selected is kept.
        if (!SelectPanel) SelectPanel = container;
    }
    BindProfileAndLightPanels();
    // Has to follow the binding above, which finds DeviceProfileItem.
    if (DeviceProfileItem) DeviceProfileItem->SelectOperationTab(FUNCTION_TAB_KEYS);
}

// ---- lighting ----

void CQuandrelMousePadDevice::StepWave() {
    // A reference without a lock: it stays valid because the light thread holds LedLock for the
    // whole step.
    const PadSettingsBlock& s = SettingsBlock();
    const uint8_t fx = s[PAD_BYTE_FX];
    const uint8_t level = BrightnessOf(s[PAD_BYTE_LIGHT]);
    const size_t leds = std::min(Light.LedColorWords.size(), LIGHT_LED_LIMIT);
    if (s[PAD_BYTE_MULTICOLOR]) {
        Light.EffectPhase = StepPhase(fx, COLOR_WHEEL_SIZE, Light.EffectPhase, 1);
        // Neighbouring LEDs lie 7 entries apart. Before any wrap, phase 10 gives LED 0 entry 11
        // and LED 1 entry 18.
        size_t b = (Light.EffectPhase + 1u) % COLOR_WHEEL_SIZE;
        for (size_t i = 0; i < leds; ++i) {
            Light.LedColorWords[i] = MakeLedWord(ColorWheel[b], level);
            b = (b + 7) % COLOR_WHEEL_SIZE;
        }
        return;
    }
    const RgbColor color{s[PAD_BYTE_RED], s[PAD_BYTE_GREEN], s[PAD_BYTE_BLUE]};
    Light.EffectPhase = StepPhase(fx, WAVE_CURVE_SIZE, Light.EffectPhase, 1);
    size_t w = (Light.EffectPhase + 1u) % WAVE_CURVE_SIZE;
    for (size_t i = 0; i < leds; ++i) {
        // Here the colour is fixed and the curve scales the brightness, with the same spacing of
        // 7.
        Light.LedColorWords[i] = MakeLedWord(color, ScaleByte(level, WaveCurve[w]));
        w = (w + 7) % WAVE_CURVE_SIZE;
    }
}
