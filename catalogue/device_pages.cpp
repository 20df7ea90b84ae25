// The main window's device pages: one page, device-bar entry and battery indicator per
// catalogued model, built hidden at start; connected to the interfaces the capture thread
// reports and disconnected when they go; moved between cable and receiver; shown, hidden and
// selected in the device bar; and removed, renumbering what remains, when the window goes.
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "app/main_window.h"
#include "catalogue/catalogue_tables.h"
#include "catalogue/device_option.h"
#include "catalogue/device_power.h"
#include "core/diagnostics.h"
#include "core/quandrel_usb_device.h"
#include "devices/keyboard/quandrel_keyboard_device.h"
#include "devices/mouse/cable_receiver_device.h"
#include "devices/mouse/quandrel_mouse_device.h"
#include "devices/headset/quandrel_hs6533_device.h"
#include "devices/pad/quandrel_mouse_pad_device.h"
#include "platform/base/text.h"
#include "platform/ui/container.h"
#include "platform/ui/dialog_builder.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/window.h"

using namespace tolv::ui;

namespace {

constexpr const wchar_t* kBar = L"device_select_layout";
constexpr const wchar_t* kPages = L"device_switch";
constexpr const wchar_t* kPowerPages = L"device_power_switch";
constexpr const wchar_t* kPowerSkin = L"XML\\CustomControlXML\\MpDevicePower.xml";

// A switch to the receiver waits this long for the device behind it before polling its power.
constexpr int REACHABILITY_TRIES = 26;
// With 26 tries the pauses add up to at most 1300 ms, spent on the calling thread.
constexpr auto REACHABILITY_PAUSE = std::chrono::milliseconds(50);

bool IsReceiverKind(int kind) { return kind == DEVICE_KIND_MOUSE_RECEIVER || kind == DEVICE_KIND_KEYBOARD_RECEIVER; }

// The page kind of an interface's device kind (both links of a mouse or keyboard share one
// page); 0 for a kind that has no page.
int PageKindOf(int deviceKind) {
    switch (deviceKind) {
    case DEVICE_KIND_MOUSE:
    case DEVICE_KIND_MOUSE_RECEIVER: return DEVICE_KIND_MOUSE;
    case DEVICE_KIND_KEYBOARD:
    case DEVICE_KIND_KEYBOARD_RECEIVER: return DEVICE_KIND_KEYBOARD;
    case DEVICE_KIND_MOUSEPAD: return DEVICE_KIND_MOUSEPAD;
    case DEVICE_KIND_HEADSET: return DEVICE_KIND_HEADSET;
    default: return 0;
    }
}

std::string Narrow(const std::wstring& text) { return tolv::WideToUtf8(text); }

}  // namespace

// Null both when no control has this name and when the control is not a container; callers test
// for it.
CContainerUI* CMainWnd::Container(const wchar_t* name) { return dynamic_cast<CContainerUI*>(m_pm.FindControl(name)); }

// A negative index, a missing bar or an item of another class gives null, so loops over the bar
// can skip such items.
CDeviceOptionUI* CMainWnd::BarEntry(int index) {
    CContainerUI* bar = Container(kBar);
    return bar && index >= 0 ? dynamic_cast<CDeviceOptionUI*>(bar->GetItemAt(index)) : nullptr;
}

// Both links of a mouse or keyboard lead to the same list. Connecting and disconnecting use the
// result without a null test, so they must be given a kind that has a page.
std::vector<CQuandrelUSBDevice*>* CMainWnd::PageList(int kind) {
    switch (PageKindOf(kind)) {
    case DEVICE_KIND_MOUSE: return &m_mousePages;
    case DEVICE_KIND_KEYBOARD: return &m_keyboardPages;
    case DEVICE_KIND_MOUSEPAD: return &m_mousePadPages;
    case DEVICE_KIND_HEADSET: return &m_headsetPages;
    default: return nullptr;
    }
}

// The catalogued model of a slot row; a row of the working tables that names one of the generic
// rows (the pad and the headset, which no catalogued model is) gives that row, so those kinds
// take the device-bar path of every other when their rows name a device.
int CMainWnd::ModelOfSlotRow(const HidDeviceId& identity, int kind, int variant) const {
    const int model = FindModelIndex(identity.VendorId, identity.ProductId, kind, variant, identity.ModelIndex);
    if (model >= 0) return model;
    // Falls back to the row's own model index, accepted only below FIRST_MODEL_INDEX and only when
    // that generic row is of the same kind.
    const int generic = identity.ModelIndex;
    if (generic >= 0 && generic < int(FIRST_MODEL_INDEX) && DeviceOptionTable[size_t(generic)].DeviceKind == kind)
        return generic;
    return -1;
}

// The command slot of the device a slot row belongs to, in the working tables (whose rows may
// differ from the shipped ones).
int CMainWnd::CommandSlotOf(const HidDeviceId& row) const {
    const std::vector<HidDeviceId> slots = m_slotTables->Slots();
    for (size_t i = 0; i < slots.size(); ++i) {
        const HidDeviceId& r = slots[i];
        // The first row that agrees in all five fields wins. Without one the result is -1, which
        // CreatePage turns down through SlotInTable.
        if (r.VendorId == row.VendorId && r.ProductId == row.ProductId && r.DeviceKind == row.DeviceKind &&
            r.InterfaceRole == INTERFACE_ROLE_COMMAND && r.ModelIndex == row.ModelIndex)
            return int(i);
    }
    return -1;
}

bool CMainWnd::SlotInTable(int slot) const {
    return m_slotTables && slot >= 0 && static_cast<size_t>(slot) < m_slotTables->SlotCount();
}

// Missing tables count as full, so a caller sees no slot to fill.
bool CMainWnd::AllDeviceSlotsTaken() const { return !m_slotTables || m_slotTables->AllDeviceSlotsTaken(); }

