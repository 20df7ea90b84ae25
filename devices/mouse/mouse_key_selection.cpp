// Key and light-zone selection on the mouse picture, and the key-assignment panel beside the
// page. The set image of a key button is the mouse's selection highlight.
#include "devices/mouse/quandrel_mouse_device.h"
#include "panels/device_picture.h"
#include "panels/device_profile.h"
#include "panels/key_set_control.h"

using namespace tolv::ui;

namespace {

// "ms_device" narrows to leave room for the key-assignment panel beside it.
constexpr int kSettingsWidthWithKeySet = 795;
constexpr int kSettingsWidth = 1200;

}  // namespace

void CQuandrelMouseDevice::SelectKey(int index) {
    CQuandrelUSBDevice::SelectKey(index);
    if (KeySetPanel) KeySetPanel->ShowKeySetLayout(true);
    ShowKeySetPanel(true);
    if (SelectedKey < 0 || size_t(SelectedKey) >= KeyTable.size()) return;
    bool marked = false;
    for (size_t i = 0; i < KeyButtons.size(); ++i) {
        CDeviceKeyButtonUI* button = KeyButtons[i];
        if (!button) continue;
        if (button->IsKeySelected()) {
            // Selected before (the same key again, or the one left): unselected now.
            button->SetKeySelected(0);
            button->SetKeySetImageHidden(1);
        } else if (int(i) == SelectedKey) {
            button->SetKeySetImageHidden(0);
            button->SetKeySelected(1);
            marked = true;
        } else if (!button->IsKeySetImageHidden()) {
            // A highlight without the mark stays.
        } else {
            button->SetKeySetImageHidden(1);
            button->SetKeySelected(0);
        }
    }
    if (!marked) ShowKeySetPanel(false);
    if (KeySetPanel) KeySetPanel->SetKeyFunction(KeyTable[size_t(SelectedKey)]);
}

void CQuandrelMouseDevice::SelectLightZone(int zone) {
    CQuandrelUSBDevice::SelectLightZone(zone);
    if (zone < 0 || size_t(zone) >= ZoneControls.size()) return;
    for (size_t i = 0; i < ZoneControls.size(); ++i) {
        auto* quay = dynamic_cast<CDeviceKeyButtonUI*>(ZoneControls[i]);
        if (!quay) continue;
        const bool isZone = int(i) == zone;
        quay->SetKeySetImageHidden(isZone ? 0 : 1);
        quay->SetKeySelected(isZone && !quay->IsKeySelected() ? 1 : 0);
    }
}

void CQuandrelMouseDevice::ShowKeySetPanel(bool show) {
    if (!SettingsContainer) SettingsContainer = dynamic_cast<CContainerUI*>(FindPageControl(L"ms_device"));
    if (!SettingsContainer) return;
    if (CControlUI* keySet = FindPageControl(L"KeySetUI")) keySet->SetVisible(show);
    if (DeviceProfileItem) DeviceProfileItem->SetVisible(!show);
    SettingsContainer->SetFixedWidth(show ? kSettingsWidthWithKeySet : kSettingsWidth);
}

int CQuandrelMouseDevice::IsKeySetPanelVisible() {
    CControlUI* keySet = FindPageControl(L"KeySetUI");
    return keySet && keySet->IsVisible() ? 1 : 0;
}

void CQuandrelMouseDevice::ClearKeyButtons() {
    for (CDeviceKeyButtonUI* button : KeyButtons) {
        if (!button) continue;
        button->SetKeySetImageHidden(1);
        button->SetKeyUnsetImageHidden(1);
        button->SetKeySelected(0);
    }
}

void CQuandrelMouseDevice::CloseKeySetPanel() {
    ClearKeyButtons();
    ShowKeySetPanel(false);
}

void CQuandrelMouseDevice::ResetKeySelection() {
    ClearKeyButtons();
    SyncLeftRightExchangeCheck();
}
