// Exchanges per second through the command channel, against a simulated device in this
// process and through tolv-devsim's socket, beside a raw write-read round trip over the
// same transport. Each transport's raw round trip runs first; the exchange then reports
// "x_raw", its time per exchange as a multiple of the raw round trip's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <fstream>
#include <iterator>

#include "bench/bench_backend.h"
#include "core/usb_hid_comm.h"
#include "platform/base/debug_out.h"
#include "platform/hid/hid.h"
#include "sim/command_firmware.h"
#include "sim/devsim_server.h"
#include "sim/sim_bus.h"

namespace {

std::vector<uint8_t> VendorDescriptor() {
    std::ifstream in(std::string(TOLV_SOURCE_DIR) + "/tests/fixtures/hid/vendor64_id4.bin", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// One simulated command-set device on a bus, optionally served over a socket.
struct Rig {
    explicit Rig(bool overSocket) {
        tolv::sim::DeviceSetup identity;
        identity.name = "bench";
        identity.vendorId = 0x1209;
        identity.productId = 0x7a01;
        identity.interfaces = {{1, VendorDescriptor(), ""}};
        std::vector<std::unique_ptr<tolv::sim::FirmwareModel>> models;
        models.push_back(std::make_unique<tolv::sim::CommandSetFirmware>(
            std::make_shared<tolv::sim::CommandSetState>(tolv::sim::GenericLayout())));
        std::string error;
        device = bus.Add(identity, std::move(models), true, error);
        backend = std::make_unique<BenchBackend>(bus, overSocket);
        path.assign(device->Paths().at(0).begin(), device->Paths().at(0).end());
    }
    tolv::sim::Bus bus;
    std::shared_ptr<tolv::sim::SimDevice> device;
    std::unique_ptr<BenchBackend> backend;
    std::wstring path;
};

using Clock = std::chrono::steady_clock;

// Seconds per raw round trip of each transport, from its last run.
std::map<bool, double>& RawSeconds() {
    static std::map<bool, double> seconds;
    return seconds;
}

double SecondsPerIteration(Clock::time_point start, const benchmark::State& state) {
    return std::chrono::duration<double>(Clock::now() - start).count() / std::max<double>(1, state.iterations());
}

void Exchanges(benchmark::State& state, bool overSocket) {
    Rig rig(overSocket);
    CUsbHidComm comm;
    comm.WiredInterface().OpenPath(rig.path.c_str(), true, true, true, false);
    comm.SetOpened(true);
    comm.SetLinkMode(LINK_MODE_WIRED);
    const CommandFrame frame = CommandFrame::Build(HID_CMD_READ_BLOCK, 56, 0);
    uint8_t reply[HID_REPORT_SIZE];
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        if (comm.Transfer(frame.Bytes().data(), HID_REPORT_SIZE, reply, HID_REPORT_SIZE, nullptr) != 1) {
            state.SkipWithError("exchange failed");
            return;
        }
    }
    const double seconds = SecondsPerIteration(start, state);
    state.SetItemsProcessed(state.iterations());
    if (auto raw = RawSeconds().find(overSocket); raw != RawSeconds().end() && raw->second > 0) {
        state.counters["x_raw"] = seconds / raw->second;
    }
}

void RawRoundTrips(benchmark::State& state, bool overSocket) {
    Rig rig(overSocket);
    std::string error;
    auto device = tolv::hid::Device::Open(rig.path, tolv::hid::OpenFlags{}, error);
    if (!device) {
        state.SkipWithError(error.c_str());
        return;
    }
    const CommandFrame frame = CommandFrame::Build(HID_CMD_READ_BLOCK, 56, 0);
    std::array<uint8_t, HID_REPORT_SIZE> reply{};
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        if (const tolv::hid::IoResult wrote = device->WriteReport(frame.Bytes(), 1000, nullptr); !wrote.ok()) {
            state.SkipWithError(("write failed: " + wrote.error).c_str());
            return;
        }
        if (device->ReadReport(reply, 1000, nullptr).status != tolv::hid::IoStatus::Ok) {
            state.SkipWithError("read failed");
            return;
        }
    }
    RawSeconds()[overSocket] = SecondsPerIteration(start, state);
    state.SetItemsProcessed(state.iterations());
}

void BM_TransferInProcess(benchmark::State& s) { Exchanges(s, false); }
void BM_RawInProcess(benchmark::State& s) { RawRoundTrips(s, false); }
void BM_TransferDevsim(benchmark::State& s) { Exchanges(s, true); }
void BM_RawDevsim(benchmark::State& s) { RawRoundTrips(s, true); }

// Each raw round trip before the exchange that is compared with it.
BENCHMARK(BM_RawInProcess);
BENCHMARK(BM_TransferInProcess);
BENCHMARK(BM_RawDevsim);
BENCHMARK(BM_TransferDevsim);

}  // namespace
