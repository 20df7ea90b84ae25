/*
 * Carries reports between the host's connections and the firmware models of one simulated device.
 * A host write or feature request goes from SimConnection through HostWrite or HostGetFeature to
 * the interface's model; a report from the device goes through Deliver into the queue of each open
 * handle on its collection, where ReadInput picks it up. Time comes from the steady clock or from
 * a manual clock, which waiting calls move forward themselves. Locks are taken in the order
 * modelMutex_, the device's mutex_, a handle's mutex. Unplugging marks the open handles dead for
 * good, so the host must open again after a replug.
 */
#include "sim/sim_device.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <optional>

namespace tolv::sim {

using hid::IoResult;
using hid::IoStatus;
using Steady = std::chrono::steady_clock;

namespace detail {

struct Queued {
    std::vector<uint8_t> bytes;
    int64_t readyAt = 0;  // the device's time (SimDevice::NowMs) when the host may read it
};

// One open connection: its own input queue, as every open handle of a HID device has.
struct Handle {
    // A position in SimDevice::interfaces_, not the interface number of the setup.
    size_t interfaceIndex = 0;
    size_t collection = 0;
    // Deliver and SetPlugged take this while they hold the device's mutex_. Code that holds it
    // must therefore not call NowMs or anything else that locks the device, or two threads could
    // block each other.
    std::mutex mutex;
    std::deque<Queued> queue;
    bool gone = false;
    // Set as long as the queue of a live handle holds anything, even a late report that may not be
    // read yet. It is changed under the mutex, so a report pushed just as the queue empties keeps
    // its signal.
    Event data{EventReset::Manual};
    Event goneEvent{EventReset::Manual};
};

// One interface with its model, and the port through which that model reaches the device. The
// device owns it, so the plain back pointer lasts as long as the interface does.
struct SimInterface final : DevicePort {
    SimDevice* device = nullptr;
    size_t index = 0;
    InterfaceSetup setup;
    hid::ReportDescriptor parsed;
    std::unique_ptr<FirmwareModel> model;

    uint8_t InterfaceNumber() const override { return setup.number; }
    const hid::ReportDescriptor& Descriptor() const override { return parsed; }
    uint16_t ReportLength(hid::ReportType type, uint8_t reportId) const override {
        const int c = CollectionOf(type, reportId);
        return c < 0 ? 0 : parsed.collections[c]->ReportByteLength(type);
    }
    bool SendInput(std::span<const uint8_t> report, std::string* error) override {
        return device->Deliver(index, report, error);
    }
    int64_t NowMs() const override { return device->NowMs(); }

    // The collection whose reports of this type carry the id; -1 when none does.
    int CollectionOf(hid::ReportType type, uint8_t reportId) const {
        for (size_t c = 0; c < parsed.collections.size(); ++c) {
            const hid::PreparsedData& d = *parsed.collections[c];
            // A descriptor without report ids answers only to id 0, and only if it has reports of
            // this type at all. The first collection that matches wins.
            const bool has = d.usesReportIds ? d.HasReport(type, reportId) : reportId == 0 && d.ReportByteLength(type) > 0;
            if (has) return static_cast<int>(c);
        }
        return -1;
    }
};

}  // namespace detail

namespace {

// The host's end of one handle. It shares ownership of the device, so it stays usable after the
// bus has gone, while the device holds the handle only weakly and stops delivering once the
// connection is destroyed.
class SimConnection final : public hid::Connection {
public:
    SimConnection(std::shared_ptr<SimDevice> device, std::shared_ptr<detail::Handle> handle,
                  const detail::SimInterface& iface)
        : device_(std::move(device)),
          handle_(std::move(handle)),
          preparsed_(iface.parsed.collections[handle_->collection]),
          descriptor_(iface.setup.descriptor) {
        const DeviceSetup& setup = device_->Setup();
        attributes_.VendorID = setup.vendorId;
        attributes_.ProductID = setup.productId;
        attributes_.VersionNumber = device_->Version();
    }

