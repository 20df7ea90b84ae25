#include "catalogue/device_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/window_messages.h"
#include "catalogue/catalogue_tables.h"
#include "catalogue/device_slots.h"
#include "platform/base/clock.h"
#include "platform/base/debug_out.h"
#include "platform/base/worker_thread.h"
#include "platform/hid/hid.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/registered_messages.h"
#include "platform/winmsg/window.h"
#include "sim/command_firmware.h"
#include "sim/device_file.h"
#include "sim/keyboard_firmware.h"
#include "sim/mouse_firmware.h"
#include "sim/pad_firmware.h"
#include "sim/sim_bus.h"
#include "tests/support/fake_hidraw.h"
#include "tests/support/scoped_env.h"

namespace {

using namespace tolv;

size_t WiredCommandRow(int model) { return FIRST_MODEL_SLOT + SLOTS_PER_MODEL * size_t(model - FIRST_MODEL_INDEX); }

// The bus as a back end whose listing can be made to fail.
class FlakyBackend final : public hid::Backend {
public:
    explicit FlakyBackend(sim::Bus& bus) : bus_(bus) {}
    const char* Name() const override { return "flaky"; }
    bool Enumerate(std::vector<std::string>& paths, std::string& error) override {
        if (failing) {
            error = "listing refused";
            return false;
        }
        ++listings;
        return bus_.Enumerate(paths, error);
    }
    std::optional<uint64_t> ListingGeneration() override {
        if (!watched) return std::nullopt;
        return generation.load();
    }
    std::unique_ptr<hid::Connection> Open(const std::string& path, const hid::OpenFlags& flags,
                                          std::string& error) override {
        return bus_.Open(path, flags, error);
    }
    std::atomic<bool> failing{false};
    std::atomic<int> listings{0};
    // A back end that can tell when interfaces came or went, as hidraw's udev monitor does.
    std::atomic<bool> watched{false};
    std::atomic<uint64_t> generation{0};

private:
    sim::Bus& bus_;
};

struct Message {
    uint32_t id;
    WParam slot;
};

// The capture thread on the simulated bus, every device of the default device file on it
// unplugged, sending to a window of the test thread that plays the main window's part.
class CaptureThreads : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(data_.Path() / "Tolv");  // the program makes it at start
        sim::RegisterBuiltinModels(models_);
        sim::RegisterCommandSetModels(models_);
        sim::RegisterMouseModels(models_);
        sim::RegisterKeyboardModels(models_);
        sim::RegisterPadModels(models_);
        std::string error;
        ASSERT_TRUE(sim::LoadDeviceFile(std::filesystem::path(TOLV_SOURCE_DIR) / "sim/devices/default.json", entries_,
                                        error))
            << error;
        for (sim::DeviceEntry& e : entries_) e.plugged = false;
        ASSERT_TRUE(sim::AddDevices(bus_, models_, entries_, error)) << error;

