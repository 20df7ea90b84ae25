#pragma once
// A simulated HID device: its identity, its interfaces with their report descriptors and
// firmware models, the connections the host has open, every report that travelled either way,
// and the faults a test injects.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/hid/hid_backend.h"
#include "sim/firmware_model.h"

namespace tolv::sim {

// Reports a device keeps for Records().
inline constexpr size_t SIM_RECORD_LIMIT = 65536;

struct InterfaceSetup {
    uint8_t number = 0;
    std::vector<uint8_t> descriptor;
    std::string model = "echo";
};

struct DeviceSetup {
    std::string name;  // unique on the bus; plug and unplug commands use it
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t version = 0;
    std::string serial;  // ends each path; the name when empty
    std::vector<InterfaceSetup> interfaces;
};

enum class Direction : uint8_t { ToDevice, FromDevice };
enum class RecordKind : uint8_t { Output, OutputControl, SetFeature, GetFeature, Input };

struct ReportRecord {
    Direction direction = Direction::ToDevice;
    RecordKind kind = RecordKind::Output;
    uint8_t interfaceNumber = 0;
    std::vector<uint8_t> bytes;

    bool operator==(const ReportRecord&) const = default;
};

struct Faults {
    bool noAnswer = false;    // input reports are swallowed, feature reads fail
    uint32_t lateMs = 0;      // input reports reach the host this much later
    bool failWrites = false;  // output and feature writes fail
    // Output and feature requests get no answer: each waits out its time-out or abort.
    bool stallRequests = false;
};

namespace detail {
struct Handle;
struct SimInterface;
}  // namespace detail

class SimDevice : public std::enable_shared_from_this<SimDevice> {
public:
    // Parses every descriptor; null, with the reason, for a bad setup. One model per interface.
    static std::shared_ptr<SimDevice> Create(DeviceSetup setup, std::vector<std::unique_ptr<FirmwareModel>> models,
                                             std::string& error);
    ~SimDevice();
    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;

    const DeviceSetup& Setup() const { return setup_; }
    // The version in the HID attributes of connections opened from now on (new firmware).
    uint16_t Version() const { return version_.load(); }
    void SetVersion(uint16_t version) { version_.store(version); }
    const std::string& Name() const { return setup_.name; }
    bool Plugged() const;
    // One path per top-level collection of every interface, in order.
    const std::vector<std::string>& Paths() const { return paths_; }

    // A fault replaces the one set before.
    void SetFaults(const Faults& faults);
    Faults GetFaults() const;

    // The device's time: real time, or the given manual clock (null: real time again). On a
    // manual clock nothing waits for time to pass: a host read or a stalled request that would
    // wait for a late report or for its time-out moves the clock on to that moment instead, so
    // late answers and time-outs cost no real time. A wait without a time-out still waits for
    // a report, an abort or an unplug. The clock must outlive its use here.
    void UseManualClock(ManualClock* clock);
    bool OnManualClock() const;
    // Milliseconds of the device's time, from an arbitrary start.
    int64_t NowMs() const;
    // On a manual clock: moves it on to the given moment when it is not there yet.
    void AdvanceTo(int64_t ms);

    // An input report from the device on one of its interfaces, as its firmware would send it.
    bool SendInput(uint8_t interfaceNumber, std::span<const uint8_t> report, std::string* error = nullptr);
    // The model of an interface, for tests that drive or inspect it; null when there is none.
    FirmwareModel* Model(uint8_t interfaceNumber);

    // The newest reports, at most SIM_RECORD_LIMIT: a device that streams for hours (light
    // frames) forgets its oldest.
    std::vector<ReportRecord> Records() const;
    void ClearRecords();

    // Host transfers that wait inside the device (reads, stalled requests): how many waits
    // have begun so far, and a wait until one is waiting (false after timeoutMs), so that a
    // test acts only once the host blocks.
    uint64_t WaitsBegun() const;
    bool AwaitWaiter(uint32_t timeoutMs) const;

    // For the bus.
    void SetPlugged(bool plugged);
    std::unique_ptr<hid::Connection> Open(size_t pathIndex, const hid::OpenFlags& flags, std::string& error);

    // For the connections.
    hid::IoResult HostWrite(size_t interfaceIndex, hid::WriteKind kind, std::span<const uint8_t> report);
    hid::IoResult HostGetFeature(size_t interfaceIndex, std::span<uint8_t> buffer);
    void BeginWait();
    void EndWait();

private:
    friend struct detail::SimInterface;
    SimDevice() = default;
    bool Deliver(size_t interfaceIndex, std::span<const uint8_t> report, std::string* error);
    int64_t NowLocked() const;  // under mutex_

    DeviceSetup setup_;
    std::atomic<uint16_t> version_{0};
    std::vector<std::unique_ptr<detail::SimInterface>> interfaces_;
    std::vector<std::pair<size_t, size_t>> pathTargets_;  // path index -> (interface, collection)
    std::vector<std::string> paths_;

    mutable std::mutex mutex_;  // plugged state, faults, records, handles and the clock
    bool plugged_ = false;
    Faults faults_;
    std::deque<ReportRecord> records_;
    void Record(ReportRecord record);
    std::vector<std::weak_ptr<detail::Handle>> handles_;
    ManualClock* manualClock_ = nullptr;
    mutable uint32_t lastTick_ = 0;  // the manual clock's tick count, as last read
    mutable int64_t manualMs_ = 0;   // its time so far, without the wrap of the tick count
    uint32_t waitingNow_ = 0;
    uint64_t waitsBegun_ = 0;
    mutable std::condition_variable waiterCame_;
    std::mutex modelMutex_;  // one host request at a time reaches the models
};

// The path of one collection: "sim:vid_1209&pid_a001&mi_01&col02#serial"; the interface
// number appears when the device has several interfaces, the collection when the interface
// has several top-level collections (numbered from 1).
std::string SimPath(const DeviceSetup& setup, size_t interfaceIndex, size_t collection, size_t collectionCount);

}  // namespace tolv::sim
