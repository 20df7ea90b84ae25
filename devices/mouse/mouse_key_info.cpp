/*
 * Turns a key's function record into display text and puts it on the mouse page: on the key's
 * button, in its tooltip and in a row of the key-info list. FillKeyInfoList empties the list, asks
 * MouseKeyInfoText for each entry of KeyTable and passes each non-empty text to SetKeyInfoText,
 * which updates the button first and then copies its texts into the row. Key index, button index
 * and row index are the same number throughout. The logo button's tooltip, which names the current
 * light mode, is refreshed in the same pass.
 */
#include "devices/mouse/mouse_key_info.h"

#include "devices/mouse/quandrel_mouse_device.h"
#include "panels/device_picture.h"
#include "panels/key_function.h"
#include "panels/key_tables.h"
#include "panels/text_lookup.h"
#include "platform/ui/list.h"

using tolv::ui::CDuiString;

// SetKeyInfoText indexes this by key number, so the order must follow the mouse's logical keys.
const std::array<std::wstring_view, 13> KeyButtonNames = {
    L"mouse_key_left",     L"mouse_key_right",   L"mouse_key_middle",   L"mouse_key_forward", L"mouse_key_back",
    L"mouse_key_DPI_add",  L"mouse_key_DPI_sub", L"mouse_key_DPI_loop", L"keyboard_key_GM",   L"mouse_key_M8_key",
    L"mouse_key_fire_key", L"mouse_key_left_Swing", L"mouse_key_right_Swing",
};

namespace {

// Types whose rows the tables name.
bool IsNamedType(uint8_t type) {
    switch (type) {
    case KEYFUNC_MOUSE_BUTTON:
    case KEYFUNC_SWING_HORIZONTAL:
    case KEYFUNC_SWING_VERTICAL:
    case KEYFUNC_DPI:
    case KEYFUNC_FIRE:
    case KEYFUNC_MOUSE_EXTRA:
    case KEYFUNC_SPECIAL:
    case KEYFUNC_SHOW_WINDOW:
    case KEYFUNC_MEDIA:
    case KEYFUNC_SYSTEM:
    case KEYFUNC_GUN:
    case KEYFUNC_DEVICE_KEY:
        return true;
    default:
        return false;
    }
}

}  // namespace

bool KeepsShownKeyText(uint8_t type) {
    switch (type) {
    case KEYFUNC_POINTER_MOVE:
    case 0x21:
    case 0x50:
    case 0x60:
    case KEYFUNC_NO_SHORTCUT:
    case 0xC0:
        return true;
    default:
        return false;
    }
}

// Tries an exact match of both parameters first and returns that row's name at once. Otherwise it
// builds a combination from the table, which a matching office shortcut may then replace.
CDuiString KeyboardKeyInfoText(const KeyFunction& fn, const KeyTextTranslator& translate) {
    constexpr unsigned kParams = KEY_MATCH_PARAM1 | KEY_MATCH_PARAM2;
    if (const auto row = FindKeyRow(KeyboardKeyTable, fn, kParams)) return translate(KeyboardKeyNames[*row]);

    CDuiString text;
    if (fn.param1 == 0 && fn.param2 == 0) {
        text = translate(KEY_NAME_NOTHING);
    } else {
        // The modifier rows by their bit, the key row by its usage. Without a modifier the
        // bit rule would take every plain key of the table, so it applies to modifiers only.
        for (const KeyFunction& row : KeyboardKeyTable) {
            // With param1 1, param2 6 and param3 0, a row of the same type joins the text when its
            // param1 is 1 or its param2 is 6. The names appear in table order, whatever order the
            // keys are pressed in.
            if (row.type != fn.type) continue;
            const bool byModifier = fn.param1 != 0 && row.param1 == fn.param1 && fn.param3 == 0;
            if (!byModifier && row.param2 != fn.param2) continue;
            if (!text.empty()) text += L"+";
            // The row's index comes from its address, so the loop must iterate by reference;
            // KeyboardKeyNames has to stay parallel to KeyboardKeyTable.
            text += translate(KeyboardKeyNames[static_cast<size_t>(&row - KeyboardKeyTable.data())]);
        }
    }
    // Compares param3 as well. A shortcut whose translation is empty leaves the text built so far
    // in place.
    if (const auto office = FindKeyRow(OfficeKeyTable, fn, kParams | KEY_MATCH_PARAM3)) {
        const CDuiString name = translate(OfficeKeyNames[*office]);
        if (!name.empty()) text = name;
    }
    return text;
}