        brand_ = RegisterWindowMessage(BRAND_MESSAGE_NAME);
        window_ = Window({L"CaptureTestWindow", L"", false}, [this](Hwnd, uint32_t msg, WParam w, LParam) -> LResult {
            if (msg == WM_DEVICE_ARRIVED || msg == WM_DEVICE_REMOVED || msg == brand_) messages_.push_back({msg, w});
            // The main window's removal handler gives the device-id row back.
            if (msg == WM_DEVICE_REMOVED) slots_.ReleaseDeviceId(w);
            return 0;
        });
        ASSERT_NE(window_.Handle(), kNullHwnd);
    }

    void TearDown() override { Stop(); }

    void Start(uint32_t pollMs = 5) {
        context_.mainWindow = window_.Handle();
        context_.slots = &slots_;
        context_.pollMs = pollMs;
        context_.afterCycle = [this] {
            ++cycles_;
            cycleDone_.Set();
            if (hold_) resume_.Wait(10000);
        };
        ASSERT_TRUE(worker_.Start([this](Event& stop) {
            context_.stopEvent = &stop;
            DeviceCaptureThread(context_);
        }));
    }

    // Stops the thread while answering what it still sends. True when it ended in time.
    bool Stop(uint32_t timeoutMs = 5000) {
        Resume();
        if (!worker_.Running()) return worker_.Stop(0);
        worker_.StopEvent().Set();
        const bool ended = WaitServicingMessages(worker_.FinishedEvent(), timeoutMs) == WaitResult::Signalled;
        worker_.Stop(ended ? 1000 : 0);
        return ended;
    }

    // The thread waits after each cycle until Resume, so that the test sees what one pass did.
    void Hold() { hold_ = true; }
    void Resume() {
        hold_ = false;
        resume_.Set();
    }

    // Lets n more cycles of the thread run, handling its messages meanwhile.
    void RunCycles(uint64_t n) {
        const uint64_t target = cycles_ + n;
        while (cycles_ < target) {
            ASSERT_EQ(WaitServicingMessages(cycleDone_, 10000), WaitResult::Signalled) << "the thread made no cycle";
        }
        PumpMessages();
    }
    // Runs cycles until done() holds; fails after maxCycles.
    void RunUntil(const std::function<bool()>& done, int maxCycles = 50) {
        for (int i = 0; i < maxCycles && !done(); ++i) RunCycles(1);
        ASSERT_TRUE(done()) << "not reached in " << maxCycles << " cycles";
    }

    std::vector<WParam> Sent(uint32_t id) const {
        std::vector<WParam> slots;
        for (const Message& m : messages_) {
            if (m.id == id) slots.push_back(m.slot);
        }
        return slots;
    }
    size_t Count(uint32_t id) const { return Sent(id).size(); }

    void Plug(const std::string& name) {
        std::string error;
        ASSERT_TRUE(bus_.Plug(name, error)) << error;
    }
    void Unplug(const std::string& name) {
        std::string error;
        ASSERT_TRUE(bus_.Unplug(name, error)) << error;
    }
    // Another device made like a device of the file, with its own serial and its own model.
    std::shared_ptr<sim::SimDevice> AddLike(const std::string& of, const std::string& name, const std::string& model) {
        for (const sim::DeviceEntry& e : entries_) {
            if (e.setup.name != of) continue;
            sim::DeviceSetup setup = e.setup;
            setup.name = name;
            setup.serial = name;
            for (sim::InterfaceSetup& i : setup.interfaces) {
                if (i.model != "silent" && !model.empty()) i.model = model;
            }
            std::string error;
            auto device = bus_.Add(setup, models_, true, error);
            EXPECT_TRUE(device) << error;
            return device;
        }
        ADD_FAILURE() << "no device " << of;
        return nullptr;
    }
    sim::CommandSetState& CommandState(const std::string& name) {
        auto* firmware = dynamic_cast<sim::CommandSetFirmware*>(bus_.Find(name)->Model(1));
        EXPECT_TRUE(firmware);
        return firmware->State();
    }
    std::wstring PathOf(const std::string& name, const std::string& collection) const {
        for (const std::string& p : bus_.Find(name)->Paths()) {
            if (p.find("&mi_01&col" + collection) != std::string::npos) return std::wstring(p.begin(), p.end());
        }
        return L"";
    }

    std::vector<std::string> LogLines() const {
        std::ifstream in(data_.Path() / "Tolv" / "Corvun.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    size_t LogCount(const std::string& text) const {
        const auto lines = LogLines();
        return size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.size() >= text.size() && l.compare(l.size() - text.size(), text.size(), text) == 0;
        }));
    }

    ScopedEnvFolder data_{"TOLV_DATA_HOME"};
    sim::ModelRegistry models_;
    std::vector<sim::DeviceEntry> entries_;
    sim::Bus bus_;
    hid::ScopedBackend backend_{bus_};
    DeviceSlotTables slots_;
    uint32_t brand_ = 0;
    Window window_;
    std::vector<Message> messages_;  // test thread only
    DeviceCaptureContext context_;
    std::atomic<uint64_t> cycles_{0};
    std::atomic<bool> hold_{false};
    Event resume_{EventReset::Auto};
    Event cycleDone_{EventReset::Auto};
    WorkerThread worker_;
};

