#pragma once
// The seam between the HID API and where devices come from: the simulated bus (in this
// process, or served by tolv-devsim over a socket) or hidraw. A back end lists interface
// paths (one per top-level collection) and opens them; the checks every back end shares
// (report lengths, report ids of the collection) are made above it, in hid.cpp.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/base/event.h"
#include "platform/hid/hid_types.h"
#include "platform/hid/report_descriptor.h"

namespace tolv::hid {

struct OpenFlags {
    bool read = true;
    bool write = true;
    bool exclusive = false;  // others may then only read
};

// Input reports kept per open connection; the oldest is dropped when a reader lags behind.
inline constexpr size_t kInputQueueDepth = 32;

// Control requests (output reports by control transfer, feature reports) wait at most this
// long unless the caller gives its own time-out: a device that never answers must not hold
// its caller for ever.
inline constexpr uint32_t kControlTimeoutMs = 5000;

// How an output or feature report travels; the simulator records the difference.
enum class WriteKind : uint8_t { Interrupt = 0, OutputControl = 1, Feature = 2 };

// One open top-level collection.
class Connection {
public:
    virtual ~Connection() = default;
    virtual HIDD_ATTRIBUTES Attributes() const = 0;
    virtual std::shared_ptr<const PreparsedData> Preparsed() const = 0;
    // The interface's whole report descriptor and which of its top-level collections this is.
    virtual const std::vector<uint8_t>& DescriptorBytes() const = 0;
    virtual uint32_t CollectionIndex() const = 0;
    // One input report, zero-padded to the input report length, into buffer (at least that
    // long). Waits up to timeoutMs (kInfinite: without limit), ending early when abort (may be
    // null) is set or the device goes away.
    virtual IoResult ReadInput(std::span<uint8_t> buffer, uint32_t timeoutMs, Event* abort) = 0;
    virtual IoResult Write(WriteKind kind, std::span<const uint8_t> report, uint32_t timeoutMs, Event* abort) = 0;
    // buffer[0] holds the report id; the answer fills the whole buffer. Waits as Write does.
    virtual IoResult GetFeature(std::span<uint8_t> buffer, uint32_t timeoutMs, Event* abort) = 0;
    // Drops the input reports queued for this connection.
    virtual IoResult FlushInput() = 0;
    // The device's product string; empty when it has none.
    virtual std::string ProductString() const { return {}; }
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* Name() const = 0;
    // Paths of the present interface collections, in a stable order; false, with a reason,
    // when no listing could be made.
    virtual bool Enumerate(std::vector<std::string>& paths, std::string& error) = 0;
    virtual std::unique_ptr<Connection> Open(const std::string& path, const OpenFlags& flags, std::string& error) = 0;
    // A number that changes whenever interfaces may have come or gone, read before a listing:
    // while it stays the same, a new listing would give the same paths. nullopt when the back
    // end cannot tell, so every listing counts.
    virtual std::optional<uint64_t> ListingGeneration() { return std::nullopt; }
};

// The back ends of this library, one per source file.
Backend& SimSocketBackend();   // hid_sim.cpp: the bus that tolv-devsim serves
Backend& HidrawBackend();      // hid_hidraw.cpp

// Where tolv-devsim listens: TOLV_DEVSIM_SOCKET, else "devsim.sock" in the per-user runtime
// folder (TOLV_RUNTIME_DIR, $XDG_RUNTIME_DIR/tolv, or /tmp/tolv-<uid>).
std::string DevsimSocketPath();

}  // namespace tolv::hid
