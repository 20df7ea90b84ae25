/*
 * Matches listed HID interfaces against fixed reference rows and tracks in working copies which
 * slots are bound and which device ids are claimed. FindFreeDeviceSlot gives a candidate the role
 * that CheckDeviceAndReadId branches on, and that call settles the device id ClaimDeviceSlot
 * matches by, so a candidate goes through them in this order. FreeSlot and ReleaseDeviceId undo
 * the two halves of a claim separately: the binding and the device-id row. One mutex covers the
 * working tables and the log map, but the exchange with a device runs outside it.
 */
#include "catalogue/device_slots.h"

#include <array>

#include "core/diagnostics.h"
#include "core/usb_hid_comm.h"
#include "platform/base/clock.h"

namespace {

// Where the device id sits among the six id bytes a device reports.
constexpr size_t kDeviceIdByte = 3;
// Product ids whose devices report 3 for what the catalogue knows as device id 0.
constexpr uint16_t kIdThreeFamily[] = {13, 15};
constexpr uint16_t kIdThree = 3;

// The path numbers and the collection usage: what ties an interface to a slot row.
bool SameInterface(const HidDeviceId& row, const HidDeviceId& c) {
    return row.VendorId == c.VendorId && row.ProductId == c.ProductId && row.CollectionNumber == c.CollectionNumber &&
           row.InterfaceNumber == c.InterfaceNumber && row.UsagePage == c.UsagePage && row.Usage == c.Usage;
}

// Leaves usage page and usage out, so rows that differ only in those both match.
// FindFreeDeviceSlot uses this looser test; the claim later applies the full one.
bool SamePathNumbers(const HidDeviceId& row, const HidDeviceId& c) {
    return row.VendorId == c.VendorId && row.ProductId == c.ProductId && row.CollectionNumber == c.CollectionNumber &&
           row.InterfaceNumber == c.InterfaceNumber;
}

}  // namespace

DeviceSlotTables::DeviceSlotTables()
    : DeviceSlotTables({DeviceSlotTable.begin(), DeviceSlotTable.end()}, {DeviceIdTable.begin(), DeviceIdTable.end()}) {}

// The class declares reference_ before slots_, so it is initialised first and slots_ can be copied
// from it. Swapping the two declarations would copy from a vector not yet built.
DeviceSlotTables::DeviceSlotTables(std::vector<HidDeviceId> slotRows, std::vector<DeviceIdRow> deviceIdRows)
    : reference_(std::move(slotRows)), slots_(reference_), deviceIds_(std::move(deviceIdRows)) {}

HidDeviceId DeviceSlotTables::Slot(size_t index) const {
    std::lock_guard lock(mutex_);
    return index < slots_.size() ? slots_[index] : HidDeviceId{};
}

std::vector<HidDeviceId> DeviceSlotTables::Slots() const {
    std::lock_guard lock(mutex_);
    return slots_;
}

std::vector<DeviceIdRow> DeviceSlotTables::DeviceIds() const {
    std::lock_guard lock(mutex_);
    return deviceIds_;
}

bool DeviceSlotTables::AllDeviceSlotsTaken() const {
    std::lock_guard lock(mutex_);
    // An empty table counts as fully taken, since no free slot turns up.
    for (const HidDeviceId& s : slots_) {
        if (s.IsFree()) return false;
    }
    return true;
}

bool DeviceSlotTables::FindFreeDeviceSlot(HidDeviceId& candidate) const {
    std::lock_guard lock(mutex_);
    bool known = false;
    for (const HidDeviceId& row : reference_) {
        if (SamePathNumbers(row, candidate)) {
            known = true;
            break;
        }
    }
    if (!known) return false;
    for (const HidDeviceId& s : slots_) {
        if (SamePathNumbers(s, candidate) && s.IsFree()) {
            // This role is provisional because usage was not compared; ClaimDeviceSlot overwrites
            // it with the role of the row that matches in full.
            candidate.InterfaceRole = s.InterfaceRole;
            return true;
        }
    }
    return false;
}

