/*
 * Runs the headset's page: it binds the controls, keeps the profile's settings in memory, shows
 * them on the panels, and turns lighting effects into reports for the device. On connection the
 * profile is loaded first, the audio chip's readings go over it, the panels show the result, and
 * the light thread starts. For lighting, StepWave computes one colour word per LED, and
 * RenderLights copies the words under a lock, paints the page's buttons and sends the packed
 * frame. Power status takes a separate path from the command channel to the power widget and the
 * main window.
 */
#include "devices/headset/quandrel_hs6533_device.h"

#include <algorithm>
#include <string>

#include "app/message_box.h"
#include "app/window_messages.h"
#include "catalogue/device_power.h"
#include "core/diagnostics.h"
#include "devices/mouse/mouse_session.h"
#include "panels/config_control.h"
#include "panels/device_profile.h"
#include "panels/light_control.h"
#include "panels/voice_controls.h"
#include "platform/base/lock.h"
#include "platform/winmsg/message_loop.h"

using tolv::ui::CContainerUI;
using tolv::ui::CControlUI;
using tolv::ui::CDuiString;

namespace {

constexpr const wchar_t* kHeadsetClass = L"QuandrelHS6533Device";
constexpr LightBlockKind kHeadsetKind{DEVICE_KIND_HEADSET,    L"headset",
                                      L"Headset",             L"hs6533_device_key_light",
                                      L"ConfigControlItem",   HS_SYNC_REFRESH_DELAY_MS,
                                      HS_SYNC_STOP_WAIT_MS,   false};
// The status is six bytes long. Byte 3 is overwritten here with the kind of link, while byte 4 is
// passed to the main window as the device gave it.
constexpr size_t kPowerStatusSize = 6;
constexpr size_t kPowerLinkByte = 3;
constexpr size_t kPowerLevelByte = 4;
constexpr int kCountedCodesPerRound = 4;

void Trace(const std::wstring& what, int result) { DebugOut(what + L", result " + std::to_wstring(result)); }

}  // namespace


CQuandrelHS6533Device::CQuandrelHS6533Device() : CLightBlockDevice(kHeadsetKind) {
    Profile.SetDefaultProfilePath(GetDefaultProfilePath());
    // The headset acts on no code but the refresh code; the counted code goes round by fours.
    SetOtherSyncCodeHandler([this](uint16_t code) {
        // Other codes fail the first test and are not counted. The counter runs 1, 2, 3 and
        // returns to 0 on the fourth counted code. The handler holds this object's address, so it
        // must not run after the object is gone.
        if (code == SYNC_CODE_COUNTED && ++CountedCodes >= kCountedCodesPerRound) CountedCodes = 0;
    });
}

// The light thread runs the headset's own kernel and the listening thread counts into it: both
// end while the headset is still whole.
CQuandrelHS6533Device::~CQuandrelHS6533Device() {
    // Leaving this to a base destructor would be too late: by then virtual calls no longer reach
    // this class, and CountedCodes no longer exists.
    FinishLightThread();
    StopSyncThread();
}

CControlUI* CQuandrelHS6533Device::CreateControl() { return new CQuandrelHS6533Device; }

CDuiString CQuandrelHS6533Device::GetClass() const { return CDuiString(kHeadsetClass); }

void* CQuandrelHS6533Device::GetInterface(const wchar_t* pstrName) {
    // Names are compared by content, and a null name goes on to the base class. The pointer is
    // handed out as void*, so a caller must cast it back to this exact class.
    if (pstrName && std::wstring_view(pstrName) == kHeadsetClass) return this;
    return CQuandrelUSBDevice::GetInterface(pstrName);
}

// ---- connection ----

void CQuandrelHS6533Device::OnDeviceConnected() {
    // The order matters: ReloadProfile replaces the whole settings block, so the chip's values
    // have to be read after it, and the panels are filled only when both are in.
    ReloadProfile();
    ReadAudioSettings();
    ApplyStateToUi();
    StartLightThread();
}

