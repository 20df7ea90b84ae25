#pragma once
// The catalogue of supported models: five tables filled once at program start and constant
// afterwards. The row number of the option, layout and update tables is the model index;
// the slot table lists every HID interface the program accepts (four per model) and the
// device-id table one row per product id of the mouse models that share product ids.
#include <array>
#include <cstddef>
#include <cstdint>

#include "catalogue/hid_device_id.h"
#include "platform/ui/ui_types.h"

inline constexpr size_t DEVICE_MODEL_COUNT = 38;      // generic rows 0-3, models 4-37
inline constexpr size_t UPDATE_INFO_COUNT = 39;       // the models and the program's own row
inline constexpr size_t DEVICE_SLOT_COUNT = 147;      // placeholders 0-10, four rows per model
inline constexpr size_t DEVICE_ID_ROW_COUNT = 60;     // a wired and a receiver row per shared model
inline constexpr int FIRST_MODEL_INDEX = 4;           // rows below are the generic pages
inline constexpr size_t FIRST_MODEL_SLOT = 11;        // slot rows below are placeholders
inline constexpr size_t SLOTS_PER_MODEL = 4;

// Top-level collection usages of the two interfaces of a model.
inline constexpr uint16_t COMMAND_USAGE_PAGE = 0xFF1C;
inline constexpr uint16_t COMMAND_USAGE = 0x92;
inline constexpr uint16_t SYNC_USAGE_PAGE = 0x000C;
inline constexpr uint16_t SYNC_USAGE = 0x0001;

struct DeviceOptionRow {
    tolv::ui::CDuiString OptionSkin;
    tolv::ui::CDuiString OptionGroup;
    tolv::ui::CDuiString PowerSwitchName;
    tolv::ui::CDuiString DeviceName;   // display name and model folder name
    tolv::ui::CDuiString NameTextKey;
    int ModelIndex = 0;
    int ConfigIndex = 0;
    int VendorId = 0;                  // of the wired command interface
    int ProductId = 0;
    int DeviceKind = 0;                // DEVICE_KIND_MOUSE, _KEYBOARD, _MOUSEPAD, _HEADSET
    int Variant = 0;
    int Reserved1 = 0;                 // carried, never read
    int Reserved2 = 0;
};

struct DeviceLayoutRow {
    int LedCount = 0;
    int KeyCount = 0;
    int ShowPower = 0;
    int PreviewLedIndex = -1;
    tolv::ui::CDuiString PageSkin;
    tolv::ui::CDuiString LightConfigName;
};

struct UpdateInfoRow {
    int Kind = 0;
    int LinkFlag = 1;
    int Version = 0;
    tolv::ui::CDuiString Company;
    tolv::ui::CDuiString ChipCode;
    tolv::ui::CDuiString ProductName;
    tolv::ui::CDuiString NameTextKey;
    tolv::ui::CDuiString VersionText;
};

struct DeviceIdRow {
    uint16_t VendorId = 0;
    uint16_t ProductId = 0;
    uint16_t DeviceId = DEVICE_ID_ANY;  // the connected device's id once claimed
    uint16_t Claimed = 0;

    bool operator==(const DeviceIdRow&) const = default;
};

extern const std::array<DeviceOptionRow, DEVICE_MODEL_COUNT> DeviceOptionTable;
extern const std::array<DeviceLayoutRow, DEVICE_MODEL_COUNT> DeviceLayoutTable;
extern const std::array<UpdateInfoRow, UPDATE_INFO_COUNT> UpdateInfoTable;
extern const std::array<HidDeviceId, DEVICE_SLOT_COUNT> DeviceSlotTable;
extern const std::array<DeviceIdRow, DEVICE_ID_ROW_COUNT> DeviceIdTable;

// The first model row from 4 up with these identity fields; -1 when none (the generic rows
// are never answered).
int FindModelIndex(int vendorId, int productId, int kind, int variant, int modelIndex);
// The first row of DeviceSlotTable with these fields; -1 when none.
int FindSlotIndex(int vendorId, int productId, int kind, int role, int modelIndex);