TEST_F(CaptureThreads, MouseWithADeviceIdBindsItsModelsSlotsAndLogsTheId) {
    Plug("Ibis");  // product id 13, device id 4: model 10
    Start();
    // Its command interface reads the id and binds; the listening interface finds no id in
    // that pass and inherits it in the next.
    RunUntil([&] { return Count(WM_DEVICE_ARRIVED) == 2; });
    EXPECT_EQ(Sent(WM_DEVICE_ARRIVED), (std::vector<WParam>{35, 36}));
    EXPECT_EQ(slots_.Slot(35).Path, PathOf("Ibis", "04"));
    EXPECT_EQ(slots_.Slot(36).Path, PathOf("Ibis", "03"));
    EXPECT_EQ(slots_.Slot(35).Present, 1);
    EXPECT_EQ(slots_.DeviceIds()[6], (DeviceIdRow{0x1209, 13, 4, 1}));
    EXPECT_EQ(LogCount("ReadDeviceID 4 "), 1u);
    // The id went through one session: begin, read, end.
    EXPECT_EQ(CommandState("Ibis").Commands(),
              (std::vector<uint8_t>{HID_CMD_SESSION_BEGIN, HID_CMD_READ_DEVICE_ID, HID_CMD_SESSION_END}));

    RunCycles(3);
    EXPECT_EQ(Count(WM_DEVICE_ARRIVED), 2u);  // a bound interface listed again is not new
    EXPECT_EQ(Count(brand_), 1u);
    EXPECT_EQ(Count(WM_DEVICE_REMOVED), 0u);
}

TEST_F(CaptureThreads, DevicesAttachedAtStartAreReportedBeforeTheOneBrandMessage) {
    for (const char* name : {"Finch", "Gale_receiver", "Mole"}) Plug(name);
    Hold();
    Start();
    RunCycles(1);  // the brand message of the first pass is handled before the second begins
    // Mole's product id is not shared: both of its interfaces bind in the first pass.
    const std::vector<WParam> firstPass{WiredCommandRow(4) + 2, WiredCommandRow(7), WiredCommandRow(11),
                                        WiredCommandRow(11) + 1};
    std::vector<WParam> beforeBrand;
    for (const Message& m : messages_) {
        if (m.id == brand_) break;
        if (m.id == WM_DEVICE_ARRIVED) beforeBrand.push_back(m.slot);
    }
    std::sort(beforeBrand.begin(), beforeBrand.end());
    EXPECT_EQ(beforeBrand, firstPass);
    EXPECT_EQ(Count(brand_), 1u);
    Resume();
    RunUntil([&] { return Count(WM_DEVICE_ARRIVED) == 6; });
    RunCycles(3);
    EXPECT_EQ(Count(brand_), 1u);
    EXPECT_EQ(Count(WM_DEVICE_ARRIVED), 6u);
}

TEST_F(CaptureThreads, ProductThirteenReportingIdThreeIsModelNine) {
    AddLike("Finch1", "Finch1_id3", "mouse-a:3");
    Start();
    RunUntil([&] { return Count(WM_DEVICE_ARRIVED) == 2; });
    EXPECT_EQ(Sent(WM_DEVICE_ARRIVED), (std::vector<WParam>{WiredCommandRow(9), WiredCommandRow(9) + 1}));
    EXPECT_EQ(LogCount("ReadDeviceID 0 "), 1u);
}

TEST_F(CaptureThreads, UnplugSendsOneRemovalPerSlotAndAReplugBindsAgain) {
    Plug("Ibis");
    Start();
    RunUntil([&] { return Count(WM_DEVICE_ARRIVED) == 2; });

    // Other windows read the slots at any time.
    std::atomic<bool> reading{true};
    std::thread reader([&] {
        while (reading) {
            for (const HidDeviceId& s : slots_.Slots()) (void)s.Path.size();
        }
    });
    Unplug("Ibis");
    RunUntil([&] { return Count(WM_DEVICE_REMOVED) == 2; });
    RunCycles(3);
    reading = false;
    reader.join();
    // The unplug can fall between the probes of the two slots in one pass, so their order is
    // not fixed; one removal each is.
    std::vector<WParam> removed = Sent(WM_DEVICE_REMOVED);
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<WParam>{35, 36}));
    EXPECT_TRUE(slots_.Slot(35).IsFree());
    EXPECT_TRUE(slots_.Slot(36).IsFree());
    EXPECT_EQ(slots_.DeviceIds()[6], DeviceIdTable[6]);

    Plug("Ibis");
    RunUntil([&] { return Count(WM_DEVICE_ARRIVED) == 4; });
    EXPECT_EQ(Sent(WM_DEVICE_ARRIVED), (std::vector<WParam>{35, 36, 35, 36}));
    EXPECT_EQ(LogCount("ReadDeviceID 4 "), 2u);  // the id of each plug-in is logged
}

