#pragma once
// One HID interface of a catalogued model, and what the capture thread learns when a device
// is bound to it.
#include <cstdint>
#include <string>

// Device kinds, per link.
inline constexpr uint16_t DEVICE_KIND_KEYBOARD = 1;
inline constexpr uint16_t DEVICE_KIND_MOUSE = 2;
inline constexpr uint16_t DEVICE_KIND_MOUSEPAD = 3;
inline constexpr uint16_t DEVICE_KIND_MOUSE_RECEIVER = 6;
inline constexpr uint16_t DEVICE_KIND_HEADSET = 7;
inline constexpr uint16_t DEVICE_KIND_KEYBOARD_RECEIVER = 9;

// What an interface is for.
inline constexpr uint16_t INTERFACE_ROLE_COMMAND = 0;
inline constexpr uint16_t INTERFACE_ROLE_SYNC = 255;

// DeviceId of a model whose product ids are not shared; DeviceIdIndex of a row with none.
inline constexpr uint16_t DEVICE_ID_ANY = 0xFFFF;
inline constexpr uint16_t DEVICE_ID_INDEX_NONE = 255;

struct HidDeviceId {
    uint16_t VendorId = 0;
    uint16_t ProductId = 0;
    uint16_t InterfaceNumber = 0;   // the hexadecimal number after "&mi_" in the path
    uint16_t CollectionNumber = 0;  // the hexadecimal number after "&col"
    uint16_t DeviceKind = 0;
    uint16_t InterfaceRole = INTERFACE_ROLE_COMMAND;
    uint16_t Present = 0;           // 1 while a device is bound (working table only)
    uint16_t UsagePage = 0;
    uint16_t Usage = 0;
    uint16_t Paired = 0;            // 1 when the model also has the other link
    uint16_t Partner = 0;           // row of the same interface on the other link
    std::wstring Path;              // of the bound device; empty while the slot is free
    uint16_t ModelIndex = 0;
    uint16_t DeviceId = DEVICE_ID_ANY;
    uint16_t DeviceIdIndex = DEVICE_ID_INDEX_NONE;

    // The same interface of the same model: identity, role, usage and model agree. The
    // binding state (present, path, pairing, device id) does not count.
    bool Matches(const HidDeviceId& other) const {
        return VendorId == other.VendorId && ProductId == other.ProductId &&
               InterfaceNumber == other.InterfaceNumber && CollectionNumber == other.CollectionNumber &&
               DeviceKind == other.DeviceKind && InterfaceRole == other.InterfaceRole &&
               UsagePage == other.UsagePage && Usage == other.Usage && ModelIndex == other.ModelIndex;
    }
    bool IsFree() const { return Present == 0 && Path.empty(); }
};