// Under the lock, the device-id table decides whether the id is inherited, left open or read from
// the device. A true result with DEVICE_ID_ANY means no id was settled, and ClaimDeviceSlot then
// accepts only slots whose own DeviceId is DEVICE_ID_ANY.
bool DeviceSlotTables::CheckDeviceAndReadId(HidDeviceId& candidate, CUsbHidComm& channel) {
    {
        std::lock_guard lock(mutex_);
        // The bound slots of the candidate's interface.
        std::vector<size_t> bound;
        // Both tables keep the same size and order, so index i is the same row in each: the fixed
        // one supplies the identity, the working one the binding.
        for (size_t i = 0; i < reference_.size(); ++i) {
            if (SameInterface(reference_[i], candidate) && slots_[i].Present == 1 && !slots_[i].Path.empty()) {
                if (slots_[i].Path == candidate.Path) return false;  // this interface is bound already
                bound.push_back(i);
            }
        }
        candidate.DeviceId = DEVICE_ID_ANY;
        bool read = false;
        for (size_t j = 0; j < deviceIds_.size(); ++j) {
            const DeviceIdRow& row = deviceIds_[j];
            if (row.VendorId != candidate.VendorId || row.ProductId != candidate.ProductId) {
                candidate.DeviceId = DEVICE_ID_ANY;
                continue;
            }
            if (candidate.InterfaceRole == INTERFACE_ROLE_SYNC) {
                // A listening interface inherits the id its command interface claimed, unless a
                // bound listening slot holds that id already.
                if (row.DeviceId == DEVICE_ID_ANY) continue;
                candidate.DeviceId = row.DeviceId;
                bool taken = false;
                // A slot refers to its id by row index, not by value. With rows 0 and 1 of this
                // product holding ids 0 and 1, and a bound slot of this interface naming row 0, j
                // = 0 is skipped and the candidate leaves with id 1.
                for (size_t i : bound) taken = taken || slots_[i].DeviceIdIndex == j;
                if (taken) {
                    candidate.DeviceId = DEVICE_ID_ANY;
                    continue;
                }
                break;
            }
            if (row.Claimed == 0) {
                read = true;
                break;
            }
        }
        // Listening interfaces, products without a device-id row and products whose rows are all
        // claimed leave here without touching the channel.
        if (!read) return true;
    }
    // The exchange runs without the lock: it may wait out its time-outs.
    uint16_t id = DEVICE_ID_ANY;
    // The tables may change while the lock is released. ClaimDeviceSlot looks for a free slot
    // again under its own lock, so an outdated answer here cannot bind one slot twice.
    if (!ReadDeviceIdFrom(channel, candidate.ProductId, id)) {
        LogIdLine(candidate.Path, "ReadDeviceID error ");
        return false;
    }
    candidate.DeviceId = id;
    LogIdLine(candidate.Path, "ReadDeviceID " + std::to_string(id) + " ");
    return true;
}

bool DeviceSlotTables::ReadDeviceIdFrom(CUsbHidComm& channel, uint16_t productId, uint16_t& deviceId) {
    std::array<uint8_t, DEVICE_ID_SIZE> id{};
    channel.BeginSessionDirect();
    const int result = channel.ReadDeviceId(id.data());
    // Ended before the result is looked at, so a failed read closes the session too.
    channel.EndSessionDirect();
    if (result != HID_OK) return false;
    deviceId = id[kDeviceIdByte];
    // Product 13 reporting 3 yields 0, while a product outside the list reporting 3 keeps 3.
    for (uint16_t pid : kIdThreeFamily) {
        if (productId == pid && deviceId == kIdThree) deviceId = 0;
    }
    return true;
}