    hid::HIDD_ATTRIBUTES Attributes() const override { return attributes_; }
    std::shared_ptr<const hid::PreparsedData> Preparsed() const override { return preparsed_; }
    const std::vector<uint8_t>& DescriptorBytes() const override { return descriptor_; }
    uint32_t CollectionIndex() const override { return static_cast<uint32_t>(handle_->collection); }

    // Each round of the loop looks at the queue first and at the deadline second, so a time-out of
    // 0 still returns a report that has arrived. Whatever ends a wait, other than an abort or a
    // failure, leads back to the top, where the handle's state decides the result.
    IoResult ReadInput(std::span<uint8_t> buffer, uint32_t timeoutMs, Event* abort) override {
        const bool infinite = timeoutMs == kInfinite;
        const int64_t deadline = device_->NowMs() + (infinite ? 0 : int64_t(timeoutMs));
        detail::Handle& h = *handle_;
        for (;;) {
            bool inFlight = false;  // a late report is on its way
            int64_t arrivesAt = 0;
            const int64_t now = device_->NowMs();  // the device's lock comes before the handle's
            {
                std::lock_guard lock(h.mutex);
                // A handle that died with an unplug stays dead, also once the device is back.
                if (h.gone) return Gone();
                if (!h.queue.empty() && h.queue.front().readyAt <= now) {
                    const std::vector<uint8_t> report = std::move(h.queue.front().bytes);
                    h.queue.pop_front();
                    if (h.queue.empty()) h.data.Reset();
                    // The host gets a full buffer: zeros follow a shorter report, and a longer one
                    // is cut. An 8-byte report read into 64 bytes returns 64.
                    std::fill(buffer.begin(), buffer.end(), 0);
                    std::copy_n(report.begin(), std::min(report.size(), buffer.size()), buffer.begin());
                    return {IoStatus::Ok, buffer.size(), {}};
                }
                if (!h.queue.empty()) {
                    // Later ones queue behind it.
                    inFlight = true;
                    arrivesAt = h.queue.front().readyAt;
                }
            }
            if (!infinite && now >= deadline) return {IoStatus::TimedOut, 0, "sim: no input report within the time-out"};
            // An endless read with nothing on its way has no moment to jump to, so it falls
            // through to the real wait below even on a manual clock.
            if (device_->OnManualClock() && (inFlight || !infinite)) {
                // Nothing else can happen meanwhile: time moves on to the next moment that counts.
                if (const auto ended = Interrupted(abort)) return *ended;
                // Started at 1000 with a time-out of 50, the deadline is 1050. A report due at
                // 1030 moves the clock to 1030 and the next round returns it; one due at 1080
                // moves the clock to 1050, and the read times out with the report still queued.
                if (inFlight && (infinite || arrivesAt <= deadline)) {
                    device_->AdvanceTo(arrivesAt);
                    continue;
                }
                device_->AdvanceTo(deadline);
                return {IoStatus::TimedOut, 0, "sim: no input report within the time-out"};
            }
            uint32_t wait = kInfinite;
            if (!infinite || inFlight) {
                const int64_t wakeAt = inFlight && (infinite || arrivesAt < deadline) ? arrivesAt : deadline;
                // The extra millisecond makes up for times cut to whole milliseconds, so the wait
                // does not end just before wakeAt and go round again for nothing. From 1000 to
                // 1030 it waits 31.
                wait = static_cast<uint32_t>(std::max<int64_t>(wakeAt - now, 0) + 1);
            }
            // The second slot needs a valid event even without an abort, so goneEvent fills it.
            // That is why the test after the wait also asks whether abort is set.
            Event* events[3] = {&h.goneEvent, abort ? abort : &h.goneEvent, &h.data};
            // With a late report queued the data event is already set and would end the wait at
            // once, so it is left out and the wait runs until the arrival time.
            const size_t count = inFlight ? 2 : 3;
            device_->BeginWait();
            const WaitAnyResult r = WaitForAny(std::span<Event* const>(events, count), wait);
            device_->EndWait();
            if (r.result == WaitResult::Failed) return {IoStatus::Failed, 0, "sim: wait failed"};
            if (r.result == WaitResult::Signalled && r.index == 1 && abort) {
                return {IoStatus::Aborted, 0, "sim: read aborted"};
            }
        }
    }

