// What the hidraw back end costs the capture thread per cycle, on the recorded desk of
// tests/fixtures/sysfs/desk (seven collections on four nodes): the listing that the udev
// monitor lets a quiet cycle skip, and the presence probe of one bound collection (sysfs read,
// descriptor parsed, node opened without access rights), made for every bound slot each cycle.
#include <benchmark/benchmark.h>
#include <fcntl.h>

#include <string>
#include <vector>

#include "platform/hid/hid.h"
#include "platform/hid/hid_hidraw.h"

namespace {

// The recorded tree, with /dev/null standing in for every node.
class DeskSystem final : public tolv::hid::HidrawSystem {
public:
    DeskSystem() : HidrawSystem(std::string(TOLV_SOURCE_DIR) + "/tests/fixtures/sysfs/desk") {}
    int Open(const std::string&, int flags) override { return HidrawSystem::Open("/dev/null", flags); }
    bool IsNode(int, const std::string&) override { return true; }
};

void BM_HidrawListing(benchmark::State& state) {
    auto backend = tolv::hid::MakeHidrawBackend(std::make_unique<DeskSystem>());
    std::vector<std::string> paths;
    std::string error;
    for (auto _ : state) {
        if (!backend->Enumerate(paths, error) || paths.size() != 7) {
            state.SkipWithError("the desk did not list");
            return;
        }
        benchmark::DoNotOptimize(paths.data());
    }
    state.counters["collections"] = double(paths.size());
}

void BM_HidrawPresenceProbe(benchmark::State& state) {
    auto backend = tolv::hid::MakeHidrawBackend(std::make_unique<DeskSystem>());
    const std::string path = "hidraw:vid_1209&pid_0007&mi_01&col04#AB_12_col7_x#hidraw1";
    tolv::hid::OpenFlags probe;
    probe.read = probe.write = false;
    std::string error;
    for (auto _ : state) {
        auto connection = backend->Open(path, probe, error);
        if (!connection) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(connection.get());
    }
}

BENCHMARK(BM_HidrawListing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HidrawPresenceProbe)->Unit(benchmark::kMicrosecond);

}  // namespace