TEST_F(CaptureThreads, SecondDeviceOfAConnectedModelIsIgnored) {
    Plug("Ibis");
    Start();
    RunUntil([&] { return Count(WM_DEVICE_ARRIVED) == 2; });
    AddLike("Ibis", "Ibis_again", "");
    RunCycles(5);
    EXPECT_EQ(Count(WM_DEVICE_ARRIVED), 2u);
    // Its id is read again every pass, but logged once, not ten times a second.
    EXPECT_EQ(LogCount("ReadDeviceID 4 "), 2u);
    EXPECT_EQ(slots_.Slot(35).Path, PathOf("Ibis", "04"));
    EXPECT_EQ(slots_.Slot(36).Path, PathOf("Ibis", "03"));
    const auto slots = slots_.Slots();
    EXPECT_EQ(std::count_if(slots.begin(), slots.end(), [](const HidDeviceId& s) { return s.Present == 1; }), 2);
}

TEST_F(CaptureThreads, EveryDeviceOfTheDeviceFileBindsItsModelsSlots) {
    for (const sim::DeviceEntry& e : entries_) Plug(e.setup.name);
    Start();
    const size_t modelSlots = DEVICE_SLOT_COUNT - FIRST_MODEL_SLOT;
    RunUntil([&] { return Count(WM_DEVICE_ARRIVED) == modelSlots; });
    std::vector<WParam> arrived = Sent(WM_DEVICE_ARRIVED);
    std::sort(arrived.begin(), arrived.end());
    EXPECT_EQ(std::adjacent_find(arrived.begin(), arrived.end()), arrived.end());
    // Each command interface reads its own id, so it lands on its own model's slot. (Listening
    // interfaces of one product id pair up with the claimed ids in listing order.)
    for (int m = FIRST_MODEL_INDEX; m < int(DEVICE_MODEL_COUNT); ++m) {
        std::string name;
        for (wchar_t c : DeviceOptionTable[m].DeviceName) name += c == L' ' ? '_' : char(c);
        SCOPED_TRACE(name);
        const size_t base = WiredCommandRow(m);
        const std::wstring wired = slots_.Slot(base).Path;
        const std::wstring receiver = slots_.Slot(base + 2).Path;
        const std::string serial = bus_.Find(name)->Setup().serial;
        const std::string receiverSerial = bus_.Find(name + "_receiver")->Setup().serial;
        EXPECT_NE(wired.find(L"#" + std::wstring(serial.begin(), serial.end())), std::wstring::npos);
        EXPECT_NE(receiver.find(L"#" + std::wstring(receiverSerial.begin(), receiverSerial.end())), std::wstring::npos);
    }
    EXPECT_FALSE(slots_.AllDeviceSlotsTaken());  // the placeholders stay free
}

TEST_F(CaptureThreads, FailingIdReadIsLoggedAtABoundedRateAndRetried) {
    ManualClock clock;
    ScopedClock useClock(clock);
    AddLike("Ibis", "Ibis_failing", "");
    CommandState("Ibis_failing").SetFault(HID_CMD_READ_DEVICE_ID, {.status = HID_STATUS_ERROR_FF});
    Start();
    RunCycles(6);
    EXPECT_EQ(LogCount("ReadDeviceID error "), 1u);
    EXPECT_EQ(Count(WM_DEVICE_ARRIVED), 0u);
    clock.Advance(ID_LOG_INTERVAL_MS);
    RunCycles(3);
    EXPECT_EQ(LogCount("ReadDeviceID error "), 2u);

    CommandState("Ibis_failing").ClearFaults();
    RunUntil([&] { return Count(WM_DEVICE_ARRIVED) == 2; });
    EXPECT_EQ(Sent(WM_DEVICE_ARRIVED), (std::vector<WParam>{35, 36}));
}