    IoResult Write(hid::WriteKind kind, std::span<const uint8_t> report, uint32_t timeoutMs, Event* abort) override {
        // Asked of the handle, not of the device: a connection from before an unplug is refused
        // even when the device is plugged in again.
        if (HandleGone()) return Gone();
        // The simulated device takes a report at once unless it is made to stall.
        if (device_->GetFaults().stallRequests) return Stall(timeoutMs, abort);
        return device_->HostWrite(handle_->interfaceIndex, kind, report);
    }

    IoResult GetFeature(std::span<uint8_t> buffer, uint32_t timeoutMs, Event* abort) override {
        if (HandleGone()) return Gone();
        if (device_->GetFaults().stallRequests) return Stall(timeoutMs, abort);
        return device_->HostGetFeature(handle_->interfaceIndex, buffer);
    }

    IoResult FlushInput() override {
        const int64_t now = device_->NowMs();
        std::lock_guard lock(handle_->mutex);
        if (handle_->gone) return Gone();
        // What has arrived goes; a late report still on its way arrives after the flush, as
        // it would from a real device.
        while (!handle_->queue.empty() && handle_->queue.front().readyAt <= now) handle_->queue.pop_front();
        if (handle_->queue.empty()) handle_->data.Reset();
        return {IoStatus::Ok, 0, {}};
    }

private:
    IoResult Gone() const { return {IoStatus::Disconnected, 0, "sim: " + device_->Name() + " was unplugged"}; }
    bool HandleGone() const {
        std::lock_guard lock(handle_->mutex);
        return handle_->gone;
    }
    // Without waiting: the handle died or the abort event is set.
    std::optional<IoResult> Interrupted(Event* abort) {
        Event* events[2] = {&handle_->goneEvent, abort};
        // A time-out of 0 only polls the events. Without an abort event the span holds one entry,
        // so the null pointer is never passed on.
        const WaitAnyResult r = WaitForAny(std::span<Event* const>(events, abort ? 2 : 1), 0);
        if (r.result != WaitResult::Signalled) return std::nullopt;
        if (r.index == 1) return IoResult{IoStatus::Aborted, 0, "sim: transfer aborted"};
        return Gone();
    }

    // A request that the device never answers: it ends by time-out, abort or unplug only.
    IoResult Stall(uint32_t timeoutMs, Event* abort) {
        // A finite time-out on a manual clock costs no real time: the clock jumps to its end. An
        // endless one has no end to jump to and really waits for the abort or the unplug.
        if (device_->OnManualClock() && timeoutMs != kInfinite) {
            if (const auto ended = Interrupted(abort)) return *ended;
            device_->AdvanceTo(device_->NowMs() + timeoutMs);
            return {IoStatus::TimedOut, 0, "sim: " + device_->Name() + " did not answer"};
        }
        Event* events[2] = {&handle_->goneEvent, abort};
        device_->BeginWait();
        const WaitAnyResult r = WaitForAny(std::span<Event* const>(events, abort ? 2 : 1), timeoutMs);
        device_->EndWait();
        if (r.result == WaitResult::TimedOut) return {IoStatus::TimedOut, 0, "sim: " + device_->Name() + " did not answer"};
        if (r.result == WaitResult::Signalled && r.index == 1) return {IoStatus::Aborted, 0, "sim: request aborted"};
        if (r.result == WaitResult::Signalled) return Gone();
        return {IoStatus::Failed, 0, "sim: wait failed"};
    }

