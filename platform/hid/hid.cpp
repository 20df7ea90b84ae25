/*
 * Checks HID requests against a collection's capabilities before passing them to a backend
 * connection. ActiveBackend chooses the backend for listing and opening; Device::Open then binds a
 * device to the connection it got, so a later change of backend does not move it. Reads and writes
 * return an IoResult, with refusals made here carrying a text that says which rule was broken.
 */
#include "platform/hid/hid.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string_view>

#include "platform/base/text.h"

namespace tolv::hid {
namespace {

// A borrowed pointer: whoever installs a backend keeps it alive for as long as it can be used.
// Null means the environment decides.
std::atomic<Backend*> g_installed{nullptr};

std::string ReportName(ReportType type) {
    switch (type) {
        case ReportType::Input: return "input";
        case ReportType::Output: return "output";
        case ReportType::Feature: return "feature";
    }
    return "unknown";
}

IoResult Refused(std::string why) { return {IoStatus::Failed, 0, std::move(why)}; }

}  // namespace

// An installed backend wins over TOLV_HID. The variable is read again on each call, and a value
// other than "sim" selects hidraw.
Backend& ActiveBackend() {
    if (Backend* b = g_installed.load()) return *b;
    const char* choice = std::getenv("TOLV_HID");
    if (choice && std::string_view(choice) == "sim") return SimSocketBackend();
    return HidrawBackend();
}

void InstallBackend(Backend* backend) { g_installed.store(backend); }

// Chooses the folder by the same order as RuntimeFolder, so the two must change together, but it
// neither creates nor checks the folder. With no variable set and uid 1000 the result is
// /tmp/tolv-1000/devsim.sock.
std::string DevsimSocketPath() {
    if (const char* p = std::getenv("TOLV_DEVSIM_SOCKET"); p && *p) return p;
    std::string dir;
    if (const char* r = std::getenv("TOLV_RUNTIME_DIR"); r && *r) {
        dir = r;
    } else if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x) {
        dir = std::string(x) + "/tolv";
    } else {
        dir = "/tmp/tolv-" + std::to_string(getuid());
    }
    return dir + "/devsim.sock";
}

// On failure paths is left empty, even if the backend had already found some entries.
bool EnumerateInterfacePaths(std::vector<std::wstring>& paths, std::string& error) {
    std::vector<std::string> found;
    paths.clear();
    if (!ActiveBackend().Enumerate(found, error)) return false;
    paths.reserve(found.size());
    for (const std::string& p : found) paths.push_back(Utf8ToWide(p));
    return true;
}

std::optional<uint64_t> InterfaceListGeneration() { return ActiveBackend().ListingGeneration(); }

std::unique_ptr<Device> Device::Open(std::wstring_view path, const OpenFlags& flags, std::string& error) {
    Backend& backend = ActiveBackend();
    std::unique_ptr<Connection> connection = backend.Open(WideToUtf8(path), flags, error);
    if (!connection) return nullptr;
    std::unique_ptr<Device> device(new Device);
    device->preparsed_ = connection->Preparsed();
    // A device is handed out only with capabilities present, which is why CheckOut and ReadReport
    // use preparsed_ without testing it. On this path the connection is released on return.
    if (!device->preparsed_) {
        error = std::string(backend.Name()) + ": no capabilities for " + WideToUtf8(path);
        return nullptr;
    }
    device->attributes_ = connection->Attributes();
    device->flags_ = flags;
    device->connection_ = std::move(connection);
    return device;
}

// Validates a report before it reaches the connection. The length includes the leading id byte:
// with a length of 9, an exact check accepts one id byte and 8 data bytes.
IoResult Device::CheckOut(ReportType type, std::span<const uint8_t> report, bool exactLength) const {
    const uint16_t length = preparsed_->ReportByteLength(type);
    if (length == 0) return Refused("the collection has no " + ReportName(type) + " report");
    if (report.empty() || report.data() == nullptr) return Refused("empty " + ReportName(type) + " report");
    // Without exactLength, sizes from 2 up to the full length pass, that is, the id and at least
    // one data byte.
    if (exactLength ? report.size() != length : (report.size() < 2 || report.size() > length)) {
        return Refused(ReportName(type) + " report of " + std::to_string(report.size()) + " bytes; the collection's is " +
                       std::to_string(length));
    }
    const uint8_t id = report[0];
    // The first byte is present even in collections without report ids, where it must be 0.
    // Otherwise it must be an id known for this report type.
    if (preparsed_->usesReportIds ? !preparsed_->HasReport(type, id) : id != 0) {
        return Refused(ReportName(type) + " report id " + std::to_string(id) + " is not one of the collection's");
    }
    return {IoStatus::Ok, 0, {}};
}

IoResult Device::ReadReport(std::span<uint8_t> buffer, uint32_t timeoutMs, Event* abort) {
    if (!flags_.read) return Refused("opened without read access");
    const uint16_t length = preparsed_->caps.InputReportByteLength;
    if (length == 0) return Refused("the collection has no input report");
    // A larger buffer is allowed, but only its first length bytes are passed on, so the rest stays
    // untouched.
    if (buffer.size() < length || buffer.data() == nullptr) {
        return Refused("read buffer of " + std::to_string(buffer.size()) + " bytes; input reports are " +
                       std::to_string(length));
    }
    // Counts the reads currently inside the connection; refused calls return earlier and are not
    // counted.
    ++readsInside_;
    IoResult r = connection_->ReadInput(buffer.first(length), timeoutMs, abort);
    --readsInside_;
    return r;
}

// Needs write access and the exact output length, then uses the interrupt route. SetOutputReport
// sends the same kind of report by the control route.
IoResult Device::WriteReport(std::span<const uint8_t> report, uint32_t timeoutMs, Event* abort) {
    if (!flags_.write) return Refused("opened without write access");
    if (IoResult r = CheckOut(ReportType::Output, report, true); !r.ok()) return r;
    return connection_->Write(WriteKind::Interrupt, report, timeoutMs, abort);
}

IoResult Device::SetOutputReport(std::span<const uint8_t> report, uint32_t timeoutMs, Event* abort) {
    if (IoResult r = CheckOut(ReportType::Output, report, true); !r.ok()) return r;
    return connection_->Write(WriteKind::OutputControl, report, timeoutMs, abort);
}

IoResult Device::SetFeature(std::span<const uint8_t> report, uint32_t timeoutMs, Event* abort) {
    if (IoResult r = CheckOut(ReportType::Feature, report, true); !r.ok()) return r;
    return connection_->Write(WriteKind::Feature, report, timeoutMs, abort);
}

// The buffer is input as well as output: the caller puts the wanted report id in its first byte
// and sizes it to the full feature length, since CheckOut tests both before the request.
IoResult Device::GetFeature(std::span<uint8_t> buffer, uint32_t timeoutMs, Event* abort) {
    if (IoResult r = CheckOut(ReportType::Feature, buffer, true); !r.ok()) return r;
    return connection_->GetFeature(buffer, timeoutMs, abort);
}

IoResult Device::FlushQueue() { return connection_->FlushInput(); }

}  // namespace tolv::hid
