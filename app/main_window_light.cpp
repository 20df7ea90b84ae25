// The main window's lighting commands: the lighting panel of the current page read back into
// the page's light record, the shared light effect over every open page, the mouse's quay zones
// and settings tabs, the pictures' selection ends, and the light-control request.
#include <array>
#include <optional>
#include <string>

#include "app/light_sync.h"
#include "app/main_window.h"
#include "core/diagnostics.h"
#include "core/quandrel_usb_device.h"
#include "core/text_util.h"
#include "devices/mouse/quandrel_mouse_device.h"
#include "panels/device_picture.h"
#include "panels/light_control.h"
#include "panels/light_panel_calls.h"
#include "platform/ui/controls.h"

using tolv::ui::CContainerUI;
using tolv::ui::CControlUI;
using tolv::ui::CDuiString;
using tolv::ui::DWORD;

namespace {

constexpr const wchar_t* kLightStatusLabel = L"control_light_status";
constexpr const wchar_t* kLightControlledText = L"控制灯光";
constexpr const wchar_t* kLightReleasedText = L"不控制灯光";

// One row per device kind: its light mode for each shared effect type (breathing, static,
// blink, colour wheel, off). The same table maps a mode back to its effect type.
struct SyncModeRow {
    int kind;
    std::array<uint8_t, LIGHT_SYNC_EFFECT_COUNT> modes;
};
constexpr std::array<SyncModeRow, 4> kSyncModes = {{
    {1, {2, 1, 23, 4, 8}},    // keyboard
    {2, {1, 3, 13, 2, 10}},   // mouse
    {3, {2, 3, 4, 1, 8}},     // mouse pad
    {7, {2, 3, 4, 1, 8}},     // headset
}};

const SyncModeRow* SyncModesOf(int kind) {
    for (const SyncModeRow& row : kSyncModes) {
        if (row.kind == kind) return &row;
    }
    return nullptr;
}

enum class SyncMapping { Mapped, Unmapped, OtherKind };
// The effect type of the kind's mode; Unmapped for a mode missing from the kind's row.
SyncMapping SyncEffectOf(int kind, uint8_t mode, uint8_t& effect) {
    const SyncModeRow* row = SyncModesOf(kind);
    if (!row) return SyncMapping::OtherKind;
    for (uint8_t e = 0; e < LIGHT_SYNC_EFFECT_COUNT; ++e) {
        if (row->modes[e] == mode) {
            effect = e;
            return SyncMapping::Mapped;
        }
    }
    return SyncMapping::Unmapped;
}

void StoreRecord(CQuandrelUSBDevice& page, const LightInfo& record) {
    const auto words = record.ToWords();
    page.SetLightParameters(words[0], words[1], words[2], words[3]);
}

DWORD ArgbOf(uint8_t red, uint8_t green, uint8_t blue) {
    return 0xFF000000u | DWORD(red) << 16 | DWORD(green) << 8 | DWORD(blue);
}

uint8_t RedOf(DWORD argb) { return uint8_t(argb >> 16); }
uint8_t GreenOf(DWORD argb) { return uint8_t(argb >> 8); }
uint8_t BlueOf(DWORD argb) { return uint8_t(argb); }

CDuiString Decimal(int value) { return std::to_wstring(value); }

// The text of a colour edit as a byte; the edit is corrected when its text is not the value
// taken (empty, negative, beyond 255).
uint8_t ColorEditValue(const CDuiString& text, bool& corrected) {
    const int v = ParseLeadingInt(text);
    corrected = text.empty() || v < 0 || v > 255;
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

void ShowColorEdits(CLightControlUI& panel, uint8_t red, uint8_t green, uint8_t blue) {
    panel.SetRedText(Decimal(red));
    panel.SetGreenText(Decimal(green));
    panel.SetBlueText(Decimal(blue));
}

}  // namespace

void CMainWnd::VisitLightSyncPages(const std::function<void(const LightSyncPages&)>& pass) {
    std::lock_guard lock(m_pageListLock);
    pass({m_mousePages, m_keyboardPages, m_mousePadPages, m_headsetPages});
}

// ---- Light control ----

void CMainWnd::OnLightControlRequest(tolv::LParam lParam) {
    CControlUI* label = m_pm.FindControl(kLightStatusLabel);
    if (lParam == 0 || lParam == 1) {
        m_nLightControl = static_cast<int>(lParam);
        if (label) label->SetText(lParam == 1 ? kLightControlledText : kLightReleasedText);
    }
    SetLightControlAll(m_nLightControl);
}

// ---- The lighting panel ----

namespace {

// What a record handler does after it changed the record: the light-sync flag, the reload of
// the page's state from the profile, and the written-tip.
struct RecordHandling {
    bool clearSync = true;
    bool reloadState = true;
    bool quiet = false;
};

}  // namespace

// The common sequence: the change applied to the page's record, the profile saved and the
// page's state rebuilt from it, the panel brought in line (after), the settings block written.
template <class Change, class After>
static bool ApplyLightRecordChange(CMainWnd& wnd, CQuandrelUSBDevice& page, CLightControlUI& panel,
                                   RecordHandling how, Change change, After after) {
    if (how.clearSync) page.SetLightSyncEnabled(0);
    LightInfo record = page.GetLightParameters();
    change(record);
    StoreRecord(page, record);
    if (!page.SaveProfile()) {
        // Nothing is written that the profile does not hold.
        WriteLog("light record not saved, model " + std::to_string(page.GetModelIndex()) + "; settings not written");
        return false;
    }
    if (how.reloadState) page.LoadProfileState();
    after(panel, page.GetLightParameters());
    const tolv::ui::SIZE screen = wnd.GetScreenSize();
    page.WriteSettings(0, 0, 1, screen.cx, screen.cy, how.quiet ? 1 : 0);
    return true;
}

namespace {

void NoPanelUpdate(CLightControlUI&, const LightInfo&) {}

// A panel getter's value as a byte; none for the absent value (a control the skin lacks).
std::optional<uint8_t> Byte(int v) {
    if (v < 0 || v > 0xFF) return std::nullopt;
    return static_cast<uint8_t>(v);
}

}  // namespace

// One byte of the record from a panel value: read (none: nothing changes), shown again by the
// panel so it is consistent with the value, then the common sequence.
template <class Read, class Show>
static void SetLightByte(CMainWnd& wnd, RecordHandling how, uint8_t LightInfo::*field, Read read, Show show) {
    CQuandrelUSBDevice* page = wnd.GetCurrentDevice();
    CLightControlUI* panel = page ? page->GetLightControlItem() : nullptr;
    if (!panel) return;
    const std::optional<uint8_t> value = read(*panel);
    if (!value) return;
    if (how.clearSync) page->SetLightSyncEnabled(0);
    show(*panel, *value);
    ApplyLightRecordChange(wnd, *page, *panel, how, [&](LightInfo& r) { r.*field = *value; }, NoPanelUpdate);
}

void CMainWnd::OnLightModeSelected() {
    SetLightByte(*this, {true, true, true}, &LightInfo::mode, ReadLightMode,
                 [](CLightControlUI& p, uint8_t v) { p.SelectLightMode(v); });
}

void CMainWnd::OnLightBrightnessChanged() {
    SetLightByte(*this, {}, &LightInfo::brightness, [](CLightControlUI& p) { return Byte(p.GetBrightness()); },
                 [](CLightControlUI& p, uint8_t v) { p.SetBrightness(v); });
}

void CMainWnd::OnLightSpeedChanged() {
    SetLightByte(*this, {}, &LightInfo::speed, [](CLightControlUI& p) { return Byte(p.GetSpeed()); },
                 [](CLightControlUI& p, uint8_t v) { p.SetSpeed(v); });
}

void CMainWnd::OnLightDirectionChecked(int direction) {
    SetLightByte(*this, {}, &LightInfo::direction, [&](CLightControlUI&) { return Byte(direction != 0 ? 1 : 0); },
                 [](CLightControlUI& p, uint8_t v) { p.SetDirection(v); });
}

void CMainWnd::OnSevenColorChecked() {
    SetLightByte(*this, {}, &LightInfo::multiColor, [](CLightControlUI& p) { return Byte(p.IsSevenColor() ? 1 : 0); },
                 [](CLightControlUI& p, uint8_t v) { p.SetSevenColor(v != 0); });
}

void CMainWnd::OnQRLXModeSelected() {
    // The sub-modes are a keyboard's; other pages leave their record alone.
    CQuandrelUSBDevice* page = GetCurrentDevice();
    if (!page || page->GetDeviceKind() != DEVICE_KIND_KEYBOARD) return;
    SetLightByte(*this, {false, true, false}, &LightInfo::qrlxMode, ReadQRLXMode,
                 [](CLightControlUI& p, uint8_t v) { p.SelectQRLXMode(v); });
}

void CMainWnd::OnCustomLightSelected() {
    CQuandrelUSBDevice* page = GetCurrentDevice();
    if (!page || page->GetDeviceKind() != DEVICE_KIND_KEYBOARD) return;
    CLightControlUI* panel = page->GetLightControlItem();
    if (!panel) return;
    const std::optional<uint8_t> group = ReadCustomLightMode(*panel);
    if (!group) return;
    page->SelectCustomLight(*group);
    // The page's state is not rebuilt from the profile here: the set's colours come from
    // the reload below.
    if (ApplyLightRecordChange(*this, *page, *panel, {false, false, false},
                               [&](LightInfo& r) { r.customGroup = *group; }, NoPanelUpdate)) {
        page->ReloadCustomLight();
    }
}

void CMainWnd::OnFillCustomLight(bool on) {
    CQuandrelUSBDevice* page = GetCurrentDevice();
    if (page && page->GetDeviceKind() == DEVICE_KIND_KEYBOARD) page->FillCustomLight(on ? 1 : 0);
}

void CMainWnd::OnLightPaletteColorChanged() {
    CQuandrelUSBDevice* page = GetCurrentDevice();
    CLightControlUI* panel = page ? page->GetLightControlItem() : nullptr;
    if (!panel) return;
    const DWORD color = panel->GetPaletteColor();
    ApplyLightRecordChange(
        *this, *page, *panel, {},
        [&](LightInfo& r) {
            r.red = RedOf(color);
            r.green = GreenOf(color);
            r.blue = BlueOf(color);
            r.multiColor = 0;
        },
        [&](CLightControlUI& p, const LightInfo& r) {
            ShowColorEdits(p, r.red, r.green, r.blue);
            p.SetSevenColor(false);
            p.SetColorButtonColor(color);
        });
}

namespace {

// Which channel a colour edit holds.
enum class Channel { Red, Green, Blue };

}  // namespace

static void OnColorEdited(CMainWnd& wnd, Channel channel) {
    CQuandrelUSBDevice* page = wnd.GetCurrentDevice();
    CLightControlUI* panel = page ? page->GetLightControlItem() : nullptr;
    if (!panel) return;
    const CDuiString text = channel == Channel::Red     ? panel->GetRedText()
                            : channel == Channel::Green ? panel->GetGreenText()
                                                        : panel->GetBlueText();
    bool corrected = false;
    const uint8_t v = ColorEditValue(text, corrected);
    if (corrected) {
        if (channel == Channel::Red) panel->SetRedText(Decimal(v));
        if (channel == Channel::Green) panel->SetGreenText(Decimal(v));
        if (channel == Channel::Blue) panel->SetBlueText(Decimal(v));
    }
    ApplyLightRecordChange(
        wnd, *page, *panel, {},
        [&](LightInfo& r) {
            (channel == Channel::Red ? r.red : channel == Channel::Green ? r.green : r.blue) = v;
            r.multiColor = 0;
        },
        [](CLightControlUI& p, const LightInfo& r) {
            p.SetSevenColor(false);
            p.SetPaletteColor(ArgbOf(r.red, r.green, r.blue));
        });
}

void CMainWnd::OnLightRedEdited() { OnColorEdited(*this, Channel::Red); }
void CMainWnd::OnLightGreenEdited() { OnColorEdited(*this, Channel::Green); }
void CMainWnd::OnLightBlueEdited() { OnColorEdited(*this, Channel::Blue); }

void CMainWnd::OnLightColorOptionClicked(int n) {
    CQuandrelUSBDevice* page = GetCurrentDevice();
    CLightControlUI* panel = page ? page->GetLightControlItem() : nullptr;
    if (!panel) return;
    const DWORD color = panel->GetColorOptionColor(n);
    ApplyLightRecordChange(
        *this, *page, *panel, {false, true, false},
        [&](LightInfo& r) {
            r.red = RedOf(color);
            r.green = GreenOf(color);
            r.blue = BlueOf(color);
            r.multiColor = 0;
        },
        [&](CLightControlUI& p, const LightInfo& r) {
            ShowColorEdits(p, r.red, r.green, r.blue);
            p.SetSevenColor(false);
            p.SetPaletteColor(color);
        });
}

// ---- The shared effect ----

void CMainWnd::ApplyLightToAllDevices() {
    CQuandrelUSBDevice* current = GetCurrentDevice();
    if (!current) return;
    LightInfo record = current->GetLightParameters();
    LightSyncParams& params = GetLightSyncParams();
    uint8_t effect = params.EffectType.load();
    if (SyncEffectOf(current->GetDeviceKind(), record.mode, effect) == SyncMapping::Unmapped) return;

    // Published before any flag is set, so the thread never steps a page on old values.
    params.EffectType.store(effect);
    params.Brightness.store(record.brightness);
    params.Speed.store(record.speed);
    params.Direction.store(record.direction);
    params.MultiColor.store(record.multiColor);
    params.Red.store(record.red);
    params.Green.store(record.green);
    params.Blue.store(record.blue);

    const tolv::ui::SIZE screen = GetScreenSize();
    const std::pair<int, const std::vector<CQuandrelUSBDevice*>*> kinds[] = {
        {1, &m_keyboardPages}, {2, &m_mousePages}, {3, &m_mousePadPages}, {7, &m_headsetPages}};
    for (const auto& [kind, pages] : kinds) {
        const SyncModeRow* row = SyncModesOf(kind);
        if (!row || effect >= LIGHT_SYNC_EFFECT_COUNT) continue;
        record.mode = row->modes[effect];
        const auto words = record.ToWords();
        for (CQuandrelUSBDevice* page : *pages) {
            if (!page || !page->GetCommandChannel().IsOpened()) continue;
            page->SetLightSyncEnabled(1);
            if (CLightControlUI* panel = page->GetLightControlItem()) panel->SetLightInfo(words[0], words[1], words[2]);
            page->SetLightParameters(words[0], words[1], words[2], words[3]);
            if (!page->SaveProfile()) {
                WriteLog("shared light not saved, model " + std::to_string(page->GetModelIndex()));
                continue;
            }
            page->LoadProfileState();
            page->WriteSettings(0, 0, 1, screen.cx, screen.cy, 0);
        }
    }
}

// ---- The mouse's quay zones, settings tabs and picture ----

void CMainWnd::OnQuayZoneClicked(int n) {
    auto* mouse = dynamic_cast<CQuandrelMouseDevice*>(GetCurrentDevice());
    if (!mouse) return;
    if (n < 0 || static_cast<size_t>(n) >= mouse->GetQuayControls().size()) return;
    mouse->SelectLightZone(n);
    MouseSystemStages stages = mouse->GetSystemStages();
    stages.MouseQuay = static_cast<uint16_t>(n);
    mouse->SetSystemStages(stages);
    const tolv::ui::SIZE screen = GetScreenSize();
    mouse->CommitSettings(screen.cx, screen.cy);
}

void CMainWnd::OnMouseSettingsTabSelected(int n) {
    if (auto* mouse = dynamic_cast<CQuandrelMouseDevice*>(GetCurrentDevice())) mouse->SelectSettingsTab(n);
}

namespace {

// The key buttons (exactly that class) among the select panel's children.
template <class Visit>
void ForEachPictureButton(CContainerUI& panel, Visit visit) {
    for (int i = 0; i < panel.GetCount(); ++i) {
        CControlUI* child = panel.GetItemAt(i);
        if (!child || child->GetClass() != L"DeviceKeyButton") continue;
        if (auto* button = dynamic_cast<CDeviceKeyButtonUI*>(child)) visit(*button);
    }
}

}  // namespace

void CMainWnd::OnMouseLightSelectionEnd(CControlUI* sender) {
    CQuandrelUSBDevice* page = GetCurrentDevice();
    if (!page) return;
    auto* panel = dynamic_cast<CContainerUI*>(sender ? sender : FindNamedDescendant(*page, L"mouse_device_key_light"));
    if (!panel) return;
    const int count = page->GetLedCount();
    if (count <= 0) return;
    std::vector<uint8_t> marks(static_cast<size_t>(count), 0);
    bool anySelected = false;
    ForEachPictureButton(*panel, [&](CDeviceKeyButtonUI& button) {
        const bool inside = button.IsInSelectionRect() != 0;
        if (inside) anySelected = true;
        for (const CDuiString& text : {button.GetName(), button.GetUserData()}) {
            const int number = IndexedNameNumber(text, L"light_");
            if (number >= 0 && number < count) marks[static_cast<size_t>(number)] = inside || !button.IsVisible() ? 1 : 0;
        }
    });
    if (!anySelected) return;
    for (uint8_t m : marks) {
        if (m == 0) return;
    }
    const Json::Value document = m_store.ReadJsonFile(GetUserDataFolder() + L".json");
    if (document.isNull()) return;
    page->ReloadProfile();
    page->ApplyStateToUi();
    const tolv::ui::SIZE screen = GetScreenSize();
    page->WriteSettings(0, 0, 1, screen.cx, screen.cy, 0);
    page->LoadProfileState();
}

void CMainWnd::OnKeyboardLightSelectionEnd(CControlUI* sender) {
    CQuandrelUSBDevice* page = GetCurrentDevice();
    if (!page) return;
    auto* panel = dynamic_cast<CContainerUI*>(sender ? sender : FindNamedDescendant(*page, L"device_key_light"));
    if (!panel) return;
    int selected = 0;
    ForEachPictureButton(*panel, [&](CDeviceKeyButtonUI& button) {
        if (button.IsInSelectionRect() != 0) ++selected;
    });
    // Read and let go: the keyboard's selection changes nothing here.
    if (selected == 1) m_store.ReadJsonFile(GetUserDataFolder() + L".Json");
}
