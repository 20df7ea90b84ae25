// The mouse's key maps, macros and shoot patterns, written to the device. The key map goes
// out as one key layer of 3-byte codes; macros and the four guns' patterns each as one packed
// event image (packed_event_image.h) into the device's macro and shoot areas.
#include <string>

#include "app/window_messages.h"
#include "core/diagnostics.h"
#include "core/json_value.h"
#include "devices/mouse/mouse_device_writes.h"
#include "devices/mouse/mouse_session.h"
#include "devices/mouse/packed_event_image.h"
#include "devices/mouse/quandrel_mouse_device.h"
#include "macro/macro_files.h"
#include "panels/key_function.h"
#include "panels/shoot_files.h"
#include "platform/base/text.h"
#include "platform/winmsg/message_loop.h"

namespace {

void Trace(const std::wstring& what, int result) { DebugOut(what + L", result " + std::to_wstring(result)); }

}  // namespace

KeyLayerImage EncodeKeyLayer(std::span<const uint8_t> factoryBlock, int keyCount, const std::map<int, int>& positions,
                             const std::vector<KeyEntry>& table, size_t macroCount) {
    KeyLayerImage layer{};
    // Every key the table does not set goes out with its factory code.
    const size_t keyBytes = std::min({size_t(std::max(keyCount, 0)) * MOUSE_KEY_CODE_SIZE, factoryBlock.size(),
                                      layer.block.size()});
    std::copy_n(factoryBlock.begin(), keyBytes, layer.block.begin());
    for (const auto& [key, position] : positions) {
        if (position == KEY_POSITION_NONE || key < 0 || size_t(key) >= table.size()) continue;
        const size_t at = size_t(position) * MOUSE_KEY_CODE_SIZE;
        if (position < 0 || at + MOUSE_KEY_CODE_SIZE > layer.block.size()) continue;
        KeyEntry e = table[size_t(key)];
        if (IsMacroKeyFunction(e.current.type)) {
            if (e.current.param1 < macroCount) {
                // The device numbers macros by their place in the image: first use first.
                auto used = std::find(layer.usedMacros.begin(), layer.usedMacros.end(), int(e.current.param1));
                if (used == layer.usedMacros.end()) used = layer.usedMacros.insert(used, e.current.param1);
                e.current.param1 = static_cast<uint8_t>(used - layer.usedMacros.begin());
            } else {
                // A macro that no longer exists: the key gets its factory function back.
                e.current = e.defaults;
            }
        }
        layer.block[at] = e.current.type;
        layer.block[at + 1] = e.current.param1;
        layer.block[at + 2] = e.current.param2;
    }
    return layer;
}

MacroUpload ReadMacroUpload(JsonFileStore& store, const std::wstring& folder, const Json::Value& config,
                            const std::vector<int>& rows) {
    const std::vector<MacroInfoEntry> info = ReadMacroInfo(config);
    MacroUpload upload;
    std::vector<size_t> counts;
    for (const int index : rows) {
        std::vector<MacroEvent>& events = upload.entries.emplace_back();
        const std::wstring file =
            index >= 0 && size_t(index) < info.size() ? MacroEventFilePath(folder, info[size_t(index)].guid) : L"";
        if (!file.empty()) {
            const Json::Value document = store.ReadJsonFile(file);
            const Json::Value& list = JsonMember(document, "Events");
            if (list.isArray()) {
                events.resize(list.size());
                for (Json::ArrayIndex i = 0; i < list.size(); ++i) ParseMacroAction(list[i], events[i]);
            }
        }
        counts.push_back(events.size());
    }
    upload.length = PackedImageLength(counts);
    return upload;
}

int MacroOverflow(size_t length, size_t slotCount) {
    const size_t capacity = slotCount * MACRO_SLOT_BYTES;
    if (length <= capacity) return MACROS_WRITTEN;
    return int((length - capacity) / PACKED_EVENT_SIZE + 1);
}

size_t MacroListCount(JsonFileStore& store, const std::wstring& folder) {
    return ReadMacroInfo(store.ReadJsonFile(folder + MACRO_CONFIG_FILE)).size();
}

