// The recording options of the macro panel (delay mode, constant delay, the record switch
// and the editor's enabling while a recording runs), the event limit of imported files and
// the macro type list.
#include <algorithm>
#include <array>

#include "app/message_box.h"
#include "core/json_edit.h"
#include "core/json_value.h"
#include "macro/macro_control.h"
#include "macro/macro_limits.h"
#include "platform/base/clock.h"
#include "platform/ui/controls.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/resource_manager.h"
#include "platform/ui/ui_string.h"

using namespace tolv::ui;

namespace {

// Models with the small macro memory, and the models that offer the macro type list.
constexpr std::array kSmallMacroModels = {4, 6, 12, 18, 23, 24, 26};
// The order of the numbers does not matter, as the list is searched from end to end; an index that
// is not in it gets no type list.
constexpr std::array kMacroTypeModels = {9, 10, 15, 16, 17, 19, 20, 21, 25, 28, 29, 30, 31, 32, 34, 35, 36, 37};

// An item number from 0 to 5 is appended to form the name given to Part, so the spelling must
// agree with the control names in the layout.
constexpr wchar_t kTypeItemPrefix[] = L"macro_type_combo_itme_";
// Size of the opened type list; ShowMacroTypeList sets both dimensions to 0 when it closes the
// list.
constexpr int kTypeListWidth = 166;
constexpr int kTypeListHeight = 128;

// The constant delay typed into the edit: its leading digits as an unsigned 32-bit number
// (saturated); a number with a minus sign in front counts as above the maximum, and text
// that begins with anything else (a space or a plus sign too) as 0.
uint64_t TypedDelay(const std::wstring& text) {
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == L'-';
    if (negative) ++i;
    // A lone "-" ends here as 0, because no digit follows it.
    if (i >= text.size() || text[i] < L'0' || text[i] > L'9') return 0;
    // "-5" thus becomes 4294967295, which ReadFixedDelay cuts to 65535.
    if (negative) return UINT32_MAX;
    uint64_t value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        // Saturating at each digit keeps value within 32 bits, so the next multiplication by 10
        // cannot overflow the 64-bit type however many digits are typed. "12ab" stops at the
        // letter and gives 12.
        value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(text[i] - L'0'), UINT32_MAX);
    }
    return value;
}

}  // namespace

// An index that is not in the list, even an unknown one, gets the larger limit.
int MacroEventLimit(int modelIndex) {
    return std::find(kSmallMacroModels.begin(), kSmallMacroModels.end(), modelIndex) != kSmallMacroModels.end()
               ? MACRO_EVENT_LIMIT_SMALL
               : MACRO_EVENT_LIMIT;
}

bool ModelHasMacroTypes(int modelIndex) {
    return std::find(kMacroTypeModels.begin(), kMacroTypeModels.end(), modelIndex) != kMacroTypeModels.end();
}

// With the label present, the key is put into it as resource text and read back translated, so
// each call overwrites what the label held. Without it the resource manager is asked directly.
CDuiString CMacroControlUI::LocalText(const CDuiString& key) {
    auto* label = dynamic_cast<CLabelUI*>(Part(L"str_test"));
    if (!label) return CResourceManager::GetInstance().GetText(key, L"Label");
    label->SetResourceText(true);
    label->SetText(key);
    return label->GetText();
}

// The tick taken here is the starting point for the first measured delay. Modes other than the
// constant one leave m_MacroFixedTime as it was, and m_MacroHasPrevious is not reset.
void CMacroControlUI::StartRecord(int delayMode, int) {
    m_MacroRedioTime = delayMode;
    m_MacroLastTick = tolv::GetTickCount();
    m_insertAfterPosition = -1;
    if (delayMode == MACRO_DELAY_CONSTANT_TIME) ReadFixedDelay();
    SetRecordEnabled(false);
}

void CMacroControlUI::StopRecord() { SetRecordEnabled(true); }

// Called with false while a recording runs and with true after it, so the record switch at the end
// shows the opposite of enabled. Parts missing from the layout are passed over.
void CMacroControlUI::SetRecordEnabled(bool enabled) {
    if (auto* catalogue = dynamic_cast<CContainerUI*>(Part(L"macro_catalogue_layout"))) {
        catalogue->SetEnabled(enabled);
        // Mouse input is switched for the container and its children too, so that clicks during a
        // recording do not reach the macro list.
        catalogue->SetMouseEnabled(enabled);
        catalogue->SetMouseChildEnabled(enabled);
    }
    for (const wchar_t* name : {L"macro_content_layout", L"macro_redio_operation_layout", L"macro_action_operation_layout"}) {
        EnablePart(name, enabled);
    }
    // Runs after the layouts are enabled as a whole, so that the state of the single buttons is
    // settled last.
    if (enabled) UpdateActionButtons();
    // The false keeps "selectchanged" from being sent: the switch only follows the state and must
    // not look like a new click on it.
    if (auto* record = dynamic_cast<COptionUI*>(Part(L"macro_redio_checkbox"))) record->Selected(!enabled, false);
}

bool CMacroControlUI::IsCustomDelayChecked() {
    auto* option = dynamic_cast<COptionUI*>(Part(L"macro_redio_customize_delay_checkbox"));
    return option && option->IsSelected();
}

void CMacroControlUI::EnableFixedDelayEdit(bool enable) { EnablePart(L"macro_fixed_time_edit", enable); }