void CQuandrelHS6533Device::PollPowerStatus() { ReadPowerStatus(); }

void CQuandrelHS6533Device::ReadPowerStatus() {
    CUsbHidComm& channel = CommandChannel;
    if (!channel.IsOpened()) return;
    std::array<uint8_t, kPowerStatusSize> status{};
    const int result = channel.ReadStatus(status.data(), uint32_t(status.size()), 0);
    // After a failed read the widget and the window keep the last status they were given.
    if (result != HID_OK) {
        Trace(L"ReadPowerStatus: the headset's power status was not read", result);
        return;
    }
    // The link kind is decided by the channel and not by the device's answer: 1 through the
    // receiver, 0 otherwise.
    status[kPowerLinkByte] = channel.IsReceiverMode() ? 1 : 0;
    if (PowerWidget) PowerWidget->SetPowerReport(status.data(), status.size());
    if (MainWindow != tolv::kNullHwnd) tolv::SendMessage(MainWindow, WM_DEVICE_POWER_STATUS, status[kPowerLevelByte], 0);
}

// ---- profile ----

int CQuandrelHS6533Device::ReloadProfile() {
    CLightBlockDevice::ReloadProfile();
    SystemSetStages = Profile.ReadSystemSetStages();
    // Custom bands are looked up by the selected custom index, the others by preset number. The
    // selection may be -1, which CustomEqValues answers with zeros.
    EqBands = SystemSetStages.EqType == EQ_TYPE_CUSTOM ? CustomEqValues(SystemSetStages.CustomEqSeletIndex)
                                                        : Profile.ReadEqValues(SystemSetStages.EqType);
    // Pads a short list with 0 and cuts a long one, because SetEqBand indexes the bands without
    // looking at their number.
    EqBands.resize(EQ_BAND_COUNT, 0);
    CustomEqNames = Profile.ReadCustomEqNames();
    return 1;
}

// Gives exactly EQ_BAND_COUNT values whatever the profile holds, so callers can index the result
// by band.
std::vector<int32_t> CQuandrelHS6533Device::CustomEqValues(int index) {
    // A custom equaliser with no preset selected (or one a file names that is not there) has no
    // stored values: its bands start at 0.
    const std::vector<std::wstring> names = Profile.ReadCustomEqNames();
    // With two stored names, indexes -1 and 2 both give a flat row, while 0 and 1 read the
    // profile.
    if (index < 0 || size_t(index) >= names.size()) return std::vector<int32_t>(EQ_BAND_COUNT, 0);
    std::vector<int32_t> values = Profile.ReadCustomEqValues(index);
    values.resize(EQ_BAND_COUNT, 0);
    return values;
}

// ---- the page ----

void CQuandrelHS6533Device::InitDevicePage() {
    BindPageControls();
    InitAudio();
}

void CQuandrelHS6533Device::BindPageControls() {
    if (ClearPageWithoutSkin()) return;
    // A control that is missing or of another type gives null. For the two sound panels below that
    // is a normal state, and the code using them tests the pointer first.
    auto* container = dynamic_cast<CContainerUI*>(FindPageControl(Kind.pictureContainer));
    if (!container) return;
    BindKeyAndLedButtons(*container);
    if (!SelectPanel) SelectPanel = container;
    // The key and LED buttons are bound by now even without a main window; the panels are left for
    // a call that has one.
    if (MainWindow == tolv::kNullHwnd) return;
    BindProfileAndLightPanels();
    Voice6533ControlItem = dynamic_cast<CVoice6533ControlUI*>(FindPageControl(L"Voice6533ControlItem"));
    if (Voice6533ControlItem) Voice6533ControlItem->SetDeviceKind(DEVICE_KIND_HEADSET);
    MagicControlItem = dynamic_cast<CMagicControlUI*>(FindPageControl(L"MagicControlItem"));
    if (MagicControlItem) MagicControlItem->SetDeviceKind(DEVICE_KIND_HEADSET);
}