// The order of the checks matters: macros are taken out before translation because their names are
// the user's own, and the types that keep their shown text must return empty before the
// IsNamedType test, which would label them as unknown functions.
CDuiString MouseKeyInfoText(const KeyFunction& fn, std::span<const CDuiString> macroNames,
                            const KeyTextTranslator& translate) {
    if (fn.type == KEYFUNC_NONE || fn.type == KEYFUNC_KEYBOARD) return KeyboardKeyInfoText(fn, translate);
    if (fn.type == KEYFUNC_MACRO || fn.type == KEYFUNC_MACRO_REPEAT) {
        return CDuiString(KeyFunctionNameKey(fn, KeyPages::Mouse, macroNames));
    }
    if (KeepsShownKeyText(fn.type)) return CDuiString();
    if (!IsNamedType(fn.type)) return KEY_TEXT_UNKNOWN_FUNCTION;
    const std::wstring_view key = KeyFunctionNameKey(fn, KeyPages::Mouse);
    return key.empty() ? CDuiString() : translate(key);
}

// ---- the mouse page ----

namespace {

constexpr wchar_t kKeyInfoList[] = L"device_setkeyinfo_list";
constexpr int kKeyInfoRowHeight = 25;
constexpr int kKeyInfoNameWidth = 200;
constexpr int kKeyInfoTextWidth = 180;
constexpr tolv::ui::DWORD kKeyInfoNameColor = 0xFFFFFFFF;
constexpr tolv::ui::DWORD kKeyInfoTextColor = 0xFF0099FF;
constexpr tolv::ui::UINT kEndEllipsis = 0x8000;
constexpr wchar_t kLogoTitle[] = L"Logo";
// Light modes from this one on name the user's own light sequences.
constexpr uint8_t kFirstUserLightMode = 12;

tolv::ui::CLabelUI* KeyInfoLabel(int width, tolv::ui::DWORD color, tolv::ui::UINT extraStyle) {
    auto* label = new tolv::ui::CLabelUI;
    label->SetFixedWidth(width);
    label->SetTextColor(color);
    // The rows stay disabled (they take no clicks); their texts keep the colours they are given.
    label->SetDisabledTextColor(color);
    // Adds to the label's default style bits instead of replacing them.
    label->SetTextStyle(label->GetTextStyle() | extraStyle);
    return label;
}

// The name label must be added first and the function label second, since SetKeyInfoText reaches
// them as items 0 and 1.
tolv::ui::CListContainerElementUI* NewKeyInfoRow() {
    auto* row = new tolv::ui::CListContainerElementUI;
    row->SetFixedHeight(kKeyInfoRowHeight);
    row->Add(KeyInfoLabel(kKeyInfoNameWidth, kKeyInfoNameColor, 0));
    row->Add(KeyInfoLabel(kKeyInfoTextWidth, kKeyInfoTextColor, kEndEllipsis));
    return row;
}

// A null control gives null, so a control missing from the page needs no check of its own before
// the cast.
tolv::ui::CContainerUI* AsContainer(tolv::ui::CControlUI* control) {
    return dynamic_cast<tolv::ui::CContainerUI*>(control);
}

}  // namespace

