/*
 * Works out the text of each key's assignment and the name of the physical key, writes both to the
 * page's buttons and moves the selection among them. UpdateKeyButtonTexts gets the text from
 * KeyboardAssignmentText and hands it to UpdateKeyButtonTip, which compares it with the name from
 * KeyPositionNameKey to decide the changed mark. IsRemoteMode chooses both the button list and the
 * key table, and an index must mean the same position in the two. A selection passes through
 * SelectIn, which toggles the button and shows or hides the key-assignment panel.
 */
#include "devices/keyboard/keyboard_key_texts.h"

#include "devices/keyboard/keyboard_key_tables.h"
#include "devices/keyboard/quandrel_keyboard_device.h"
#include "panels/device_picture.h"
#include "panels/device_profile.h"
#include "panels/key_set_control.h"
#include "panels/text_lookup.h"
#include "platform/ui/ui_string.h"
#include "panels/key_function.h"
#include "panels/key_tables.h"

using tolv::ui::CDuiString;

namespace {

// Keyboard pages name these types their own way; every other named type as the mouse's do.
CDuiString SwingText(const KeyFunction& fn, const KeyTextTranslator& translate) {
    // By the table's direction only: 1 up, 0xFF down.
    const auto row = FindKeyRow(SwingKeyTable, fn, KEY_MATCH_PARAM1);
    // A direction the table lacks gives an empty text, so UpdateKeyButtonTexts leaves the button
    // as it was.
    if (!row) return {};
    return translate(MouseSpecialNames[*row == 0 ? MOUSE_SPECIAL_SWING_UP : MOUSE_SPECIAL_SWING_DOWN]);
}

CDuiString SpecialText(const KeyFunction& fn, const KeyTextTranslator& translate) {
    // Matched by its parameters: the table's volume rows carry the media type.
    const auto row = FindKeyRow(SpecialKeyTable, fn, KEY_MATCH_PARAM1 | KEY_MATCH_PARAM2);
    return row ? translate(SpecialKeyNames[*row]) : CDuiString();
}

}  // namespace

CDuiString KeyboardAssignmentText(const KeyFunction& fn, std::span<const CDuiString> macroNames,
                                  const KeyTextTranslator& translate) {
    switch (fn.type) {
    case KEYFUNC_NONE:
    case KEYFUNC_KEYBOARD:
        return KeyboardKeyInfoText(fn, translate);
    case KEYFUNC_SWING_VERTICAL:
    case KEYFUNC_MOUSE_EXTRA:
        return SwingText(fn, translate);
    case KEYFUNC_SPECIAL:
        return SpecialText(fn, translate);
    case KEYFUNC_MACRO:
    case KEYFUNC_MACRO_REPEAT:
        return CDuiString(KeyFunctionNameKey(fn, KeyPages::Keyboard, macroNames));
    case KEYFUNC_MOUSE_BUTTON:
    case KEYFUNC_SWING_HORIZONTAL:
    case KEYFUNC_DPI:
    case KEYFUNC_FIRE:
    case KEYFUNC_SHOW_WINDOW:
    case KEYFUNC_MEDIA:
    case KEYFUNC_SYSTEM:
    case KEYFUNC_DEVICE_KEY:
    case KEYFUNC_M_KEY: {
        // These types share the mouse pages' names; an empty key is caught here and not passed to
        // translate.
        const std::wstring_view key = KeyFunctionNameKey(fn, KeyPages::Mouse);
        return key.empty() ? CDuiString() : translate(key);
    }
    default:
        return KeepsShownKeyText(fn.type) ? CDuiString() : CDuiString(KEY_TEXT_UNKNOWN_FUNCTION);
    }
}