bool CMainWnd::FindFreeDeviceSlot(HidDeviceId& candidate) const {
    return m_slotTables && m_slotTables->FindFreeDeviceSlot(candidate);
}

bool CMainWnd::CheckDeviceAndReadId(HidDeviceId& candidate, CUsbHidComm& channel) {
    return m_slotTables && m_slotTables->CheckDeviceAndReadId(candidate, channel);
}

bool CMainWnd::ClaimDeviceSlot(HidDeviceId& candidate, int& slotIndex) {
    size_t slot = 0;
    if (!m_slotTables || !m_slotTables->ClaimDeviceSlot(candidate, slot)) return false;
    // The caller's index is written only after a successful claim and keeps its value otherwise.
    slotIndex = static_cast<int>(slot);
    return true;
}

// ---- Creation and removal ----

void CMainWnd::CreateDeviceOptions() {
    // Starts behind the generic rows. CreatePage's result is ignored, so a model whose page cannot
    // be built does not keep the others from getting theirs.
    for (size_t model = FIRST_MODEL_INDEX; model < DEVICE_MODEL_COUNT; ++model) {
        const DeviceOptionRow& row = DeviceOptionTable[model];
        const int slot = FindSlotIndex(row.VendorId, row.ProductId, row.DeviceKind, row.Variant, row.ModelIndex);
        if (const int kind = PageKindOf(row.DeviceKind)) CreatePage(kind, slot, row.Variant);
    }
}

void CMainWnd::RemoveDevicePages() {
    // Nothing is handed a selection while the window goes: the stored device stays the user's.
    m_bRemovingPages = true;
    // Walks the same catalogue rows as CreateDeviceOptions, so each page is looked up by the slot
    // it was created from.
    for (size_t model = FIRST_MODEL_INDEX; model < DEVICE_MODEL_COUNT; ++model) {
        const DeviceOptionRow& row = DeviceOptionTable[model];
        const int slot = FindSlotIndex(row.VendorId, row.ProductId, row.DeviceKind, row.Variant, row.ModelIndex);
        if (const int kind = PageKindOf(row.DeviceKind)) RemovePage(kind, slot);
    }
    {
        // Drops whatever pointers are still listed; clearing the lists deletes no control.
        std::lock_guard lock(m_pageListLock);
        m_mousePages.clear();
        m_mousePadPages.clear();
        m_keyboardPages.clear();
        m_headsetPages.clear();
    }
    m_powerWidgets.clear();
    m_bRemovingPages = false;
}

int CMainWnd::CreateMousePage(int slot, int variant) { return CreatePage(DEVICE_KIND_MOUSE, slot, variant); }
int CMainWnd::CreateKeyboardPage(int slot, int variant) { return CreatePage(DEVICE_KIND_KEYBOARD, slot, variant); }
int CMainWnd::CreateMousePadPage(int slot, int variant) { return CreatePage(DEVICE_KIND_MOUSEPAD, slot, variant); }
int CMainWnd::CreateHeadsetPage(int slot, int variant) { return CreatePage(DEVICE_KIND_HEADSET, slot, variant); }

// Returns 1 once page, entry and battery indicator are all in place, and 0 with none of them
// added. The slot gives the identity, the identity gives the model, and the model picks the skins
// and settings.
int CMainWnd::CreatePage(int pageKind, int slot, int variant) {
    if (!SlotInTable(slot)) return 0;
    const HidDeviceId row = m_slotTables->Slot(static_cast<size_t>(slot));
    int kind = row.DeviceKind;
    HidDeviceId identity = row;
    if (pageKind == DEVICE_KIND_MOUSE && kind == DEVICE_KIND_MOUSE_RECEIVER) {
        kind = DEVICE_KIND_MOUSE;
        // A paired mouse receiver takes the identity of its cable row, so both links later find
        // the same page. The kind was changed to mouse just before for the same reason.
        if (row.Paired) identity = m_slotTables->Slot(row.Partner);
    }
    const int model = ModelOfSlotRow(identity, kind, variant);
    if (model < 0) return 0;
    const DeviceOptionRow& option = DeviceOptionTable[static_cast<size_t>(model)];
    const DeviceLayoutRow& layout = DeviceLayoutTable[static_cast<size_t>(model)];
    CContainerUI* powerPages = Container(kPowerPages);
    CContainerUI* pages = Container(kPages);
    CContainerUI* bar = Container(kBar);
    // All three containers are checked before anything is built, so the steps below cannot stop
    // with only some of the controls added.
    if (!powerPages || !pages || !bar) return 0;

    CDialogBuilder powerBuilder, entryBuilder, pageBuilder;
    auto* power = dynamic_cast<CMpDevicePowerUI*>(powerBuilder.Create(kPowerSkin, nullptr, this, &m_pm));
    // The entry is built only after the indicator, and the page only after the entry, so the log
    // below names the first step that failed.
    auto* entry = power ? dynamic_cast<CDeviceOptionUI*>(entryBuilder.Create(option.OptionSkin, nullptr, this, &m_pm))
                        : nullptr;
    CControlUI* built = entry ? pageBuilder.Create(layout.PageSkin, nullptr, this, &m_pm) : nullptr;
    auto* page = dynamic_cast<CQuandrelUSBDevice*>(built);
    if (!page) {
        // A kind whose page class is not part of the program, or a skin file that is missing.
        const CDuiString why = !power ? powerBuilder.GetError() : !entry ? entryBuilder.GetError()
                             : built ? CDuiString(L"the page is no device page") : pageBuilder.GetError();
        WriteLog("no page for model " + std::to_string(model) + " (" + Narrow(option.DeviceName) + "): " + Narrow(why));
        // Nothing has been added to a container yet, so the three are still owned here; deleting a
        // null pointer does nothing. The page is deleted through built, which is set even when the
        // control is of the wrong class.
        delete built;
        delete entry;
        delete power;
        return 0;
    }

    powerPages->Add(power);
    power->SetDeviceKind(kind, variant);
    // A second, non-owning pointer to the indicator; RemoveDeviceControls has to take it out again
    // before the control goes.
    m_powerWidgets.push_back(power);

    // The page gets its manager, model data and identity first, so that InitDevicePage further
    // down runs with all of them in place.
    page->SetManager(&m_pm, nullptr, false);
    page->SetPageSkinFile(layout.PageSkin);
    page->SetMainWindow(GetHWND());
    page->SetKeyCount(layout.KeyCount);
    page->SetLedCount(layout.LedCount);
    if (pageKind != DEVICE_KIND_HEADSET) page->SetModelIndex(model);
    page->SetShowPower(layout.ShowPower);
    if (auto* mouse = dynamic_cast<CQuandrelMouseDevice*>(page)) mouse->SetLogoLedIndex(layout.PreviewLedIndex);
    page->SetProfileName(m_sProfileName);
    page->SetModelFolderName(option.DeviceName);
    page->SetPowerWidget(power);
    // The identity under which the connect, disconnect and remove steps later find this page. For
    // a paired mouse receiver it is the cable's row.
    page->SetHidDeviceId(identity);
    page->SetConfigIndex(option.ConfigIndex);
    page->SetLightConfigName(layout.LightConfigName);
    page->InitDevicePage();
    pages->Add(page);
    {
        // The page lists are changed under this lock here, in RemovePage and in RemoveDevicePages;
        // keep to it when adding another change.
        std::lock_guard lock(m_pageListLock);
        PageList(pageKind)->push_back(page);
    }

    bar->Add(entry);
    // Runs before SetDeviceInfo, so the option briefly uses the unknown icons that the entry's
    // constructor prepared.
    entry->ShowSynchroOption(false);
    entry->SetOptionGroup(option.OptionGroup);
    // The page was added last, so its tab index is the count less one. With one placeholder in
    // front, the first page makes the count 2 and gets index 1, while its bar index is 0.
    entry->BindDeviceTab(kPages, pages->GetCount() - 1);
    entry->BindPowerTab(option.PowerSwitchName.c_str(), powerPages->GetCount() - 1);
    // The update table may be shorter than the catalogue; a model beyond its end gets an empty
    // tooltip key.
    const CDuiString tip = static_cast<size_t>(model) < UPDATE_INFO_COUNT ? UpdateInfoTable[static_cast<size_t>(model)].NameTextKey
                                                                          : CDuiString();
    entry->SetDeviceInfo({option.DeviceKind, option.Variant, option.NameTextKey, tip});
    // Entries start hidden and appear when their device connects. This also clears the shown flag,
    // which a new entry has set.
    entry->SetVisible(false);
    entry->SetDeviceName(option.DeviceName);
    entry->SetDevice(page);
    entry->SetRepaintControl(page->GetSelectPanel());
    return 1;
}