// Must be called with mutex_ free, because it locks it again and std::mutex is not recursive.
void DeviceSlotTables::LogIdLine(const std::wstring& path, const std::string& line) {
    const uint32_t now = tolv::GetTickCount();
    {
        std::lock_guard lock(mutex_);
        auto it = idLogged_.find(path);
        // The unsigned difference survives the wrap of the 32-bit tick: from 0xFFFFFF00 to 0x100
        // it is 512. A changed line passes at once, and a suppressed one does not refresh the
        // tick, so the interval runs from the last line written.
        if (it != idLogged_.end() && it->second.line == line && uint32_t(now - it->second.tick) < ID_LOG_INTERVAL_MS) {
            return;
        }
        // A path that vanished keeps its entry; the map is small and starts afresh when full.
        if (it == idLogged_.end() && idLogged_.size() >= kIdLogPaths) idLogged_.clear();
        idLogged_[path] = {now, line};
    }
    WriteLog(line);
}

// The first pass finds a row of this identity and id, the second a free slot among such rows. If
// only the first succeeds, the result is false but the candidate's kind and role have already
// changed; slotIndex is written only on success.
bool DeviceSlotTables::ClaimDeviceSlot(HidDeviceId& candidate, size_t& slotIndex) {
    std::lock_guard lock(mutex_);
    size_t row = reference_.size();
    for (size_t i = 0; i < reference_.size(); ++i) {
        if (SameInterface(reference_[i], candidate) && slots_[i].DeviceId == candidate.DeviceId) {
            row = i;
            break;
        }
    }
    if (row == reference_.size()) return false;
    candidate.DeviceKind = reference_[row].DeviceKind;
    candidate.InterfaceRole = reference_[row].InterfaceRole;
    for (size_t k = 0; k < slots_.size(); ++k) {
        HidDeviceId& s = slots_[k];
        if (!s.IsFree() || !SameInterface(s, candidate) || s.DeviceId != candidate.DeviceId) continue;
        s.Present = 1;
        s.Path = candidate.Path;
        idLogged_.erase(candidate.Path);  // bound: its next id read, after a replug, is news
        if (s.DeviceIdIndex != DEVICE_ID_INDEX_NONE && s.DeviceIdIndex < deviceIds_.size()) {
            // Listening interfaces pick the id up from this row in CheckDeviceAndReadId, so the
            // command interface has to be claimed before they can inherit it.
            deviceIds_[s.DeviceIdIndex].DeviceId = candidate.DeviceId;
            deviceIds_[s.DeviceIdIndex].Claimed = 1;
        }
        slotIndex = k;
        return true;
    }
    return false;
}

bool DeviceSlotTables::IsBound(const std::wstring& path) const {
    std::lock_guard lock(mutex_);
    for (const HidDeviceId& s : slots_) {
        if (s.Present == 1 && s.Path == path) return true;
    }
    return false;
}

std::vector<std::pair<size_t, std::wstring>> DeviceSlotTables::BoundSlots() const {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<size_t, std::wstring>> bound;
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].Present == 1) bound.emplace_back(i, slots_[i].Path);
    }
    return bound;
}

bool DeviceSlotTables::FreeSlot(size_t index, const std::wstring& path) {
    std::lock_guard lock(mutex_);
    if (index >= slots_.size() || slots_[index].Present != 1 || slots_[index].Path != path) return false;
    // Both fields are reset because IsFree asks for Present 0 and an empty path. The device-id row
    // stays claimed until ReleaseDeviceId.
    slots_[index].Present = 0;
    slots_[index].Path.clear();
    return true;
}

// Uses only the slot's identity and row index, which FreeSlot leaves alone, so it also works after
// the slot was freed.
void DeviceSlotTables::ReleaseDeviceId(size_t slotIndex) {
    std::lock_guard lock(mutex_);
    if (slotIndex >= slots_.size()) return;
    const HidDeviceId& slot = slots_[slotIndex];
    if (slot.DeviceIdIndex == DEVICE_ID_INDEX_NONE || slot.DeviceIdIndex >= deviceIds_.size()) return;
    for (const DeviceIdRow& row : deviceIds_) {
        if (row.VendorId == slot.VendorId && row.ProductId == slot.ProductId) {
            deviceIds_[slot.DeviceIdIndex].DeviceId = DEVICE_ID_ANY;
            deviceIds_[slot.DeviceIdIndex].Claimed = 0;
            return;
        }
    }
}
