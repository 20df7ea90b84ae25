#pragma once
// The key page of a keyboard (kind 1) or mouse (kind 2) device page, as the main window's key,
// macro and profile handlers use it: the two kinds keep their key tables, panels and key
// texts under different names, and every other kind has no key page.
#include <vector>

#include "core/device_records.h"
#include "core/quandrel_usb_device.h"
#include "devices/keyboard/quandrel_keyboard_device.h"
#include "devices/mouse/quandrel_mouse_device.h"

class CKeySetControlUI;
class CMacroControlUI;

struct KeyPage {
    CQuandrelKeyboardDevice* keyboard = nullptr;
    CQuandrelMouseDevice* mouse = nullptr;

    explicit operator bool() const { return keyboard || mouse; }
    CQuandrelUSBDevice& Page() const {
        return keyboard ? static_cast<CQuandrelUSBDevice&>(*keyboard) : static_cast<CQuandrelUSBDevice&>(*mouse);
    }

    // The current key table (a keyboard's main or remote one), and its replacement, stored in
    // the profile document.
    std::vector<KeyEntry> Table() const { return keyboard ? keyboard->GetKeyMapping() : mouse->GetKeyTable(); }
    void SetTable(const std::vector<KeyEntry>& table) const {
        if (keyboard) keyboard->SetKeyMapping(table);
        else mouse->SetKeyTable(table);
    }
    // The remote model's key table that is not shown; empty for every other page.
    std::vector<KeyEntry> InactiveTable() const {
        return keyboard ? keyboard->GetInactiveKeyMapping() : std::vector<KeyEntry>{};
    }
    void SetInactiveTable(const std::vector<KeyEntry>& table) const {
        if (keyboard) keyboard->SetInactiveKeyMapping(table);
    }
    // The entry becomes the selected key's.
    void SetSelectedEntry(const KeyEntry& entry) const {
        if (keyboard) keyboard->SetCurrentKeyEntry(entry);
        else mouse->SetSelectedKeyFunction(entry);
    }
    // The page's key texts redrawn from the table.
    void ShowKeyTexts() const {
        if (keyboard) keyboard->UpdateKeyButtonTexts();
        else mouse->FillKeyInfoList();
    }
    // The key-setting panel hidden and no key selected any more.
    void CloseKeySelection() const {
        if (keyboard) {
            keyboard->ClearKeyMarks();
            keyboard->ShowKeySetPanel(false);
        } else {
            mouse->ResetKeySelection();
            mouse->ShowKeySetPanel(false);
        }
    }
    CKeySetControlUI* KeySet() const { return keyboard ? keyboard->GetKeySetPanel() : mouse->GetKeySetPanel(); }
    CMacroControlUI* Macros() const { return keyboard ? keyboard->GetMacroPanel() : mouse->GetMacroPanel(); }
};

// The page's key page; empty for a missing page and for kinds without keys.
inline KeyPage KeyPageOf(CQuandrelUSBDevice* page) {
    KeyPage keys;
    if (!page) return keys;
    if (page->GetDeviceKind() == DEVICE_KIND_KEYBOARD) keys.keyboard = dynamic_cast<CQuandrelKeyboardDevice*>(page);
    else if (page->GetDeviceKind() == DEVICE_KIND_MOUSE) keys.mouse = dynamic_cast<CQuandrelMouseDevice*>(page);
    return keys;
}