void CMainWnd::RemovePage(int pageKind, int slot) {
    std::vector<CQuandrelUSBDevice*>* list = PageList(pageKind);
    if (!list || !SlotInTable(slot)) return;
    const HidDeviceId row = m_slotTables->Slot(static_cast<size_t>(slot));
    for (auto it = list->begin(); it != list->end(); ++it) {
        CQuandrelUSBDevice* page = *it;
        // Compares against the slot's own row, without going over to the partner row as
        // DisconnectPage does for a receiver.
        if (!page->GetHidDeviceId().Matches(row)) continue;
        CDeviceOptionUI* entry = page->GetDeviceOption();
        // Both indices are read now, because the entry that holds them is destroyed further down.
        const int powerIndex = entry ? entry->GetPowerTabIndex() : -1;
        const int tabIndex = entry ? entry->GetDeviceTabIndex() : -1;
        // The channel is closed first, while the page still exists.
        CloseCommandChannel(*page);
        {
            std::lock_guard lock(m_pageListLock);
            // The pointer leaves the list before the control is removed, so the list does not hold
            // a dead page. The iterator is invalid after this, and the method returns without
            // using it again.
            list->erase(it);
        }
        RemoveDeviceControls(powerIndex, tabIndex);
        return;
    }
}

void CMainWnd::RemoveMousePage(int slot, int) { RemovePage(DEVICE_KIND_MOUSE, slot); }
void CMainWnd::RemoveKeyboardPage(int slot, int) { RemovePage(DEVICE_KIND_KEYBOARD, slot); }
void CMainWnd::RemoveMousePadPage(int slot, int) { RemovePage(DEVICE_KIND_MOUSEPAD, slot); }
void CMainWnd::RemoveHeadsetPage(int slot, int) { RemovePage(DEVICE_KIND_HEADSET, slot); }

// Removes one model's indicator, page and entry, and closes the gap in the stored tab indices of
// the others. Bar index and tab index differ, so the entry is first found by the tab it is bound
// to.
void CMainWnd::RemoveDeviceControls(int powerIndex, int tabIndex) {
    CContainerUI* bar = Container(kBar);
    CContainerUI* pages = Container(kPages);
    CContainerUI* powerPages = Container(kPowerPages);
    if (!bar || !pages || !powerPages) return;
    // The entry whose page is tabIndex; the bar holds no placeholder the page tabs have.
    int barIndex = -1;
    for (int i = 0; i < bar->GetCount(); ++i) {
        CDeviceOptionUI* e = BarEntry(i);
        if (e && e->GetDeviceTabIndex() == tabIndex) barIndex = i;
    }
    const int powerCount = powerPages->GetCount();
    const int pageCount = pages->GetCount();
    if (barIndex >= 0) {
        // Hiding comes before the renumbering, while the stored indices still fit the containers;
        // if this entry was selected, another shown one may be brought forward by its index.
        HideDeviceOption(barIndex);
        for (int i = 0; i < bar->GetCount(); ++i) {
            CDeviceOptionUI* e = BarEntry(i);
            if (!e) continue;
            const int p = e->GetPowerTabIndex();
            // With indicator 2 going, an entry bound to 4 moves to 3 and one bound to 1 stays. The
            // upper bound is the count from before the removal, since the container still holds
            // every item.
            if (p > powerIndex && p < powerCount) e->BindPowerTab(e->GetPowerTabName().c_str(), p - 1);
            const int t = e->GetDeviceTabIndex();
            if (t > tabIndex && t < pageCount) e->BindDeviceTab(e->GetDeviceTabName().c_str(), t - 1);
        }
    }
    if (powerIndex >= 0 && powerIndex < powerCount) {
        auto* widget = dynamic_cast<CMpDevicePowerUI*>(powerPages->GetItemAt(powerIndex));
        // The plain pointer is erased before RemoveAt takes the control away, so m_powerWidgets is
        // not left pointing at it.
        std::erase(m_powerWidgets, widget);
        powerPages->RemoveAt(powerIndex);
    }
    // Page and entry go only when a matching entry was found; the indicator above goes by its
    // index alone.
    if (barIndex >= 0) {
        if (tabIndex >= 0 && tabIndex < pageCount) pages->RemoveAt(tabIndex);
        bar->RemoveAt(barIndex);
    }
}