// Works without the list too: the buttons and the logo tooltip are still updated.
void CQuandrelMouseDevice::FillKeyInfoList() {
    auto* label = dynamic_cast<tolv::ui::CLabelUI*>(FindPageControl(L"text_test"));
    tolv::ui::CContainerUI* list = AsContainer(FindPageControl(kKeyInfoList));
    if (list) list->RemoveAll();
    const KeyTextTranslator translate = [label](std::wstring_view key) {
        return TranslateWithLabel(label, CDuiString(key));
    };
    // A copy, so the loop runs over one fixed state of the table.
    const std::vector<KeyEntry> keys = KeyTable;
    for (size_t i = 0; i < keys.size(); ++i) {
        const CDuiString text = MouseKeyInfoText(keys[i].current, MacroNames, translate);
        // A key without text is skipped and its button stays as it was. Its row, if a later key
        // causes it to be created, stays hidden.
        if (!text.empty()) SetKeyInfoText(static_cast<int>(i), text);
    }
    UpdateLogoToolTip();
    if (list) {
        list->SetVisible(true);
        list->Invalidate();
    }
}

// Ignores an index outside KeyButtons and a key without a button. The button is updated even when
// the page has no list.
void CQuandrelMouseDevice::SetKeyInfoText(int key, const CDuiString& text) {
    if (key < 0 || static_cast<size_t>(key) >= KeyButtons.size()) return;
    CDeviceKeyButtonUI* button = KeyButtons[static_cast<size_t>(key)];
    if (!button) return;
    auto* label = dynamic_cast<tolv::ui::CLabelUI*>(FindPageControl(L"text_test"));
    // A page with more buttons than named keys gives the others no name.
    const CDuiString title = static_cast<size_t>(key) < KeyButtonNames.size()
                                 ? TranslateWithLabel(label, CDuiString(KeyButtonNames[static_cast<size_t>(key)]))
                                 : CDuiString();
    button->SetUserToolTipTitle(title);
    button->SetUserToolTipText(text);
    button->SetText(text);
    button->SetToolTip(text);

    tolv::ui::CContainerUI* list = AsContainer(FindPageControl(kKeyInfoList));
    if (!list) return;
    // Fills the list up to the key's own index: for key 4 on an empty list it adds rows 0 to 4.
    // The new rows start hidden, and only the row of this key is shown below.
    while (list->GetCount() < key + 1) {
        tolv::ui::CListContainerElementUI* row = NewKeyInfoRow();
        row->SetVisible(false);
        row->SetEnabled(false);
        list->Add(row);
    }
    tolv::ui::CContainerUI* row = AsContainer(list->GetItemAt(key));
    if (!row) return;
    if (tolv::ui::CControlUI* name = row->GetItemAt(0)) name->SetText(button->GetUserToolTipTitle());
    if (tolv::ui::CControlUI* function = row->GetItemAt(1)) function->SetText(button->GetUserToolTipText());
    // A key whose button is hidden gets a hidden row, yet the row still holds its place so that
    // later indices keep matching.
    row->SetVisible(button->IsVisible());
}

void CQuandrelMouseDevice::UpdateLogoToolTip() {
    if (!LogoButton) return;
    auto* label = dynamic_cast<tolv::ui::CLabelUI*>(FindPageControl(L"text_test"));
    const uint8_t mode = GetMouseLightState().mode;
    CDuiString modeName;
    // Mode 14 selects UserLightNames[2], shown untranslated as the user's own name; modes below 12
    // go through the translated default names. A mode beyond either list leaves modeName empty,
    // and the tooltip then ends after its heading.
    if (mode >= kFirstUserLightMode) {
        const size_t user = mode - kFirstUserLightMode;
        if (user < UserLightNames.size()) modeName = UserLightNames[user];
    } else if (mode < DefaultLightNames.size()) {
        modeName = TranslateWithLabel(label, DefaultLightNames[mode]);
    }
    LogoButton->SetUserToolTipTitle(kLogoTitle);
    LogoButton->SetUserToolTipText(TranslateWithLabel(label, L"Light_Set") + L"\n" +
                                   TranslateWithLabel(label, L"Overall_Light_Set") + modeName);
}
