#pragma once
// The main window's working copies of the slot table and the device-id table. The capture
// thread binds and frees slots and claims device ids; the UI thread releases device ids and,
// like every other window, reads the slots at any time. One lock guards both tables, and
// readers get copies, so no row (its path above all) is read while it is written.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "catalogue/catalogue_tables.h"

class CUsbHidComm;

// An id read that keeps giving the same line for an interface that does not bind (failing,
// or a second device of a connected model) is logged about once in this time, not every pass.
inline constexpr uint32_t ID_LOG_INTERVAL_MS = 10000;

class DeviceSlotTables {
public:
    // Copies of DeviceSlotTable and DeviceIdTable: every slot free, every id unclaimed.
    DeviceSlotTables();
    // Other rows in their place, matched and bound the same way: the shipped pad and headset
    // rows name no real device, so their paths are driven with rows that name simulated ones.
    DeviceSlotTables(std::vector<HidDeviceId> slotRows, std::vector<DeviceIdRow> deviceIdRows);
    DeviceSlotTables(const DeviceSlotTables&) = delete;
    DeviceSlotTables& operator=(const DeviceSlotTables&) = delete;

    size_t SlotCount() const { return reference_.size(); }
    // A copy of one slot; a default row for an index beyond the table.
    HidDeviceId Slot(size_t index) const;
    std::vector<HidDeviceId> Slots() const;
    std::vector<DeviceIdRow> DeviceIds() const;

    // True when no slot is free.
    bool AllDeviceSlotsTaken() const;
    // True when a slot of the candidate's vendor, product, collection and interface numbers
    // is free; the candidate then takes the role of the first such slot.
    bool FindFreeDeviceSlot(HidDeviceId& candidate) const;
    // False when the candidate's path is bound already. Otherwise settles the candidate's
    // DeviceId, reading it over the channel (open on the candidate's path) when its product
    // id is shared and a device-id row of it is unclaimed; false when that read fails.
    bool CheckDeviceAndReadId(HidDeviceId& candidate, CUsbHidComm& channel);
    // Binds the candidate to the first free slot that fits it, claiming the slot's device-id
    // row; takes the slot's kind and role. False when none fits.
    bool ClaimDeviceSlot(HidDeviceId& candidate, size_t& slotIndex);
    // True when some slot is bound to this path: a listed interface that is bound already
    // needs no open to be passed over.
    bool IsBound(const std::wstring& path) const;
    // The bound slots in index order, with their paths, for the removal probe.
    std::vector<std::pair<size_t, std::wstring>> BoundSlots() const;
    // Frees a slot whose device went away; false when it was not bound to that path (the
    // slot changed since it was listed).
    bool FreeSlot(size_t index, const std::wstring& path);
    // The removal handler's part: at the first device-id row of the slot's vendor and product
    // id, releases the row the slot names (none when its index is 255).
    void ReleaseDeviceId(size_t slotIndex);

private:
    // The id read of a command interface over its open channel: the fourth id byte, 3 taken
    // as 0 for product ids 13 and 15. False when the device does not answer it.
    static bool ReadDeviceIdFrom(CUsbHidComm& channel, uint16_t productId, uint16_t& deviceId);
    void LogIdLine(const std::wstring& path, const std::string& line);
    static constexpr size_t kIdLogPaths = 64;
    struct Logged {
        uint32_t tick = 0;
        std::string line;
    };

    const std::vector<HidDeviceId> reference_;  // the rows as built, never changed: what is matched against
    mutable std::mutex mutex_;
    std::vector<HidDeviceId> slots_;
    std::vector<DeviceIdRow> deviceIds_;
    std::map<std::wstring, Logged> idLogged_;  // path -> its last logged id line
};