// ---- The device bar ----

void CMainWnd::ShowDeviceOption(int index, bool show, bool select) {
    if (CDeviceOptionUI* entry = BarEntry(index)) {
        entry->SetVisible(show);
        bool selectDone = true;
        if (select) {
            // The entry is marked selected only if both its page tabs and its indicator tabs were
            // found, so the bar does not point to a device that was not brought forward.
            selectDone = false;
            auto* tabs = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(entry->GetDeviceTabName()));
            if (tabs && entry->GetDeviceTabIndex() >= 0) {
                tabs->SelectItem(entry->GetDeviceTabIndex());
                if (auto* power = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(entry->GetPowerTabName()))) {
                    // A model without an indicator has index -1, and the whole indicator area is
                    // hidden rather than showing another device's battery.
                    if (entry->GetPowerTabIndex() < 0) power->SetVisible(false);
                    else power->SelectItem(entry->GetPowerTabIndex());
                    if (m_pReturnBtn) {
                        m_pReturnBtn->SetResourceText(true);
                        m_pReturnBtn->SetText(entry->GetNameKey());
                    }
                    // Stores the choice by model index, which does not change when the bar is
                    // renumbered.
                    if (entry->GetDevice()) WriteDeviceIndex(entry->GetDevice()->GetModelIndex());
                    selectDone = true;
                }
            }
        }
        if (selectDone) entry->SetSelected(select);
    }
    int first = -1, count = 0;
    // Runs even when the index named no entry. With nothing shown, both tab layouts go back to
    // item 0, which belongs to no device.
    if (FindFirstShownDevice(&first, &count)) {
        if (CControlUI* hint = m_pm.FindControl(L"No_device_Link")) hint->SetVisible(false);
    } else {
        if (CControlUI* hint = m_pm.FindControl(L"No_device_Link")) hint->SetVisible(true);
        if (auto* power = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(kPowerPages))) power->SelectItem(0);
        if (auto* pages = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(kPages))) pages->SelectItem(0);
    }
}

void CMainWnd::HideDeviceOption(int index) {
    CDeviceOptionUI* entry = BarEntry(index);
    if (!entry) return;
    int successor = -1;
    if (entry->IsShown() && entry->IsSelected()) {
        CloseChildWindows();
        CContainerUI* bar = Container(kBar);
        // Takes the first shown entry from the left, not the nearest: with 0, 2 and 3 shown,
        // hiding a selected 3 selects 0. While pages are being removed the loop does not run, so
        // there is no successor.
        for (int i = 0; bar && i < bar->GetCount() && !m_bRemovingPages; ++i) {
            CDeviceOptionUI* other = BarEntry(i);
            if (i != index && other && other->IsShown()) {
                successor = i;
                break;
            }
        }
    }
    // The old entry is hidden and deselected before the successor is selected, so the two are not
    // selected together.
    ShowDeviceOption(index, false, false);
    if (successor >= 0) ShowDeviceOption(successor, true, true);
}

// Either pointer may be null. With entries 1 and 4 shown it gives index 1 and count 2; with none
// shown it gives -1 and 0 and returns false.
bool CMainWnd::FindFirstShownDevice(int* index, int* count) {
    int first = -1, shown = 0;
    CContainerUI* bar = Container(kBar);
    for (int i = 0; bar && i < bar->GetCount(); ++i) {
        CDeviceOptionUI* entry = BarEntry(i);
        if (!entry || !entry->IsShown()) continue;
        if (first < 0) first = i;
        ++shown;
    }
    if (index) *index = first;
    if (count) *count = shown;
    return first >= 0;
}

CQuandrelUSBDevice* CMainWnd::GetCurrentDevice() {
    CContainerUI* bar = Container(kBar);
    for (int i = 0; bar && i < bar->GetCount(); ++i) {
        CDeviceOptionUI* entry = BarEntry(i);
        // Both tests are needed: an entry that hides itself when its receiver finds no device
        // keeps its selected state.
        if (entry && entry->IsShown() && entry->IsSelected()) return entry->GetDevice();
    }
    return nullptr;
}

CQuandrelUSBDevice* CMainWnd::GetDeviceByModel(int modelIndex) {
    CContainerUI* bar = Container(kBar);
    for (int i = 0; bar && i < bar->GetCount(); ++i) {
        CDeviceOptionUI* entry = BarEntry(i);
        // Hidden entries are passed over, so a model that has a page but is not shown gives null.
        if (entry && entry->IsShown() && entry->GetDevice() && entry->GetDevice()->GetModelIndex() == modelIndex) {
            return entry->GetDevice();
        }
    }
    return nullptr;
}