    std::shared_ptr<SimDevice> device_;
    std::shared_ptr<detail::Handle> handle_;
    std::shared_ptr<const hid::PreparsedData> preparsed_;
    std::vector<uint8_t> descriptor_;
    hid::HIDD_ATTRIBUTES attributes_;
};

IoResult Disconnected(const std::string& name) { return {IoStatus::Disconnected, 0, "sim: " + name + " is unplugged"}; }

}  // namespace

// Interface and collection parts appear only when there is more than one to tell apart, and
// collections count from 1. Vendor 0x1a2b, product 0x0001, interface number 1 of two, first of two
// collections and serial S1 give "sim:vid_1a2b&pid_0001&mi_01&col01#S1".
std::string SimPath(const DeviceSetup& setup, size_t interfaceIndex, size_t collection, size_t collectionCount) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "sim:vid_%04x&pid_%04x", setup.vendorId, setup.productId);
    std::string path = buf;
    if (setup.interfaces.size() > 1) {
        std::snprintf(buf, sizeof buf, "&mi_%02x", setup.interfaces[interfaceIndex].number);
        path += buf;
    }
    if (collectionCount > 1) {
        std::snprintf(buf, sizeof buf, "&col%02zx", collection + 1);
        path += buf;
    }
    return path + "#" + (setup.serial.empty() ? setup.name : setup.serial);
}

std::shared_ptr<SimDevice> SimDevice::Create(DeviceSetup setup, std::vector<std::unique_ptr<FirmwareModel>> models,
                                             std::string& error) {
    if (setup.name.empty()) {
        error = "sim: a device needs a name";
        return nullptr;
    }
    const std::string who = "sim: device \"" + setup.name + "\": ";
    if (setup.interfaces.empty()) {
        error = who + "no interfaces";
        return nullptr;
    }
    // SimPath puts '#' before the serial or name, so neither may contain one.
    if (setup.serial.find('#') != std::string::npos || setup.name.find('#') != std::string::npos) {
        error = who + "'#' in the name or serial";
        return nullptr;
    }
    if (models.size() != setup.interfaces.size()) {
        error = who + "one firmware model per interface is needed";
        return nullptr;
    }
    std::shared_ptr<SimDevice> device(new SimDevice);
    for (size_t i = 0; i < setup.interfaces.size(); ++i) {
        const InterfaceSetup& is = setup.interfaces[i];
        for (size_t j = 0; j < i; ++j) {
            // Model and SendInput look an interface up by its number and take the first match, so
            // a second one with the same number could not be reached.
            if (setup.interfaces[j].number == is.number) {
                error = who + "interface number " + std::to_string(is.number) + " appears twice";
                return nullptr;
            }
        }
        if (!models[i]) {
            error = who + "interface " + std::to_string(is.number) + " has no firmware model";
            return nullptr;
        }
        auto iface = std::make_unique<detail::SimInterface>();
        std::string parseError;
        if (!hid::ParseReportDescriptor(is.descriptor, iface->parsed, parseError)) {
            error = who + "interface " + std::to_string(is.number) + ": " + parseError;
            return nullptr;
        }
        iface->device = device.get();
        iface->index = i;
        iface->setup = is;
        iface->model = std::move(models[i]);
        const size_t collections = iface->parsed.collections.size();
        for (size_t c = 0; c < collections; ++c) {
            // Both lists grow together: the entry at an index of paths_ is opened through the
            // entry at the same index of pathTargets_.
            device->paths_.push_back(SimPath(setup, i, c, collections));
            device->pathTargets_.emplace_back(i, c);
        }
        device->interfaces_.push_back(std::move(iface));
    }
    // Moved only after the loop, which still reads the interfaces and builds the paths from setup.
    device->setup_ = std::move(setup);
    device->version_ = device->setup_.version;
    return device;
}

SimDevice::~SimDevice() = default;

