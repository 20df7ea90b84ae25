// What the main window answers to messages rather than clicks: the model table for the
// production tool, the settings-written tip, and the key captured for a key assignment.
#include <array>
#include <bit>
#include <iterator>
#include <optional>

#include "app/main_window.h"
#include "catalogue/catalogue_tables.h"
#include "catalogue/hid_device_id.h"
#include "core/quandrel_usb_device.h"
#include "panels/key_function.h"
#include "panels/key_set_control.h"
#include "panels/key_tables.h"
#include "platform/hook/hook.h"
#include "platform/ui/controls.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/timers.h"
#include "platform/winmsg/window.h"

using namespace tolv::ui;

namespace {

// The tool's fixed header words, then the row count; each model row takes three words.
constexpr std::array<uint32_t, 4> MODEL_TABLE_HEADER = {2, 3, 0, 2};
constexpr size_t MODEL_TABLE_COUNT_WORD = 4;
constexpr size_t MODEL_TABLE_FIRST_ROW_WORD = 5;
constexpr size_t MODEL_TABLE_WORDS_PER_ROW = 3;

// The tip's left padding in each language of "Language.config" (by index).
constexpr int kModifyTipPadding[] = {410, 389, 350, 363, 378, 375, 362, 357, 368, 382, 379};

}  // namespace

ModelTableReply BuildModelTableReply() {
    ModelTableReply words{};
    std::copy(MODEL_TABLE_HEADER.begin(), MODEL_TABLE_HEADER.end(), words.begin());
    words[MODEL_TABLE_COUNT_WORD] = static_cast<uint32_t>(DeviceOptionTable.size());
    // The generic rows keep their places at 0; a row whose three words would not fit the
    // block is not sent.
    for (size_t i = FIRST_MODEL_INDEX; i < DeviceOptionTable.size(); ++i) {
        const size_t at = MODEL_TABLE_FIRST_ROW_WORD + MODEL_TABLE_WORDS_PER_ROW * i;
        if (at + MODEL_TABLE_WORDS_PER_ROW > words.size()) break;
        const DeviceOptionRow& row = DeviceOptionTable[i];
        words[at] = static_cast<uint32_t>(row.VendorId);
        words[at + 1] = static_cast<uint32_t>(row.ProductId);
        words[at + 2] = static_cast<uint32_t>(row.DeviceKind);
    }
    return words;
}

void CMainWnd::ReplyToWorkTool() {
    const tolv::Hwnd tool = tolv::FindWindow(std::nullopt, WORK_TOOL_TITLE);
    if (tool == tolv::kNullHwnd) return;
    // Little-endian words, as the tool reads them on the machines we run on.
    static_assert(std::endian::native == std::endian::little);
    const ModelTableReply words = BuildModelTableReply();
    static_assert(sizeof(words) == MODEL_TABLE_BYTES);
    tolv::CopyDataStruct cds{COPYDATA_MODEL_TABLE, static_cast<uint32_t>(sizeof(words)), words.data()};
    tolv::SendMessage(tool, tolv::WM_COPYDATA, GetHWND(), reinterpret_cast<tolv::LParam>(&cds));
}

void CMainWnd::ShowModifyTip(int flag) {
    CControlUI* layout = m_pm.FindControl(L"modify_tip_layout");
    CControlUI* tip = m_pm.FindControl(L"modify_tip");
    if (!layout || !tip) return;
    layout->SetVisible(flag != 0);
    if (flag == 0) return;
    const int language = GetLanguageIndex();
    const int left = language >= 0 && language < static_cast<int>(std::size(kModifyTipPadding))
                         ? kModifyTipPadding[language]
                         // As the tip has always been placed for other languages.
                         : (layout->GetFixedWidth() - tip->GetFixedWidth() / 2) / 2;
    tip->SetPadding({left, 0, 0, 0});
    tolv::SetTimer(GetHWND(), TIMER_ID_MODIFY_TIP_HIDE, MODIFY_TIP_HIDE_MS);
}

void CMainWnd::OnHookSingleKey(tolv::WParam, tolv::LParam lParam) {
    const auto* record = reinterpret_cast<const tolv::KBDLLHOOKSTRUCT*>(lParam);
    if (!record) return;
    const std::optional<size_t> found = FindScanCodeRow(record->scanCode, (record->flags & tolv::LLKHF_EXTENDED) != 0);
    if (!found) return;
    const size_t r = *found;
    const KeyFunction& key = KeyboardKeyTable[r];
    if (key.type != KEYFUNC_KEYBOARD) return;
    CQuandrelUSBDevice* page = GetCurrentDevice();
    if (!page || (page->GetDeviceKind() != DEVICE_KIND_KEYBOARD && page->GetDeviceKind() != DEVICE_KIND_MOUSE)) return;
    auto* panel = dynamic_cast<CKeySetControlUI*>(FindNamedDescendant(*page, L"KeySetControlItem"));
    if (!panel) return;

    const uint16_t id = panel->GetKeyEntry().current.id;
    KeyFunction fn{id, KEYFUNC_KEYBOARD, 0, 0, 0};
    if (r >= KEYBOARD_MODIFIER_ROWS) {
        if (panel->GetSelectedModifierCheck() == KEYSET_NONE) {
            panel->SelectModifierCheck(0, false);
            fn.param1 = key.param1;
        } else {
            fn.param1 = panel->EncodeKeyFunction().current.param1;
        }
        panel->SetKeyboardKeyText(CDuiString(KeyboardKeyNames[r]));
        fn.param2 = key.param2;
    } else {
        panel->SelectModifierCheck(static_cast<int>(r) + 1, true);
        panel->EncodeKeyFunction();
        panel->SetKeyboardKeyText(L"");
        fn.param1 = static_cast<uint8_t>(1u << r);
    }
    panel->SetCurrentKeyFunction(fn);
}

void CMainWnd::ShowDeviceSwitch(bool show) {
    for (const wchar_t* name : {L"device_power_switch", L"device_switch", L"returnbtn"}) {
        if (CControlUI* c = m_pm.FindControl(name)) c->SetVisible(show);
    }
}