// Brings the window's stored selection and the indicator into line with the entry that is now
// selected. The first selected entry counts, whether shown or not.
void CMainWnd::OnDeviceSelected() {
    CContainerUI* bar = Container(kBar);
    CDeviceOptionUI* entry = nullptr;
    int index = -1;
    for (int i = 0; bar && i < bar->GetCount() && !entry; ++i) {
        CDeviceOptionUI* e = BarEntry(i);
        if (e && e->IsSelected()) entry = e, index = i;
    }
    if (!entry) return;
    m_nDeviceSelectItem = index;
    for (size_t i = 0; i < m_keyboardPages.size(); ++i) {
        // The position in the keyboard list is kept apart from the bar index. Selecting a device
        // of another kind leaves the last keyboard position as it was, and the mouse position
        // below works the same way.
        if (m_keyboardPages[i] == entry->GetDevice()) m_nKeyboardSelectItem = static_cast<int>(i);
    }
    for (size_t i = 0; i < m_mousePages.size(); ++i) {
        if (m_mousePages[i] == entry->GetDevice()) m_nMouseSelectItem = static_cast<int>(i);
    }
    m_nSelectedKind = entry->GetDeviceKind();
    m_nSelectedSubKind = entry->GetDeviceSubKind();
    if (entry->GetPowerTabName().empty()) return;
    auto* power = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(entry->GetPowerTabName()));
    if (!power) return;
    if (entry->GetPowerTabIndex() < 0) {
        power->SetVisible(false);
        return;
    }
    power->SelectItem(entry->GetPowerTabIndex());
    if (m_pReturnBtn) {
        m_pReturnBtn->SetResourceText(true);
        m_pReturnBtn->SetText(entry->GetNameKey());
    }
    if (entry->GetDevice()) WriteDeviceIndex(entry->GetDevice()->GetModelIndex());
    if (m_pm.GetRoot()) m_pm.GetRoot()->NeedUpdate();
}

// Remembers the last visible entry before the selected one. With 0 and 2 visible and 2 selected it
// goes to 0; with the first visible entry selected nothing happens, as there is no wrap-around.
void CMainWnd::SelectPrevDevice() {
    CContainerUI* bar = Container(kBar);
    int previous = -1;
    for (int i = 0; bar && i < bar->GetCount(); ++i) {
        CDeviceOptionUI* e = BarEntry(i);
        if (!e) continue;
        if (e->IsSelected()) {
            if (previous >= 0) ShowDeviceOption(previous, true, true);
            return;
        }
        if (e->IsVisible()) previous = i;
    }
}

void CMainWnd::SelectNextDevice() {
    CContainerUI* bar = Container(kBar);
    bool passed = false;
    for (int i = 0; bar && i < bar->GetCount(); ++i) {
        CDeviceOptionUI* e = BarEntry(i);
        if (!e) continue;
        // Tested before the flag is set below, so the selected entry is not taken as its own
        // successor. After the last visible entry nothing happens.
        if (passed && e->IsVisible()) {
            ShowDeviceOption(i, true, true);
            return;
        }
        if (e->IsSelected()) passed = true;
    }
}

// ---- Arrival, removal and the links ----

void CMainWnd::OnDeviceArrived(tolv::WParam wParam, tolv::LParam) {
    const int slot = static_cast<int>(wParam);
    // The range is checked on the unsplit wParam, because a large value could turn into a valid
    // slot number when cast to int.
    if (wParam >= static_cast<tolv::WParam>(INT32_MAX) || !SlotInTable(slot)) return;
    const HidDeviceId row = m_slotTables->Slot(static_cast<size_t>(slot));
    const int commandSlot = CommandSlotOf(row);
    if (const int kind = PageKindOf(row.DeviceKind)) {
        // The page is built from the command slot, since a listening interface may be the first to
        // arrive, but the connection uses the slot that was reported. If there is no command slot,
        // CreatePage gets -1 and builds nothing.
        if (!HasDevicePage(slot)) CreatePage(kind, commandSlot, 0);
        ConnectPage(slot, kind);
    }
    UpdateNoDeviceHint();
}

void CMainWnd::OnDeviceRemoved(tolv::WParam wParam, tolv::LParam) {
    const int slot = static_cast<int>(wParam);
    if (wParam >= static_cast<tolv::WParam>(INT32_MAX) || !SlotInTable(slot)) return;
    // The capture thread freed the slot before sending this message, so the disconnect below
    // relies on the row's identity and not on its path.
    m_slotTables->ReleaseDeviceId(static_cast<size_t>(slot));
    const tolv::Hwnd box = GetSecondaryWindow(SecondaryWindow::MessageBox);
    // Sent, so the message box has handled its close request before the page behind it is
    // disconnected.
    if (box != tolv::kNullHwnd && tolv::IsWindow(box)) tolv::SendMessage(box, tolv::WM_CLOSE, 0, 0);
    if (const int kind = PageKindOf(m_slotTables->Slot(static_cast<size_t>(slot)).DeviceKind)) DisconnectPage(slot, kind);
}

bool CMainWnd::HasDevicePage(int slot) {
    if (!SlotInTable(slot)) return false;
    HidDeviceId row = m_slotTables->Slot(static_cast<size_t>(slot));
    if (row.InterfaceRole == INTERFACE_ROLE_SYNC) {
        bool found = false;
        for (const HidDeviceId& r : m_slotTables->Slots()) {
            // A listening row is exchanged for the command row of the same device, matched by
            // DeviceId too, because pages carry the identity of command rows.
            if (r.InterfaceRole == INTERFACE_ROLE_COMMAND && r.ProductId == row.ProductId && r.VendorId == row.VendorId &&
                r.DeviceKind == row.DeviceKind && r.DeviceId == row.DeviceId) {
                row = (IsReceiverKind(r.DeviceKind) && r.Paired) ? m_slotTables->Slot(r.Partner) : r;
                found = true;
                break;
            }
        }
        if (!found) return false;
    } else if (IsReceiverKind(row.DeviceKind) && row.Paired) {
        const HidDeviceId partner = m_slotTables->Slot(row.Partner);
        // The partner's row is used only when it points back to this slot; a one-sided link leaves
        // the row as it is.
        if (partner.Partner == static_cast<uint16_t>(slot)) row = partner;
    }
    CContainerUI* bar = Container(kBar);
    for (int i = 0; bar && i < bar->GetCount(); ++i) {
        CDeviceOptionUI* entry = BarEntry(i);
        // Hidden entries count too, so a model that is merely disconnected does not get a second
        // page.
        if (entry && entry->GetDevice() && entry->GetDevice()->GetHidDeviceId().Matches(row)) return true;
    }
    return false;
}