void CQuandrelHS6533Device::ApplyStateToUi() {
    CLightBlockDevice::ApplyStateToUi();
    const HeadsetSystemSetStages& s = SystemSetStages;
    if (MagicControlItem) {
        MagicControlItem->SetMagicEnabled(s.MagicEnable != 0);
        MagicControlItem->SelectMagicOption(s.MagicType);
    }
    if (CVoice6533ControlUI* panel = Voice6533ControlItem) {
        panel->SetMicInOption(s.MicInSelect != 0);
        panel->SetMicInLevel(s.MicInValue);
        panel->SetMicMonitorOption(s.MicMoniterSelect != 0);
        panel->SetMicMonitorLevel(s.MicMoniterValue);
        panel->SelectEqPreset(s.EqType);
        // The list is emptied before it is filled, or each reload would add the same names again.
        // The selection comes after the names because it is an index into the new list.
        panel->RemoveAllCustomEq();
        for (const std::wstring& name : CustomEqNames) panel->AddCustomEqName(name);
        panel->SelectCustomEq(s.CustomEqSeletIndex);
        panel->EnableCustomEqOptions(s.EqType == EQ_TYPE_CUSTOM);
        ShowEqBands();
    }
}

void CQuandrelHS6533Device::ShowEqBands() {
    if (!Voice6533ControlItem) return;
    // Stops at the shorter of the slider count and the list, so sliders without a value keep their
    // position.
    for (int i = 0; i < EQ_BAND_COUNT && size_t(i) < EqBands.size(); ++i)
        Voice6533ControlItem->SetEqBandValue(i, EqBands[size_t(i)]);
}

// ---- lighting ----

void CQuandrelHS6533Device::StepWave() {
    const HeadsetSettingsBytes& s = SettingsBlock();
    const uint8_t fx = s[PAD_BYTE_FX];
    const uint8_t level = BrightnessOf(s[PAD_BYTE_LIGHT]);
    const size_t leds = std::min(Light.LedColorWords.size(), LIGHT_LED_LIMIT);
    // Several colours: each LED takes a wheel entry 16 further on than its neighbour. With the
    // phase at 20, LED 0 uses entry 21, LED 1 entry 37 and LED 2 entry 53, wrapping at the wheel's
    // end.
    if (s[PAD_BYTE_MULTICOLOR]) {
        Light.EffectPhase = StepPhase(fx, COLOR_WHEEL_SIZE, Light.EffectPhase, 1);
        size_t c = (Light.EffectPhase + 1u) % COLOR_WHEEL_SIZE;
        for (size_t i = 0; i < leds; ++i) {
            Light.LedColorWords[i] = MakeLedWord(ColorWheel[c], level);
            c = (c + 16) % COLOR_WHEEL_SIZE;
        }
        return;
    }
    const RgbColor color{s[PAD_BYTE_RED], s[PAD_BYTE_GREEN], s[PAD_BYTE_BLUE]};
    // One colour: the hue stays fixed and only the brightness travels. Neighbouring LEDs sit 10
    // entries apart on the curve, so advancing the phase moves the wave along the row.
    Light.EffectPhase = StepPhase(fx, WAVE_CURVE_SIZE, Light.EffectPhase, 3);
    size_t w = Light.EffectPhase % WAVE_CURVE_SIZE;
    for (size_t i = 0; i < leds; ++i) {
        Light.LedColorWords[i] = MakeLedWord(color, ScaleByte(level, WaveCurve[w]));
        w = (w + 10) % WAVE_CURVE_SIZE;
    }
}

