// The keyboard's key tables: the keyboard's assignments into the profile at connection, the
// page's edits, the repair of macro references, and the layer written back (macros numbered
// for the keyboard in order of first use, the order in which WriteMacros uploads them).
#include "devices/keyboard/keyboard_key_mapping.h"
#include "devices/keyboard/keyboard_key_tables.h"
#include "devices/keyboard/quandrel_keyboard_device.h"
#include "devices/mouse/mouse_device_writes.h"
#include "devices/mouse/mouse_session.h"
#include "panels/key_function.h"

bool CQuandrelKeyboardDevice::IsRemoteMode() {
    return ModelIndex == KEYBOARD_REMOTE_MODEL && GetKeyModeSwitch() == 1;
}

std::vector<KeyEntry>& CQuandrelKeyboardDevice::CurrentKeyTable() {
    return IsRemoteMode() ? RemoteKeyTable : KeyTable;
}

KeyIndexMap CQuandrelKeyboardDevice::KeyMapOf(bool remote) const {
    // The positions find their keys in the factory table of their own layer.
    return MapKeyPositions(remote ? FactoryKeys1 : FactoryKeys0, DeviceInfo[DEVICE_INFO_KEY_COUNT],
                           remote ? RemoteKeyPositionTable : KeyPositionTable);
}

void CQuandrelKeyboardDevice::StoreCurrentKeyTable() {
    if (IsRemoteMode()) {
        ProfileData.WriteRemoteKeyList(RemoteKeyTable);
    } else {
        ProfileData.WriteKeyList(KeyTable);
    }
}

int CQuandrelKeyboardDevice::ReadKeyAssignments() {
    TakeDeviceKeys(KeyTable, KEYBOARD_KEY_POSITIONS, KeyMapOf(false), CurrentKeys0);
    if (ModelIndex == KEYBOARD_REMOTE_MODEL) {
        TakeDeviceKeys(RemoteKeyTable, REMOTE_KEY_POSITIONS, KeyMapOf(true), CurrentKeys1);
        ProfileData.WriteRemoteKeyList(RemoteKeyTable);
    }
    ProfileData.WriteKeyList(KeyTable);
    SaveProfile();
    return 1;
}

std::vector<KeyEntry> CQuandrelKeyboardDevice::GetKeyMapping() { return CurrentKeyTable(); }

void CQuandrelKeyboardDevice::SetKeyMapping(const std::vector<KeyEntry>& table) {
    CurrentKeyTable() = table;
    StoreCurrentKeyTable();
}

std::vector<KeyEntry> CQuandrelKeyboardDevice::GetInactiveKeyMapping() {
    if (ModelIndex != KEYBOARD_REMOTE_MODEL) return {};
    return IsRemoteMode() ? KeyTable : RemoteKeyTable;
}

void CQuandrelKeyboardDevice::SetInactiveKeyMapping(const std::vector<KeyEntry>& table) {
    if (ModelIndex != KEYBOARD_REMOTE_MODEL) return;
    if (IsRemoteMode()) {
        KeyTable = table;
        ProfileData.WriteKeyList(KeyTable);
    } else {
        RemoteKeyTable = table;
        ProfileData.WriteRemoteKeyList(RemoteKeyTable);
    }
}

void CQuandrelKeyboardDevice::SetCurrentKeyEntry(const KeyEntry& entry) {
    const int selected = IsRemoteMode() ? SelectedLayerTwoKey : SelectedKey;
    std::vector<KeyEntry>& table = CurrentKeyTable();
    // No key selected (or a selection the table has no entry for): nothing to set.
    if (selected < 0 || size_t(selected) >= table.size()) return;
    table[size_t(selected)] = entry;
    StoreCurrentKeyTable();
}

void CQuandrelKeyboardDevice::SetOtherProfileKeyMapping(const std::vector<KeyEntry>& table) {
    OtherKeyTable = table;
    ProfileData.WriteOtherKeyList(table);
}

void CQuandrelKeyboardDevice::FixMacroReferences() {
    LoadNameLists();
    const bool changed = RestoreMissingMacroKeys(KeyTable, MacroNames.size());
    if (changed) ProfileData.WriteKeyList(KeyTable);
    LoadNameLists();
    if (changed) UpdateKeyButtonTexts();
}

std::vector<int> CQuandrelKeyboardDevice::CollectUsedMacros() {
    const bool remote = IsRemoteMode();
    return EncodeKeyLayer(remote ? FactoryKeys1 : FactoryKeys0, DeviceInfo[DEVICE_INFO_KEY_COUNT],
                          KeyLayerPositions(KeyMapOf(remote), KEYBOARD_KEY_POSITIONS), CurrentKeyTable(),
                          MacroListCount(Store, GetUserProfileFolder()))
        .usedMacros;
}

int CQuandrelKeyboardDevice::WriteCurrentKeyMapping(int layer) {
    // The remote's keys are layer 1, whatever the caller asks for.
    if (IsRemoteMode()) return WriteKeyMapping(1, std::vector(RemoteKeyTable));
    return WriteKeyMapping(layer, std::vector(KeyTable));
}

int CQuandrelKeyboardDevice::WriteKeyMapping(int layer, const std::vector<KeyEntry>& table) {
    if (!CommandChannel.IsOpened()) return 0;
    // The layer goes out on the factory table its positions were found in: the remote's on
    // layer 1's, so the remote's keys that no position names keep their own factory codes.
    const bool remote = IsRemoteMode();
    return SendKeyLayer(CommandChannel, DeviceInfo, layer, remote ? FactoryKeys1 : FactoryKeys0,
                        KeyLayerPositions(KeyMapOf(remote), KEYBOARD_KEY_POSITIONS), table,
                        MacroListCount(Store, GetUserProfileFolder()), MainWindow);
}

int CQuandrelKeyboardDevice::WriteCurrentSecondaryKeyMapping(int layer) {
    // Nothing fills the secondary table; a table built from it carries the factory codes of
    // every key it has no entry for.
    std::vector<uint8_t> bytes(FactoryKeys0.begin(), FactoryKeys0.end());
    const size_t keyBytes = std::min(bytes.size(), size_t(DeviceInfo[DEVICE_INFO_KEY_COUNT]) * KEY_CODE_SIZE);
    std::fill(bytes.begin() + std::ptrdiff_t(keyBytes), bytes.end(), uint8_t{0});
    for (const auto& [p, k] : KeyLayerPositions(KeyMapOf(false), std::min(KEYBOARD_KEY_POSITIONS, SecondaryKeyTable.size()))) {
        const size_t at = size_t(k) * KEY_CODE_SIZE;
        if (at + KEY_CODE_SIZE > bytes.size()) continue;
        const KeyFunction& fn = SecondaryKeyTable[size_t(p)].current;
        bytes[at] = fn.type;
        bytes[at + 1] = fn.param1;
        bytes[at + 2] = fn.param2;
    }
    return WriteSecondaryKeyMapping(layer, bytes);
}

int CQuandrelKeyboardDevice::WriteSecondaryKeyMapping(int layer, const std::vector<uint8_t>& table) {
    // The channel sends as many bytes as the keyboard's key table is long: a shorter table
    // would send what lies past its end.
    if (table.size() < CommandChannel.TableLength()) {
        DebugOut(L"WriteSecondaryKeyMapping: the table is shorter than the keyboard's key table; nothing is written");
        return 0;
    }
    const int result = mouse_io::WriteInBatch(
        CommandChannel, [&] { return CommandChannel.WriteSecondaryKeyLayer(table.data(), uint32_t(layer)); });
    return result == HID_OK ? 1 : 0;
}