bool CMainWnd::IsPartnerSlotBound(int slot) {
    if (!SlotInTable(slot)) return false;
    const HidDeviceId row = m_slotTables->Slot(static_cast<size_t>(slot));
    if (!row.Paired) return false;
    const HidDeviceId partner = m_slotTables->Slot(row.Partner);
    // The other link counts only when it is present, has a path and names this slot in return. If
    // slot 5 points to 9 but 9 points to 6, the answer for 5 is false.
    return partner.Present == 1 && !partner.Path.empty() && partner.Partner == static_cast<uint16_t>(slot);
}

void CMainWnd::ConnectMouse(int slot) { ConnectPage(slot, DEVICE_KIND_MOUSE); }
void CMainWnd::ConnectKeyboard(int slot) { ConnectPage(slot, DEVICE_KIND_KEYBOARD); }
void CMainWnd::ConnectMousePad(int slot) { ConnectPage(slot, DEVICE_KIND_MOUSEPAD); }
void CMainWnd::ConnectHeadset(int slot) { ConnectPage(slot, DEVICE_KIND_HEADSET); }
void CMainWnd::DisconnectMouse(int slot) { DisconnectPage(slot, DEVICE_KIND_MOUSE); }
void CMainWnd::DisconnectKeyboard(int slot) { DisconnectPage(slot, DEVICE_KIND_KEYBOARD); }
void CMainWnd::DisconnectMousePad(int slot) { DisconnectPage(slot, DEVICE_KIND_MOUSEPAD); }
void CMainWnd::DisconnectHeadset(int slot) { DisconnectPage(slot, DEVICE_KIND_HEADSET); }

// Opens a newly bound interface on its page and starts the connection sequence. Listening
// interfaces go to their readers, and a device whose other link is already bound is handled by
// SwitchLinkMode or left alone.
void CMainWnd::ConnectPage(int slot, int pageKind) {
    if (!SlotInTable(slot)) return;
    const HidDeviceId row = m_slotTables->Slot(static_cast<size_t>(slot));
    const int kind = row.DeviceKind;
    if (row.InterfaceRole == INTERFACE_ROLE_SYNC) {
        ConnectSyncInterface(slot, kind);
        return;
    }
    const bool twoLinks = pageKind == DEVICE_KIND_MOUSE || pageKind == DEVICE_KIND_KEYBOARD;
    const bool receiver = twoLinks && IsReceiverKind(kind);
    if (twoLinks && IsPartnerSlotBound(slot)) {
        // The cable wins: it takes the page from the receiver; a receiver leaves the cable's.
        if (!receiver) SwitchLinkMode(slot, row.InterfaceRole);
        return;
    }
    std::optional<HidDeviceId> partner;
    if (receiver && row.Paired) partner = m_slotTables->Slot(row.Partner);
    // Pages are filed under the cable's identity, so a paired receiver looks for its partner's row
    // while it opens its own path.
    const HidDeviceId& wanted = partner ? *partner : row;
    CQuandrelUSBDevice* page = nullptr;
    for (CQuandrelUSBDevice* p : *PageList(pageKind)) {
        if (!p->GetHidDeviceId().Matches(wanted)) continue;
        // A mouse takes the first matching page that is free; the other kinds their one page.
        if (pageKind == DEVICE_KIND_MOUSE && p->GetCommandChannel().IsOpened()) continue;
        page = p;
        break;
    }
    // A page that is already open keeps its link; a second arrival for it changes nothing.
    if (!page || page->GetCommandChannel().IsOpened()) return;

    CUsbHidComm& channel = page->GetCommandChannel();
    bool opened = false;
    {
        // Held until the flag, the mode and the identities are all set, so an exchange that takes
        // this lock does not meet a half-connected channel.
        std::lock_guard io(channel.IoLock());
        HidInterface& record = receiver ? channel.ReceiverInterface() : channel.WiredInterface();
        opened = record.OpenPath(row.Path.c_str(), true, true, true, false) == 1;
        if (twoLinks) {
            if (receiver) page->SetReceiverHidVersion(record.Attributes().VersionNumber);
            else page->SetWiredHidVersion(record.Attributes().VersionNumber);
        }
        if (opened) {
            channel.SetOpened(true);
            if (twoLinks) channel.SetLinkMode(receiver ? LINK_MODE_RECEIVER : LINK_MODE_WIRED);
            // The page keeps the cable's identity even on the receiver, whose own row is stored
            // beside it; later lookups by the cable's row depend on this.
            page->SetHidDeviceId(wanted);
            if (partner) page->SetReceiverHidDeviceId(row);
        }
    }
    if (!opened) {
        // No entry for a device that is not open: the slot is given back, so the next pass of
        // the capture thread finds the interface again and this is tried once more. The first
        // failure is logged; the retries are counted until the interface opens.
        if (++m_openFailures[row.Path] == 1) {
            WriteLog("open failed, model " + std::to_string(row.ModelIndex) + " slot " + std::to_string(slot) + ": " +
                     Narrow(row.Path) + " (retried on every pass)");
        }
        m_slotTables->ReleaseDeviceId(static_cast<size_t>(slot));
        m_slotTables->FreeSlot(static_cast<size_t>(slot), row.Path);
        return;
    }
    if (const auto failed = m_openFailures.find(row.Path); failed != m_openFailures.end()) {
        WriteLog("opened after " + std::to_string(failed->second) + " failed tries, model " +
                 std::to_string(row.ModelIndex) + ": " + Narrow(row.Path));
        // Dropping the count means that a new failure on this path starts at 1 and is logged
        // again.
        m_openFailures.erase(failed);
    }
    bool select = true;
    int shown = 0;
    FindFirstShownDevice(nullptr, &shown);
    // The new device comes to the front only when no other is shown, so plugging something in does
    // not take the user off the current page. The count is taken before this entry is shown.
    if (shown > 0) select = false;
    CDeviceOptionUI* entry = page->GetDeviceOption();
    if (!entry) return;
    // A receiver's entry waits for its device to answer (the connect timer tells).
    if (!receiver) ShowDeviceOption(IndexOfDeviceOption(entry), true, select);
    // The device is first read 500 ms later, from the entry's timer rather than inside the arrival
    // message.
    entry->StartConnectTimer();
}

