// Corvun's main window, headless, from the program folder beside this benchmark (skin, default
// data, fonts): the time from the start of start-up (fonts, skin, window) to its first painted
// frame, the time from closing the window to the main window object gone (every device page
// leaving the tree), and the CPU the message loop takes while the window sits idle with no
// device.
//   bench_corvun_startup
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/main_window.h"
#include "app/private_font.h"
#include "app/startup.h"
#include "platform/ui/display.h"
#include "platform/winmsg/message_loop.h"

namespace {

// Private user, config and runtime folders, and no display.
struct Folders {
    Folders() {
        for (const char* var : {"TOLV_DATA_HOME", "TOLV_CONFIG_HOME", "TOLV_RUNTIME_DIR"}) {
            std::string templ = (std::filesystem::temp_directory_path() / "tolv-bench.XXXXXX").string();
            dirs.push_back(::mkdtemp(templ.data()));
            ::setenv(var, dirs.back().c_str(), 1);
        }
        ::setenv("TOLV_DISPLAY", "headless", 1);
        ::setenv("TOLV_HID", "sim", 1);  // no simulator runs: no device
    }
    ~Folders() {
        std::error_code ec;
        for (const auto& d : dirs) std::filesystem::remove_all(d, ec);
    }
    std::vector<std::string> dirs;
};

double CpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::unique_ptr<CMainWnd> OpenMainWindow() {
    SetupSkinResources();
    RegisterBrandMessage();
    RegisterGuidMessages();
    auto main = std::make_unique<CMainWnd>();
    main->Create(tolv::kNullHwnd, MAIN_WINDOW_TITLE, MAIN_WINDOW_STYLE, 0, 0, 0, MAIN_WINDOW_WIDTH, MAIN_WINDOW_HEIGHT);
    return main;
}

void BM_StartupToFirstFrame(benchmark::State& state) {
    Folders folders;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ProgramFonts fonts;
        fonts.Load();
        std::unique_ptr<CMainWnd> main = OpenMainWindow();
        std::chrono::steady_clock::time_point first{};
        tolv::ui::SetFramePaintedHook([&](tolv::Hwnd hwnd, const tolv::ui::RECT&) {
            if (first == std::chrono::steady_clock::time_point{}) {
                first = std::chrono::steady_clock::now();
                tolv::PostMessage(hwnd, tolv::WM_CLOSE, 0, 0);
            }
        });
        tolv::ui::CPaintManagerUI::MessageLoop();
        tolv::ui::SetFramePaintedHook({});
        state.SetIterationTime(std::chrono::duration<double>(first - start).count());
        main.reset();
    }
}
BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// From the close of the painted window (workers stopped, loop ended) to the main window object
// deleted: every catalogued device page leaves the control tree.
void BM_Shutdown(benchmark::State& state) {
    Folders folders;
    for (auto _ : state) {
        ProgramFonts fonts;
        fonts.Load();
        std::unique_ptr<CMainWnd> main = OpenMainWindow();
        std::chrono::steady_clock::time_point closed{};
        tolv::ui::SetFramePaintedHook([&](tolv::Hwnd hwnd, const tolv::ui::RECT&) {
            if (closed == std::chrono::steady_clock::time_point{}) {
                closed = std::chrono::steady_clock::now();
                tolv::PostMessage(hwnd, tolv::WM_CLOSE, 0, 0);
            }
        });
        tolv::ui::CPaintManagerUI::MessageLoop();
        tolv::ui::SetFramePaintedHook({});
        main.reset();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - closed).count());
    }
}
BENCHMARK(BM_Shutdown)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The window open and painted, the capture and light-sync threads running, nothing plugged in.
void BM_IdleLoopCpu(benchmark::State& state) {
    Folders folders;
    constexpr auto kIdle = std::chrono::seconds(3);
    for (auto _ : state) {
        std::unique_ptr<CMainWnd> main = OpenMainWindow();
        const tolv::Hwnd hwnd = main->GetHWND();
        double cpuStart = 0;
        std::chrono::steady_clock::time_point wallStart;
        std::thread closer;
        tolv::ui::SetFramePaintedHook([&](tolv::Hwnd, const tolv::ui::RECT&) {
            if (closer.joinable()) return;
            cpuStart = CpuSeconds();
            wallStart = std::chrono::steady_clock::now();
            closer = std::thread([hwnd, kIdle] {
                std::this_thread::sleep_for(kIdle);
                tolv::PostMessage(hwnd, tolv::WM_CLOSE, 0, 0);
            });
        });
        const auto wakeups = tolv::ui::GetDisplayCounters().wakeups;
        tolv::ui::CPaintManagerUI::MessageLoop();
        const double cpu = CpuSeconds() - cpuStart;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        closer.join();
        tolv::ui::SetFramePaintedHook({});
        state.SetIterationTime(wall);
        state.counters["cpu_share_of_one_core"] = cpu / wall;
        state.counters["loop_wakeups_per_s"] =
            static_cast<double>(tolv::ui::GetDisplayCounters().wakeups - wakeups) / wall;
        main.reset();
    }
}
BENCHMARK(BM_IdleLoopCpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
