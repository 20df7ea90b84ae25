// What the capture thread costs while nothing changes: four simulated devices of the default
// device file plugged in and bound (a wired mouse, a mouse behind its receiver, a wired
// keyboard and a second wired mouse), the thread polling every 100 ms. Reported as the
// thread's own CPU time per second of wall time, a share of one core ("cpu_share"), on the
// in-process bus and through tolv-devsim's socket as the programs see it.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/window_messages.h"
#include "bench/bench_backend.h"
#include "catalogue/device_capture.h"
#include "catalogue/device_slots.h"
#include "platform/base/event.h"
#include "platform/base/worker_thread.h"
#include "platform/hid/hid.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/window.h"
#include "sim/command_firmware.h"
#include "sim/device_file.h"
#include "sim/firmware_model.h"
#include "sim/mouse_firmware.h"
#include "sim/pad_firmware.h"
#include "sim/sim_bus.h"

namespace {

constexpr uint32_t kQuit = 0x7FF0;  // the window's thread leaves its loop
constexpr size_t kBoundSlots = 8;   // command and listening slot of each of the four devices

int64_t ThreadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

int64_t WallNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Rig {
    explicit Rig(bool overSocket) {
        // The id reads are logged: into a folder of the benchmark's own.
        std::string folder = (std::filesystem::temp_directory_path() / "tolv-bench.XXXXXX").string();
        dataHome = mkdtemp(folder.data());
        std::filesystem::create_directories(dataHome / "Tolv");
        setenv("TOLV_DATA_HOME", dataHome.c_str(), 1);
        tolv::sim::RegisterBuiltinModels(models);
        tolv::sim::RegisterCommandSetModels(models);
        tolv::sim::RegisterMouseModels(models);
        tolv::sim::RegisterPadModels(models);
        std::vector<tolv::sim::DeviceEntry> entries;
        std::string error;
        tolv::sim::LoadDeviceFile(std::filesystem::path(TOLV_SOURCE_DIR) / "sim/devices/default.json", entries, error);
        for (auto& e : entries) {
            const std::string& n = e.setup.name;
            e.plugged = n == "Finch" || n == "Gale_receiver" || n == "Mole" || n == "Ibis";
        }
        tolv::sim::AddDevices(bus, models, entries, error);
        backend = std::make_unique<BenchBackend>(bus, overSocket);

        // The main window's part, on a thread of its own.
        tolv::Event created;
        ui = std::thread([this, &created] {
            window = tolv::CreateWindowObject({L"CaptureBench", L"", false},
                                              [this](tolv::Hwnd, uint32_t msg, tolv::WParam, tolv::LParam) -> tolv::LResult {
                                                  if (msg == WM_DEVICE_ARRIVED) ++arrived;
                                                  if (msg == kQuit) tolv::PostQuitMessage(0);
                                                  return 0;
                                              });
            created.Set();
            tolv::RunMessageLoop();
            tolv::DestroyWindow(window);
        });
        created.Wait(tolv::kInfinite);

        context.mainWindow = window;
        context.slots = &slots;
        context.afterCycle = [this] {
            cpuNs = ThreadCpuNs();
            ++cycles;
            cycleDone.Set();
        };
        worker.Start([this](tolv::Event& stop) {
            context.stopEvent = &stop;
            DeviceCaptureThread(context);
        });
    }
    ~Rig() {
        worker.Stop(5000);
        tolv::PostMessage(window, kQuit, 0, 0);
        ui.join();
        unsetenv("TOLV_DATA_HOME");
        std::error_code ec;
        std::filesystem::remove_all(dataHome, ec);
    }
    // Waits for the end of the next cycle.
    void NextCycle() {
        const uint64_t target = cycles + 1;
        while (cycles < target) cycleDone.Wait(5000);
    }

    std::filesystem::path dataHome;
    tolv::sim::ModelRegistry models;
    tolv::sim::Bus bus;
    std::unique_ptr<BenchBackend> backend;
    std::thread ui;
    tolv::Hwnd window = tolv::kNullHwnd;
    std::atomic<size_t> arrived{0};
    DeviceSlotTables slots;
    DeviceCaptureContext context;
    std::atomic<int64_t> cpuNs{0};
    std::atomic<uint64_t> cycles{0};
    tolv::Event cycleDone{tolv::EventReset::Auto};
    tolv::WorkerThread worker;
};

void IdleCapture(benchmark::State& state, bool overSocket) {
    Rig rig(overSocket);
    for (int i = 0; i < 100 && rig.arrived < kBoundSlots; ++i) rig.NextCycle();
    if (rig.arrived != kBoundSlots) {
        state.SkipWithError("the four devices did not bind");
        return;
    }
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        // One second of polling: ten cycles, from the end of one to the end of the tenth after.
        rig.NextCycle();
        const int64_t cpu0 = rig.cpuNs, wall0 = WallNs();
        for (int c = 0; c < 10; ++c) rig.NextCycle();
        const int64_t cpuDelta = rig.cpuNs - cpu0, wallDelta = WallNs() - wall0;
        cpu += double(cpuDelta);
        wall += double(wallDelta);
        state.SetIterationTime(double(wallDelta) / 1e9);
    }
    state.counters["cpu_share"] = wall > 0 ? cpu / wall : 0;
    state.counters["cpu_ms_per_s"] = wall > 0 ? cpu / wall * 1000 : 0;
}

void BM_IdleCaptureInProcess(benchmark::State& s) { IdleCapture(s, false); }
void BM_IdleCaptureDevsim(benchmark::State& s) { IdleCapture(s, true); }

BENCHMARK(BM_IdleCaptureInProcess)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleCaptureDevsim)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