// Only ticks from now on count towards the device's time, since lastTick_ starts at the clock's
// present value. The device does not own the clock, which must live for as long as it is set here;
// null goes back to the steady clock.
void SimDevice::UseManualClock(ManualClock* clock) {
    std::lock_guard lock(mutex_);
    manualClock_ = clock;
    if (clock) lastTick_ = clock->TickCount();
}

bool SimDevice::OnManualClock() const {
    std::lock_guard lock(mutex_);
    return manualClock_ != nullptr;
}

int64_t SimDevice::NowMs() const {
    std::lock_guard lock(mutex_);
    return NowLocked();
}

// The caller holds mutex_. On a manual clock even this const call changes state, as it adds the
// ticks since the last call to manualMs_.
int64_t SimDevice::NowLocked() const {
    if (!manualClock_) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now().time_since_epoch()).count();
    }
    // The tick count wraps; the device's time does not.
    const uint32_t tick = manualClock_->TickCount();
    // Unsigned subtraction gives the right step across a wrap: from 0xFFFFFFF0 to 0x00000010 it is
    // 0x20, or 32 ms.
    manualMs_ += uint32_t(tick - lastTick_);
    lastTick_ = tick;
    return manualMs_;
}

void SimDevice::AdvanceTo(int64_t ms) {
    std::lock_guard lock(mutex_);
    if (!manualClock_) return;
    const int64_t now = NowLocked();
    // Only moves forward. Reading the time and advancing happen under one lock, so when two
    // readers ask for the same moment the second finds it reached and adds nothing.
    if (ms > now) manualClock_->Advance(static_cast<uint32_t>(std::min<int64_t>(ms - now, UINT32_MAX)));
}

bool SimDevice::Plugged() const {
    std::lock_guard lock(mutex_);
    return plugged_;
}

void SimDevice::SetFaults(const Faults& faults) {
    std::lock_guard lock(mutex_);
    faults_ = faults;
}

Faults SimDevice::GetFaults() const {
    std::lock_guard lock(mutex_);
    return faults_;
}

// The device keeps ownership of the model returned; null means no interface has that number.
FirmwareModel* SimDevice::Model(uint8_t interfaceNumber) {
    for (auto& i : interfaces_) {
        if (i->setup.number == interfaceNumber) return i->model.get();
    }
    return nullptr;
}

// The caller holds mutex_. Once the limit is passed the oldest record goes, so a long run keeps
// its latest traffic.
void SimDevice::Record(ReportRecord record) {
    records_.push_back(std::move(record));
    if (records_.size() > SIM_RECORD_LIMIT) records_.pop_front();
}

std::vector<ReportRecord> SimDevice::Records() const {
    std::lock_guard lock(mutex_);
    return {records_.begin(), records_.end()};
}

void SimDevice::ClearRecords() {
    std::lock_guard lock(mutex_);
    records_.clear();
}

uint64_t SimDevice::WaitsBegun() const {
    std::lock_guard lock(mutex_);
    return waitsBegun_;
}

// Returns true at once if a connection is already waiting. The time-out is in real time, also on a
// manual clock, and the lock is released during the wait so that BeginWait can get in.
bool SimDevice::AwaitWaiter(uint32_t timeoutMs) const {
    std::unique_lock lock(mutex_);
    return waiterCame_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return waitingNow_ > 0; });
}

// Called just before the wait itself, so a waiter counts slightly before it blocks. A report or an
// unplug in that gap is not lost, because both events stay set until they are reset. Each call
// needs its EndWait.
void SimDevice::BeginWait() {
    std::lock_guard lock(mutex_);
    ++waitingNow_;
    ++waitsBegun_;
    waiterCame_.notify_all();
}

void SimDevice::EndWait() {
    std::lock_guard lock(mutex_);
    --waitingNow_;
}