void CMainWnd::CloseCommandChannel(CQuandrelUSBDevice& page) {
    CUsbHidComm& channel = page.GetCommandChannel();
    // Under the lock every exchange takes, so no report is on its way while the records close.
    std::lock_guard io(channel.IoLock());
    // Clearing the flag also ends the entry's timers, which arm themselves again only while the
    // channel is open. Both handles are closed, since either link may have been used.
    channel.SetOpened(false);
    channel.WiredInterface().ClosePath();
    channel.ReceiverInterface().ClosePath();
}

void CMainWnd::DisconnectPage(int slot, int pageKind) {
    if (!SlotInTable(slot)) return;
    const HidDeviceId row = m_slotTables->Slot(static_cast<size_t>(slot));
    const int kind = row.DeviceKind;
    if (row.InterfaceRole == INTERFACE_ROLE_SYNC) {
        DisconnectSyncInterface(slot, kind);
        return;
    }
    const bool twoLinks = pageKind == DEVICE_KIND_MOUSE || pageKind == DEVICE_KIND_KEYBOARD;
    if (twoLinks && IsPartnerSlotBound(slot)) {
        // The cable left while the receiver is there: the page moves to it.
        if (!IsReceiverKind(kind)) SwitchLinkMode(slot, row.InterfaceRole);
        // A receiver that leaves while the cable is bound changes nothing, because the page is
        // already on the cable.
        return;
    }
    // A lone receiver is looked up by its partner's row, the same exchange that ConnectPage makes.
    const HidDeviceId wanted = (twoLinks && IsReceiverKind(kind) && row.Paired) ? m_slotTables->Slot(row.Partner) : row;
    for (CQuandrelUSBDevice* page : *PageList(pageKind)) {
        if (!page->GetHidDeviceId().Matches(wanted)) continue;
        CloseCommandChannel(*page);
        // Hiding the entry may select another shown device in its place.
        if (CDeviceOptionUI* entry = page->GetDeviceOption()) HideDeviceOption(IndexOfDeviceOption(entry));
        return;
    }
}

void CMainWnd::ConnectSyncInterface(int slot, int kind) { SetSyncInterface(slot, kind, true); }
void CMainWnd::DisconnectSyncInterface(int slot, int kind) { SetSyncInterface(slot, kind, false); }

// Opens or closes the listening reader of the link on every page of the model, found by the
// model's identity rather than by its command channel: a listening interface may come first.
void CMainWnd::SetSyncInterface(int slot, int kind, bool open) {
    if (!SlotInTable(slot)) return;
    const HidDeviceId row = m_slotTables->Slot(static_cast<size_t>(slot));
    const bool receiver = IsReceiverKind(kind);
    // A paired receiver's reader belongs to the page that carries the cable's identity, so the
    // comparison uses the partner's row; the path to open still comes from the receiver's own row.
    const HidDeviceId compared = receiver && row.Paired ? m_slotTables->Slot(row.Partner) : row;
    if (kind == DEVICE_KIND_MOUSEPAD || kind == DEVICE_KIND_HEADSET) {
        // The pad and the headset have one reader each, on the cable.
        for (CQuandrelUSBDevice* p : kind == DEVICE_KIND_MOUSEPAD ? m_mousePadPages : m_headsetPages) {
            const HidDeviceId id = p->GetHidDeviceId();
            if (id.VendorId != row.VendorId || id.ProductId != row.ProductId) continue;
            auto* pad = dynamic_cast<CQuandrelMousePadDevice*>(p);
            auto* headset = dynamic_cast<CQuandrelHS6533Device*>(p);
            // Exactly one of the two pointers is set from here on, which the conditional calls
            // below rely on.
            if (!pad && !headset) continue;
            if (open) {
                pad ? pad->OpenSyncChannel(row.Path.c_str()) : headset->OpenSyncChannel(row.Path.c_str());
            } else if (p->GetListeningChannel().IsOpened() ||
                       (pad ? pad->IsSyncThreadRunning() : headset->IsSyncThreadRunning())) {
                pad ? pad->CloseSyncChannel() : headset->CloseSyncChannel();
            }
        }
        return;
    }
    const bool mouseKind = kind == DEVICE_KIND_MOUSE || kind == DEVICE_KIND_MOUSE_RECEIVER;
    const bool keyboardKind = kind == DEVICE_KIND_KEYBOARD || kind == DEVICE_KIND_KEYBOARD_RECEIVER;
    if (!mouseKind && !keyboardKind) return;
    for (CQuandrelUSBDevice* p : mouseKind ? m_mousePages : m_keyboardPages) {
        const HidDeviceId id = p->GetHidDeviceId();
        // All four fields must agree, as several models can share vendor and product numbers.
        if (id.VendorId != compared.VendorId || id.ProductId != compared.ProductId ||
            id.DeviceKind != compared.DeviceKind || id.ModelIndex != compared.ModelIndex) {
            continue;
        }
        // The listening channel keeps each reader's open flag: the cable's as its opened flag,
        // the receiver's as its receiver-mode flag.
        const bool readerOpen = IsSyncReaderOpen(p->GetListeningChannel(), receiver);
        auto* page = dynamic_cast<CCableReceiverDevice*>(p);
        if (!page) continue;
        // Four outcomes: an open cable reader is restarted, a closed reader of either link is
        // opened, an open or still running one is closed on request, and a receiver's reader that
        // is already open is left as it is.
        if (open && readerOpen && !receiver) {
            // A cable's reader that is open already starts afresh on the path just found.
            page->ReopenSyncChannel(row.Path.c_str(), kind);
        } else if (open && !readerOpen) {
            page->OpenSyncChannel(row.Path.c_str(), kind);
        } else if (!open && (readerOpen || page->IsSyncThreadRunning(kind))) {
            // A reader whose open failed still has its thread waiting: it goes too.
            page->CloseSyncChannel(kind);
        }
    }
}