int SendKeyLayer(CUsbHidComm& channel, DeviceInfoBlock& info, int layer, std::span<const uint8_t> factoryBlock,
                 const std::map<int, int>& positions, const std::vector<KeyEntry>& table, size_t macroCount,
                 tolv::Hwnd mainWindow) {
    // Until the device's tables were read the page knows neither its keys nor their factory
    // codes: a layer written then would replace every key of the device with zeros.
    if (positions.empty()) {
        DebugOut(L"WriteKeyMapping: the device's key tables have not been read yet; nothing is written");
        return 0;
    }
    if (mouse_io::ReadInfoForWrite(channel, info, L"WriteKeyMapping") != HID_OK) return 0;
    const KeyLayerImage encoded = EncodeKeyLayer(factoryBlock, info[DEVICE_INFO_KEY_COUNT], positions, table, macroCount);
    // The layer is as long as the channel's table length, which the table read set to the
    // device's keys.
    const int result =
        mouse_io::WriteInBatch(channel, [&] { return channel.WriteKeyLayer(encoded.block.data(), uint32_t(layer)); });
    if (result != HID_OK) {
        Trace(L"WriteKeyMapping: key layer " + std::to_wstring(layer) + L" was not written", result);
        return 0;
    }
    tolv::SendMessage(mainWindow, WM_DEVICE_SETTINGS_WRITTEN, 1, 0);
    return 1;
}

int SendMacroArea(CUsbHidComm& channel, DeviceInfoBlock& info, JsonFileStore& store, const std::wstring& folder,
                  const std::vector<int>& rows) {
    const Json::Value config = store.ReadJsonFile(folder + MACRO_CONFIG_FILE);
    if (config.isNull() || rows.empty()) return MACROS_WRITTEN;
    if (mouse_io::ReadInfoForWrite(channel, info, L"WriteMacros") != HID_OK) return MACROS_NOT_SENT;

    const MacroUpload upload = ReadMacroUpload(store, folder, config, rows);
    // Judged before anything is sent, on the device's own count of macro slots.
    if (const int over = MacroOverflow(upload.length, info[DEVICE_INFO_MACRO_SLOTS])) {
        Trace(L"WriteMacros: the macros need " + std::to_wstring(upload.length) + L" bytes, the device holds " +
                  std::to_wstring(size_t(info[DEVICE_INFO_MACRO_SLOTS]) * MACRO_SLOT_BYTES),
              over);
        return over;
    }
    const std::vector<uint8_t> image = BuildPackedImage(upload.entries);
    if (image.size() != upload.length) return MACROS_NOT_SENT;
    const int result =
        mouse_io::WriteInBatch(channel, [&] { return channel.WriteMacroBytes(image.data(), uint32_t(image.size())); });
    if (result != HID_OK) {
        Trace(L"WriteMacros: the macro image was not written", result);
        return MACROS_NOT_SENT;
    }
    return MACROS_WRITTEN;
}

size_t CQuandrelMouseDevice::MacroCount() { return MacroListCount(Store, GetUserProfileFolder()); }

std::vector<int> CQuandrelMouseDevice::CollectUsedMacros() {
    return EncodeKeyLayer(FactoryKeyBlock, DeviceInfo[DEVICE_INFO_KEY_COUNT], KeyPositionMap, KeyTable, MacroCount())
        .usedMacros;
}

int CQuandrelMouseDevice::ReadInfoForWrite(const wchar_t* operation) {
    return mouse_io::ReadInfoForWrite(CommandChannel, DeviceInfo, operation);
}

int CQuandrelMouseDevice::WriteKeyMapping(int layer, const std::vector<KeyEntry>& table) {
    return SendKeyLayer(CommandChannel, DeviceInfo, layer, FactoryKeyBlock, KeyPositionMap, table, MacroCount(),
                        MainWindow);
}

int CQuandrelMouseDevice::WriteCurrentKeyMapping(int layer) { return WriteKeyMapping(layer, std::vector(KeyTable)); }

int CQuandrelMouseDevice::WriteMacros(const std::vector<int>& macros) {
    return SendMacroArea(CommandChannel, DeviceInfo, Store, GetUserProfileFolder(), macros);
}

int CQuandrelMouseDevice::WriteShootData() {
    const int info = ReadInfoForWrite(L"WriteShootData");
    if (info != HID_OK) return info;
    const tolv::ui::CDuiString folder = GetUserProfileFolder();
    std::vector<std::vector<MacroEvent>> guns;
    for (int g = 0; g < SHOOT_GUN_COUNT; ++g) {
        std::string problem;
        // A missing or unreadable file is a gun without a pattern.
        auto events = ReadShootEvents(Store.ReadJsonFile(folder + ShootFileName(g)), &problem);
        if (!events) {
            WriteLog("shoot patterns not written to the mouse: " + tolv::WideToUtf8(ShootFileName(g)) + " " + problem);
            return HID_NOT_SENT;
        }
        guns.push_back(std::move(*events));
    }
    const std::vector<uint8_t> image = BuildPackedImage(guns);
    if (image.empty()) return HID_NOT_SENT;
    const int result = mouse_io::WriteInBatch(
        CommandChannel, [&] { return CommandChannel.WriteShootBytes(image.data(), uint32_t(image.size())); });
    if (result != HID_OK) Trace(L"WriteShootData: the shoot image was not written", result);
    return result;
}