TEST_F(CaptureThreads, FailedListingIsLoggedAndHotPlugGoesOn) {
    FlakyBackend flaky(bus_);
    hid::ScopedBackend useFlaky(flaky);
    flaky.failing = true;
    Plug("Mole");
    Start();
    RunCycles(5);
    EXPECT_EQ(Count(WM_DEVICE_ARRIVED), 0u);
    EXPECT_EQ(Count(brand_), 0u);  // no pass has been made
    EXPECT_EQ(LogCount("EnumerateHidPaths error "), 1u);

    flaky.failing = false;
    RunUntil([&] { return Count(WM_DEVICE_ARRIVED) == 2; });
    RunCycles(1);
    EXPECT_EQ(Count(brand_), 1u);
    ASSERT_TRUE(Stop());
}

TEST_F(CaptureThreads, WhileNothingComesOrGoesASettledListingIsNotMadeAgain) {
    FlakyBackend watched(bus_);
    hid::ScopedBackend useWatched(watched);
    watched.watched = true;
    Plug("Mole");
    Start();
    RunUntil([&] { return Count(WM_DEVICE_ARRIVED) == 2; });
    RunCycles(1);
    const int settled = watched.listings;
    RunCycles(5);
    EXPECT_EQ(watched.listings, settled) << "every path is bound or has no free slot";

    // Ibis's listening interface waits for the id its command interface claims: the pass after
    // the change lists again although the generation stayed.
    Plug("Ibis");
    ++watched.generation;
    RunUntil([&] { return Count(WM_DEVICE_ARRIVED) == 4; });
    EXPECT_EQ(Sent(WM_DEVICE_ARRIVED).back(), 36u);

    // A removal found by the probe frees a slot that an earlier listing could not fill.
    Unplug("Mole");
    const int beforeRemoval = watched.listings;
    RunUntil([&] { return Count(WM_DEVICE_REMOVED) == 2; });
    RunCycles(2);
    EXPECT_GT(watched.listings, beforeRemoval);
    const int afterRemoval = watched.listings;
    RunCycles(3);
    EXPECT_EQ(watched.listings, afterRemoval);
    ASSERT_TRUE(Stop());
}

TEST_F(CaptureThreads, ARealKeyboardOnHidrawBindsItsSlotsAndItsRemovalFreesThem) {
    // A copy of the recorded desk, so that the keyboard's node can be taken away.
    ScopedEnvFolder sysfs{"TOLV_HIDRAW_SYSFS"};
    std::filesystem::copy(testsupport::DeskSysfs(), sysfs.Path(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    auto kernel = std::make_unique<testsupport::FakeKernel>(sysfs.Path().string());
    testsupport::FakeKernel& k = *kernel;
    std::unique_ptr<hid::Backend> hidraw = hid::MakeHidrawBackend(std::move(kernel));
    hid::ScopedBackend useHidraw(*hidraw);
    Start();
    // Mole: interface 1, its command collection the fourth, its listening collection the third.
    RunUntil([&] { return Count(WM_DEVICE_ARRIVED) == 2; });
    const size_t mole = WiredCommandRow(11);
    EXPECT_EQ(Sent(WM_DEVICE_ARRIVED), (std::vector<WParam>{mole + 1, mole})) << "in listing order";
    EXPECT_EQ(slots_.Slot(mole).Path, L"hidraw:vid_1209&pid_0007&mi_01&col04#AB_12_col7_x#hidraw1");
    EXPECT_EQ(slots_.Slot(mole + 1).Path, L"hidraw:vid_1209&pid_0007&mi_01&col03#AB_12_col7_x#hidraw1");

    k.Unplug("hidraw1");
    std::filesystem::remove(sysfs.Path() / "class/hidraw/hidraw1");
    RunUntil([&] { return Count(WM_DEVICE_REMOVED) == 2; });
    EXPECT_EQ(Sent(WM_DEVICE_REMOVED), (std::vector<WParam>{mole, mole + 1}));
    ASSERT_TRUE(Stop());
}

TEST_F(CaptureThreads, StopsWithinItsWait) {
    Plug("Finch");
    Start(CAPTURE_POLL_MS);
    RunUntil([&] { return Count(WM_DEVICE_ARRIVED) == 2; });
    DebugCapture debug;
    // Within the shutdown's bound; the thread waits out its cycle on the stop event.
    EXPECT_TRUE(Stop(1000));
    EXPECT_TRUE(debug.Contains(L"抓取设备线程设定退出"));
}

}  // namespace