void SimDevice::SetPlugged(bool plugged) {
    {
        std::lock_guard lock(mutex_);
        const bool wasPlugged = plugged_;
        plugged_ = plugged;
        // Only the change from plugged to unplugged does more than store the flag, so a second
        // unplug does not tell the models again.
        if (plugged || !wasPlugged) return;
        // Every open connection dies with the device; a waiting read returns at once.
        for (auto& weak : handles_) {
            if (auto h = weak.lock()) {
                std::lock_guard hl(h->mutex);
                h->gone = true;
                h->queue.clear();
                h->goneEvent.Set();
            }
        }
        // Dead handles are forgotten here, so nothing sent after a replug can reach them.
        handles_.clear();
    }
    // Done after mutex_ is released, because a model that asks for the time or sends a report from
    // here locks it again.
    for (auto& i : interfaces_) i->model->OnPowerLost();
}

std::unique_ptr<hid::Connection> SimDevice::Open(size_t pathIndex, const hid::OpenFlags&, std::string& error) {
    if (pathIndex >= pathTargets_.size()) {
        error = "sim: no such collection";
        return nullptr;
    }
    auto handle = std::make_shared<detail::Handle>();
    handle->interfaceIndex = pathTargets_[pathIndex].first;
    handle->collection = pathTargets_[pathIndex].second;
    {
        // The plugged check and the registration share one lock. Otherwise an unplug between them
        // would miss the new handle, which would then never be marked gone.
        std::lock_guard lock(mutex_);
        if (!plugged_) {
            error = "sim: " + setup_.name + " is unplugged";
            return nullptr;
        }
        // Closed connections leave expired entries behind, which Deliver skips; they are cleared
        // out at each open so that the list does not keep growing.
        std::erase_if(handles_, [](const std::weak_ptr<detail::Handle>& w) { return w.expired(); });
        handles_.push_back(handle);
    }
    return std::make_unique<SimConnection>(shared_from_this(), handle, *interfaces_[handle->interfaceIndex]);
}

bool SimDevice::SendInput(uint8_t interfaceNumber, std::span<const uint8_t> report, std::string* error) {
    for (size_t i = 0; i < interfaces_.size(); ++i) {
        if (interfaces_[i]->setup.number == interfaceNumber) return Deliver(i, report, error);
    }
    if (error) *error = "sim: " + setup_.name + " has no interface " + std::to_string(interfaceNumber);
    return false;
}

// Queues one report for each open handle on its collection. The first byte is the report id, 0
// where the descriptor uses none. A report longer than the collection's is refused and a shorter
// one is filled up with zeros; having no handle open is not an error.
bool SimDevice::Deliver(size_t interfaceIndex, std::span<const uint8_t> report, std::string* error) {
    const detail::SimInterface& iface = *interfaces_[interfaceIndex];
    auto fail = [&](const std::string& why) {
        if (error) *error = "sim: " + setup_.name + " interface " + std::to_string(iface.setup.number) + ": " + why;
        return false;
    };
    if (report.empty()) return fail("empty input report");
    const int c = iface.CollectionOf(hid::ReportType::Input, report[0]);
    if (c < 0) return fail("no input report with id " + std::to_string(report[0]));
    const uint16_t length = iface.parsed.collections[c]->caps.InputReportByteLength;
    if (report.size() > length) {
        return fail("input report of " + std::to_string(report.size()) + " bytes; the collection's is " +
                    std::to_string(length));
    }
    std::lock_guard lock(mutex_);
    if (!plugged_) return fail("unplugged");
    // Counts as sent for the model, but is neither recorded nor queued.
    if (faults_.noAnswer) return true;  // the firmware stays silent
    Record({Direction::FromDevice, RecordKind::Input, iface.setup.number, {report.begin(), report.end()}});
    std::vector<uint8_t> padded(report.begin(), report.end());
    padded.resize(length, 0);
    // Reports leave the device in order: one sent later never overtakes a late one.
    const int64_t sentAt = NowLocked() + faults_.lateMs;
    for (auto& weak : handles_) {
        auto h = weak.lock();
        if (!h || h->interfaceIndex != interfaceIndex || h->collection != static_cast<size_t>(c)) continue;
        std::lock_guard hl(h->mutex);
        // A full queue loses its oldest report, so a host that does not read finds the latest
        // ones.
        if (h->queue.size() >= hid::kInputQueueDepth) h->queue.pop_front();
        // With lateMs at 200, a report sent at 1000 is ready at 1200. If the delay is then set to
        // 0, one sent at 1010 also becomes ready at 1200 and stays behind it.
        const int64_t readyAt = h->queue.empty() ? sentAt : std::max(sentAt, h->queue.back().readyAt);
        h->queue.push_back({padded, readyAt});
        h->data.Set();
    }
    return true;
}