// Packs one frame into twelve reports: three colours, two kinds for each, and two LED groups for
// each kind. LEDs beyond the given words are sent as 0.
std::array<HeadsetLightReport, HS_LIGHT_REPORTS_PER_FRAME> BuildHeadsetLightReports(std::span<const uint32_t> words) {
    // Sixteen values a channel are kept; the reports carry LEDs 0-12.
    constexpr size_t kKept = 16;
    std::array<std::array<uint8_t, kKept>, 3> values{};
    for (size_t i = 0; i < words.size() && i < kKept; ++i) {
        const uint32_t word = words[i];
        // Brightness scales each channel by 256ths before the cap: 200 at brightness 128 gives
        // 100, and 255 at 255 gives 254. HS_SENT_VALUE_MAX then limits the result.
        const unsigned brightness = LedBrightness(word);
        const uint8_t channel[3] = {LedRed(word), LedGreen(word), LedBlue(word)};
        for (size_t c = 0; c < 3; ++c)
            values[c][i] = uint8_t(std::min<unsigned>(channel[c] * brightness / 256, HS_SENT_VALUE_MAX));
    }
    constexpr uint8_t kLowGroups[3] = {0xAA, 0xAB, 0xAC};
    constexpr uint8_t kHighGroups[3] = {0xAD, 0xAE, 0xAF};
    std::array<HeadsetLightReport, HS_LIGHT_REPORTS_PER_FRAME> reports{};
    // One buffer for the frame, as the headset has always been sent: only the kind bytes and
    // the values change between reports, so a six-value report still carries, in byte 10, the
    // seventh value of the report before it.
    HeadsetLightReport buffer{};
    buffer[0] = HS_LIGHT_REPORT_ID;
    size_t n = 0;
    // Red goes first, as low and high group of kind 0x22 and then the same pair of kind 0x44,
    // followed by green and blue in the same order.
    for (size_t c = 0; c < 3; ++c) {
        for (const uint8_t kind : {uint8_t(0x22), uint8_t(0x44)}) {
            for (const bool high : {false, true}) {
                buffer[1] = kind;
                buffer[2] = high ? kHighGroups[c] : kLowGroups[c];
                // The low group carries LEDs 0-6 and the high group LEDs 7-12. Their values start
                // at byte 4, and byte 3 stays 0.
                const size_t first = high ? 7 : 0, count = high ? 6 : 7;
                for (size_t k = 0; k < count; ++k) buffer[4 + k] = values[c][first + k];
                reports[n++] = buffer;
            }
        }
    }
    return reports;
}

void CQuandrelHS6533Device::RenderLights() {
    if (!LightControlOn) return;
    std::array<uint32_t, LIGHT_LED_LIMIT> words{};
    size_t count = 0;
    {
        // The lock covers only the copy, so whoever else takes it does not wait while buttons are
        // painted and reports are sent.
        tolv::LockGuard guard(Light.LedLock);
        // A negative LedCount is raised to 0 first, as it would otherwise turn into a huge size_t.
        // The other two limits keep the copy inside both arrays.
        count = std::min({size_t(std::max(LedCount, 0)), Light.LedColorWords.size(), words.size()});
        std::copy_n(Light.LedColorWords.begin(), count, words.begin());
    }
    const std::span<const uint32_t> frame(words.data(), count);
    // Painting comes before the channel test, so the page shows the effect even while the device
    // is closed.
    PaintLedButtons(frame);
    // A closed channel's handle may already name something else: nothing is sent then.
    CUsbHidComm& channel = CommandChannel;
    if (!channel.IsOpened()) return;
    const auto reports = BuildHeadsetLightReports(frame);
    // Held for the whole frame, so nothing else that takes this lock can put a transfer between
    // its twelve reports.
    std::lock_guard io(channel.IoLock());
    HidInterface& record = channel.WiredInterface();
    // The class driver takes output reports at the collection's length, which the command
    // reports set: each light report goes at the head of a buffer that long, the rest zero.
    std::array<uint8_t, tolv::hid::kMaxReportBytes> buffer{};
    // The length is never less than a light report nor more than the buffer: a reported length of
    // 0 gives HS_LIGHT_REPORT_SIZE.
    const size_t length = std::clamp<size_t>(record.Caps().OutputReportByteLength, HS_LIGHT_REPORT_SIZE, buffer.size());
    for (const HeadsetLightReport& report : reports) {
        std::copy(report.begin(), report.end(), buffer.begin());
        record.SetOutputReport(buffer.data(), uint32_t(length));
    }
}