std::wstring_view KeyPositionNameKey(size_t position, bool remote) {
    // Keeps the index within the 170 entries of either position table; position 170 already gives
    // no name.
    if (position >= KEY_POSITION_COUNT) return {};
    if (remote) {
        const auto row = FindKeyRow(SpecialKeyTable, RemoteKeyPositionTable[position], KEY_MATCH_FUNCTION);
        return row ? SpecialKeyNames[*row] : std::wstring_view{};
    }
    const KeyFunction& key = KeyPositionTable[position];
    // The number of the matching row also indexes the names, so both tables must keep the same
    // order. Position 0, for example, holds type 0x20 with usage 0x29, and the row found for that
    // function picks its name.
    if (const auto row = FindKeyRow(KeyboardKeyTable, key, KEY_MATCH_FUNCTION)) return KeyboardKeyNames[*row];
    // The voice key is no key stroke of the table.
    constexpr KeyFunction kVoiceKey{0, 0x20, 0x08, 0x0B, 0};
    return key.Equals(kVoiceKey) ? KeyboardKeyNames[KEYBOARD_NAME_RIDO] : std::wstring_view{};
}

// ---- the keyboard page's key buttons ----


namespace {

// "kb_device" narrows to leave room for the key-assignment panel beside it.
constexpr int kPageWidthWithKeySet = 840;
constexpr int kPageWidth = 1200;

}  // namespace

// The mode is asked on each call, so a list kept across a mode change would no longer fit
// CurrentKeyTable.
std::vector<CDeviceKeyButtonUI*>& CQuandrelKeyboardDevice::CurrentKeyButtons() {
    return IsRemoteMode() ? LayerTwoKeyButtons : KeyButtons;
}

CDuiString CQuandrelKeyboardDevice::TranslateKeyText(std::wstring_view key) {
    return TranslateWithLabel(dynamic_cast<tolv::ui::CLabelUI*>(FindPageControl(L"text_test")), CDuiString(key));
}

void CQuandrelKeyboardDevice::UpdateKeyButtonTexts() {
    const std::vector<KeyEntry> table = CurrentKeyTable();
    const size_t buttons = CurrentKeyButtons().size();
    const KeyTextTranslator translate = [this](std::wstring_view key) { return TranslateKeyText(key); };
    for (size_t j = 0; j < buttons && j < table.size(); ++j) {
        // Macro texts come from MacroNames as it stands, so the names must be loaded before this
        // runs.
        const CDuiString text = KeyboardAssignmentText(table[j].current, MacroNames, translate);
        if (!text.empty()) UpdateKeyButtonTip(int(j), text);
    }
    UpdateRepeatDelayLabel(SystemStages.RepeatDelay);
    SetRepeatTestInputTip();
}

void CQuandrelKeyboardDevice::UpdateKeyButtonTip(int position, const CDuiString& text) {
    const bool remote = IsRemoteMode();
    std::vector<CDeviceKeyButtonUI*>& buttons = CurrentKeyButtons();
    if (position < 0 || size_t(position) >= buttons.size() || !buttons[size_t(position)]) return;
    CDeviceKeyButtonUI* button = buttons[size_t(position)];
    const std::wstring_view nameKey = KeyPositionNameKey(size_t(position), remote);
    const CDuiString name = nameKey.empty() ? CDuiString() : TranslateKeyText(nameKey);
    button->SetUserToolTipTitle(name);
    // A key that does what its name says carries no changed mark.
    button->SetKeySetImageHidden(tolv::ui::EqualsNoCase(name, text) ? 1 : 0);
    button->SetUserToolTipText(name + TranslateKeyText(L"Key_Set") + text);
    button->SetText(text);
    button->SetToolTip(text);
}

// Leaves at most one button of the list selected and returns true only if that is the button at
// position. With key 3 selected, position 5 clears 3, selects 5 and returns true; position 3 just
// clears it and returns false.
bool CQuandrelKeyboardDevice::ToggleKeySelection(std::vector<CDeviceKeyButtonUI*>& buttons, int position) {
    bool selected = false;
    for (size_t j = 0; j < buttons.size(); ++j) {
        CDeviceKeyButtonUI* button = buttons[j];
        if (!button) continue;
        if (button->IsKeySelected()) {
            // Selected before (this key again, or the one left): no longer.
            button->SetKeyUnsetImageHidden(1);
            button->SetKeySelected(0);
        } else if (int(j) == position) {
            button->SetKeyUnsetImageHidden(0);
            button->SetKeySelected(1);
            selected = true;
        }
    }
    return selected;
}