IoResult SimDevice::HostWrite(size_t interfaceIndex, hid::WriteKind kind, std::span<const uint8_t> report) {
    detail::SimInterface& iface = *interfaces_[interfaceIndex];
    if (report.empty() || report.size() > hid::kMaxReportBytes) return {IoStatus::Failed, 0, "sim: bad report length"};
    const RecordKind recordKind = kind == hid::WriteKind::Interrupt   ? RecordKind::Output
                                  : kind == hid::WriteKind::OutputControl ? RecordKind::OutputControl
                                                                          : RecordKind::SetFeature;
    {
        std::lock_guard lock(mutex_);
        if (!plugged_) return Disconnected(setup_.name);
        if (faults_.failWrites) return {IoStatus::Failed, 0, "sim: " + setup_.name + ": write failed (injected fault)"};
        // Recorded before the model runs, so the request stands ahead of any answer the model
        // sends while handling it. A write failed by the injected fault leaves no record.
        Record({Direction::ToDevice, recordKind, iface.setup.number, {report.begin(), report.end()}});
    }
    // Taken only after mutex_ is released, since a model that answers from inside the call goes
    // through Deliver, which locks mutex_. One lock serves the whole device, so host requests to
    // its interfaces reach the models one at a time.
    std::lock_guard model(modelMutex_);
    if (kind == hid::WriteKind::Feature) {
        if (!iface.model->OnSetFeature(iface, report)) {
            return {IoStatus::Failed, 0, "sim: " + setup_.name + " rejected feature report " + std::to_string(report[0])};
        }
    } else if (!iface.model->OnOutputReport(iface, report)) {
        return {IoStatus::Failed, 0, "sim: " + setup_.name + ": write failed (the device did not take the report)"};
    }
    return {IoStatus::Ok, report.size(), {}};
}

IoResult SimDevice::HostGetFeature(size_t interfaceIndex, std::span<uint8_t> buffer) {
    detail::SimInterface& iface = *interfaces_[interfaceIndex];
    if (buffer.empty() || buffer.size() > hid::kMaxReportBytes) return {IoStatus::Failed, 0, "sim: bad report length"};
    {
        std::lock_guard lock(mutex_);
        if (!plugged_) return Disconnected(setup_.name);
        // Returns at once without letting any time pass, unlike stallRequests, which SimConnection
        // handles by waiting out the time-out.
        if (faults_.noAnswer) return {IoStatus::TimedOut, 0, "sim: " + setup_.name + " did not answer"};
    }
    // The model works on a copy that starts with the host's bytes, report id included. If it
    // rejects the request, the host's buffer stays as it was.
    std::vector<uint8_t> reply(buffer.begin(), buffer.end());
    {
        std::lock_guard model(modelMutex_);
        if (!iface.model->OnGetFeature(iface, reply)) {
            return {IoStatus::Failed, 0, "sim: " + setup_.name + " rejected feature request " + std::to_string(buffer[0])};
        }
    }
    // The host gets back the id it asked for, whatever the model wrote there.
    reply[0] = buffer[0];
    {
        std::lock_guard lock(mutex_);
        Record({Direction::FromDevice, RecordKind::GetFeature, iface.setup.number, reply});
    }
    std::copy(reply.begin(), reply.end(), buffer.begin());
    return {IoStatus::Ok, buffer.size(), {}};
}

}  // namespace tolv::sim