// Moves a page between cable and receiver without replacing it. Both callers pass the cable's
// slot: ConnectPage when the cable arrives and DisconnectPage when it leaves.
void CMainWnd::SwitchLinkMode(int slot, int) {
    if (!SlotInTable(slot)) return;
    const HidDeviceId row = m_slotTables->Slot(static_cast<size_t>(slot));
    if (!row.Paired) return;
    const HidDeviceId partner = m_slotTables->Slot(row.Partner);
    CQuandrelUSBDevice* page = nullptr;
    CContainerUI* bar = Container(kBar);
    for (int i = 0; bar && i < bar->GetCount() && !page; ++i) {
        CDeviceOptionUI* entry = BarEntry(i);
        CQuandrelUSBDevice* p = entry ? entry->GetDevice() : nullptr;
        // Either row may match, so the page is found whichever link's identity it carries.
        if (p && (p->GetHidDeviceId().Matches(row) || p->GetHidDeviceId().Matches(partner))) page = p;
    }
    if (!page) return;
    CUsbHidComm& channel = page->GetCommandChannel();
    // The direction follows from the mode the page is in now. On the receiver, the cable has just
    // arrived and row.Path is opened; on the cable, it has just left and the partner's path is
    // opened.
    const bool toCable = channel.IsReceiverMode();
    const std::wstring path = toCable ? row.Path : partner.Path;
    bool opened = false;
    {
        std::lock_guard io(channel.IoLock());
        // The flag goes down before any handle is closed and comes up again only after a
        // successful open, so a failed switch leaves the channel marked closed and the entry's
        // timers run out.
        channel.SetOpened(false);
        if (toCable) {
            channel.WiredInterface().ClosePath();
            // Only the cable's record is reopened; the receiver's handle stays as it is until
            // CloseCommandChannel or the next switch.
            opened = channel.WiredInterface().OpenPath(path.c_str(), true, true, true, false) == 1;
            page->SetWiredHidVersion(channel.WiredInterface().Attributes().VersionNumber);
        } else {
            channel.ReceiverInterface().ClosePath();
            opened = channel.ReceiverInterface().OpenPath(path.c_str(), true, true, true, false) == 1;
            // The cable is gone: its handle goes with it rather than waiting for it to return.
            channel.WiredInterface().ClosePath();
        }
        if (opened) {
            channel.SetOpened(true);
            channel.SetReceiverMode(!toCable);
        }
    }
    CDeviceOptionUI* entry = page->GetDeviceOption();
    const tolv::Hwnd settings = GetSecondaryWindow(SecondaryWindow::Settings);
    auto closeSettings = [settings] {
        if (settings != tolv::kNullHwnd && tolv::IsWindow(settings)) tolv::SendMessage(settings, tolv::WM_CLOSE, 0, 0);
    };
    if (!opened) {
        // The page has no link left: its entry goes rather than standing for a closed device.
        WriteLog("link switch failed, model " + std::to_string(page->GetModelIndex()) + ": " + Narrow(path));
        if (entry) HideDeviceOption(IndexOfDeviceOption(entry));
        return;
    }
    if (!toCable) {
        channel.SetLinkMode(LINK_MODE_RECEIVER);
        if (page->GetShowPower()) {
            // Waits for up to about 1.3 s and stops early once the device answers. The poll
            // follows either way, so a device that stays silent costs the full wait.
            for (int tries = 0; tries < REACHABILITY_TRIES && !channel.IsDeviceReachable(); ++tries) {
                std::this_thread::sleep_for(REACHABILITY_PAUSE);
            }
            page->PollPowerStatus();
        }
        if (entry) {
            // Marked offline on purpose: the first check after 2000 ms then sees a change to
            // online and runs the connection step over the new link.
            entry->SetOnline(0);
            entry->StartReceiverCheck(FIRST_RECEIVER_CHECK_MS);
        }
        closeSettings();
    } else {
        channel.SetLinkMode(LINK_MODE_WIRED);
        if (entry) entry->StartConnectTimer();
        // Sent from here because the connect timer reports the link only in receiver mode; on the
        // cable nobody else would announce it.
        SendMessage(WM_DEVICE_LINK_CHANGED, static_cast<tolv::WParam>(page->GetModelIndex()), 1);
        closeSettings();
        if (page->GetShowPower()) page->PollPowerStatus();
    }
}

// ---- Every page at once ----

void CMainWnd::SetLightControlAll(int on) {
    // Headset pages are not in this list and keep their setting.
    for (auto* list : {&m_mousePages, &m_mousePadPages, &m_keyboardPages}) {
        for (CQuandrelUSBDevice* page : *list) page->SetLightControl(on);
    }
}

void CMainWnd::SetWindowActiveAll(int on) {
    // The light frame timer reads this flag: with 0 the lights are still rendered but the panel is
    // no longer repainted. Headset pages are not told.
    for (auto* list : {&m_mousePages, &m_mousePadPages, &m_keyboardPages}) {
        for (CQuandrelUSBDevice* page : *list) page->SetWindowActive(on);
    }
}