void CQuandrelKeyboardDevice::SelectKey(int index) {
    if (IsRemoteMode()) {
        SelectLayerTwoKey(index);
        // The base class's SelectKey is not run for a remote key; SelectLayerTwoKey calls its own
        // base method instead.
        return;
    }
    CQuandrelUSBDevice::SelectKey(index);
    SelectIn(KeyButtons, KeyTable, index);
}

void CQuandrelKeyboardDevice::SelectLayerTwoKey(int index) {
    CQuandrelUSBDevice::SelectLayerTwoKey(index);
    SelectIn(LayerTwoKeyButtons, RemoteKeyTable, index);
}

void CQuandrelKeyboardDevice::SelectIn(std::vector<CDeviceKeyButtonUI*>& buttons, const std::vector<KeyEntry>& table,
                                       int index) {
    if (KeySetPanel) KeySetPanel->ShowKeySetLayout(true);
    ShowKeySetPanel(true);
    // An index outside the table leaves the panel open and the selection untouched.
    if (index < 0 || size_t(index) >= table.size()) return;
    // The panel was opened above, so a second click on the selected key has to close it again.
    if (!ToggleKeySelection(buttons, index)) ShowKeySetPanel(false);
    if (KeySetPanel) KeySetPanel->SetKeyFunction(table[size_t(index)]);
}

// Only the layout is switched here: no button is toggled and ShowKeySetPanel is not called.
void CQuandrelKeyboardDevice::SelectSecondaryKey(int index) {
    CQuandrelUSBDevice::SelectSecondaryKey(index);
    if (KeySetPanel) KeySetPanel->ShowKeySetLayout(true);
}

void CQuandrelKeyboardDevice::ClearKeyMarks() {
    for (CDeviceKeyButtonUI* button : CurrentKeyButtons()) {
        if (!button) continue;
        button->SetKeySetImageHidden(1);
        button->SetKeyUnsetImageHidden(1);
        button->SetKeySelected(0);
    }
}

void CQuandrelKeyboardDevice::MarkChangedKeys() {
    const std::vector<KeyEntry>& table = CurrentKeyTable();
    std::vector<CDeviceKeyButtonUI*>& buttons = CurrentKeyButtons();
    for (size_t j = 0; j < buttons.size() && j < table.size(); ++j) {
        CDeviceKeyButtonUI* button = buttons[j];
        if (!button) continue;
        // Compares the functions themselves, whereas UpdateKeyButtonTip compares the shown texts,
        // so whichever ran last decides the mark.
        button->SetKeySetImageHidden(table[j].current.Equals(table[j].defaults) ? 1 : 0);
        button->SetKeyUnsetImageHidden(1);
        button->SetKeySelected(0);
    }
    // The loop has dropped the selection, so no key is left for the panel to edit.
    ShowKeySetPanel(false);
}

// The panel and the profile list take turns: showing one hides the other, and the page gives up
// 1200 - 840 = 360 of its width while the panel is shown. Without the page control nothing
// changes.
void CQuandrelKeyboardDevice::ShowKeySetPanel(bool show) {
    tolv::ui::CControlUI* page = FindPageControl(L"kb_device");
    if (!page) return;
    if (tolv::ui::CControlUI* keySet = FindPageControl(L"KeySetUI")) keySet->SetVisible(show);
    if (DeviceProfileItem) DeviceProfileItem->SetVisible(!show);
    page->SetFixedWidth(show ? kPageWidthWithKeySet : kPageWidth);
}