void CMacroControlUI::SetRecordDelayChecked(bool checked) {
    if (auto* option = dynamic_cast<COptionUI*>(Part(L"macro_redio_delay_checkbox"))) option->Selected(checked, true);
}

void CMacroControlUI::ReadFixedDelay() {
    auto* edit = dynamic_cast<CEditUI*>(Part(L"macro_fixed_time_edit"));
    // Without the edit the text counts as empty, which gives a delay of 0.
    const uint64_t typed = TypedDelay(edit ? edit->GetText() : CDuiString());
    // The comparison uses the value before the cut. If 65535 is stored and 70000 is typed, the two
    // differ, so the edit is rewritten to show 65535 although the stored number stays the same.
    if (typed == m_MacroFixedTime) return;
    const auto value = static_cast<unsigned int>(std::min<uint64_t>(typed, MACRO_FIXED_DELAY_MAX));
    if (edit) edit->SetText(std::to_wstring(value));
    m_MacroFixedTime = value;
}

void CMacroControlUI::CheckMacroEventLimit(const CDuiString& path) {
    Json::Value file = m_store.ReadJsonFile(path);
    // The limit follows the panel's current model index, so SetModelIndex has to come before this
    // call.
    const int limit = GetMacroEventLimit();
    // The translated text is data: the number goes into its placeholders, never through it
    // as a format.
    const CDuiString message =
        FormatTemplate(LocalText(L"message_text_38"), {static_cast<long long>(limit), static_cast<long long>(limit)});
    const Json::Value& events = JsonMember(file, "Events");
    // A file with exactly the limit is left alone: with a limit of 62, 62 events stay and 63 are
    // cut. An unreadable or malformed file ends here without a message.
    if (file.isNull() || !events.isArray() || events.size() <= static_cast<Json::ArrayIndex>(limit)) return;
    // A scale of 150 percent corresponds to 96 * 1.5 = 144 dpi; every other scale uses 96.
    const int dpi = m_pManager && m_pManager->GetDPIObj()->GetScale() == 150 ? 144 : 96;
    ShowMessageBox(m_ownerWindow, L"", message, dpi, false, MSGBOX_BUTTONS_CONFIRM);
    Json::Value& list = file["Events"];
    Json::Value kept(Json::arrayValue);
    // The first events are kept and the tail is dropped.
    for (Json::ArrayIndex i = 0; i < static_cast<Json::ArrayIndex>(limit); ++i) kept.append(list[i]);
    // list refers to the member inside file, so this replaces the events in the document while its
    // other members are written back unchanged.
    list = std::move(kept);
    m_store.WriteJsonFile(path, file);
}

void CMacroControlUI::ShowMacroTypeCombo(bool show) {
    if (CControlUI* option = Part(L"macro_type_combo_option")) option->SetVisible(show);
}

void CMacroControlUI::SetMacroTypeComboSelected(bool selected) {
    if (auto* option = dynamic_cast<COptionUI*>(Part(L"macro_type_combo_option"))) option->Selected(selected, true);
}

// The box and the combo option change together, so the option's selected state tells whether the
// list is open. Without a box the option is not touched either.
void CMacroControlUI::ShowMacroTypeList(bool show) {
    CControlUI* box = Part(L"macro_type_combo_box");
    if (!box) return;
    box->SetVisible(show);
    SetMacroTypeComboSelected(show);
    box->SetFixedWidth(show ? kTypeListWidth : 0);
    box->SetFixedHeight(show ? kTypeListHeight : 0);
}

// Goes through all the items, since selecting one silently does not clear the others here. A type
// outside 0 to 5 leaves the option's text as it was, and a missing item is skipped, so its type
// cannot be stored.
void CMacroControlUI::SelectMacroType(int type) {
    CControlUI* option = Part(L"macro_type_combo_option");
    if (!option) return;
    for (int i = 0; i < MACRO_TYPE_COUNT; ++i) {
        auto* item = dynamic_cast<COptionUI*>(Part((kTypeItemPrefix + std::to_wstring(i)).c_str()));
        if (!item) continue;
        if (i == type) {
            item->Selected(true, false);
            option->SetText(item->GetText());
            SetMacroType(i);
        } else {
            item->Selected(false, false);
        }
    }
}

void CMacroControlUI::SetMacroTypeText(const CDuiString& text) {
    if (CControlUI* option = Part(L"macro_type_combo_option")) {
        option->SetText(text);
        option->SetToolTip(text);
    }
    // Closes the list even when the option is missing; closing also clears the option's selection.
    ShowMacroTypeList(false);
}

// The result 0 means either that item 0 is selected or that none is, so callers cannot tell these
// apart. The search ends at the first missing item.
int CMacroControlUI::GetSelectedMacroTypeItem() {
    for (int i = 0; i < MACRO_TYPE_COUNT; ++i) {
        auto* item = dynamic_cast<COptionUI*>(Part((kTypeItemPrefix + std::to_wstring(i)).c_str()));
        if (!item) break;
        if (item->IsSelected()) return i;
    }
    return 0;
}

// Only the display is refreshed, with the text of item 0 when none is selected; the stored type is
// not changed.
void CMacroControlUI::RefreshMacroTypeText() {
    CControlUI* option = Part(L"macro_type_combo_option");
    CControlUI* item = Part((kTypeItemPrefix + std::to_wstring(GetSelectedMacroTypeItem())).c_str());
    if (!option || !item) return;
    option->SetText(item->GetText());
    option->SetToolTip(item->GetText());
}
