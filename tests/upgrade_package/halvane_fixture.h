#pragma once
// Halvane's dialog against the simulated two-chip device (sim/devices/halvane.json) on an
// in-process bus, from a program folder of the test's own that holds a copy of the package's
// resources (which a test may change), with message boxes answered and status broadcasts
// caught by a top-level window of the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/hid/hid.h"
#include "platform/ui/dialog.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/window.h"
#include "sim/command_firmware.h"
#include "sim/device_file.h"
#include "sim/keyboard_firmware.h"
#include "sim/mouse_firmware.h"
#include "sim/sim_bus.h"
#include "sim/two_chip_firmware.h"
#include "tests/support/scoped_env.h"
#include "upgrade_package/halvane_dlg.h"
#include "upgrade_package/package_resources.h"

namespace halvane::test {

// The models of the device file, the two-chip ones changing the device on this bus.
inline tolv::sim::ModelRegistry Models(tolv::sim::Bus& bus) {
    tolv::sim::ModelRegistry r;
    tolv::sim::RegisterBuiltinModels(r);
    tolv::sim::RegisterCommandSetModels(r);
    tolv::sim::RegisterMouseModels(r);
    tolv::sim::RegisterKeyboardModels(r);
    tolv::sim::RegisterTwoChipModels(r, &bus);
    return r;
}

// Answers every message box with OK and keeps what it showed.
class MessageBoxes {
public:
    MessageBoxes()
        : previous_(tolv::ui::SetMessageBoxResponder([this](const tolv::ui::MessageBoxRequest& request) {
              std::lock_guard lock(mutex_);
              shown_.push_back(request);
              return tolv::ui::IDOK;
          })) {}
    ~MessageBoxes() { tolv::ui::SetMessageBoxResponder(std::move(previous_)); }
    std::vector<tolv::ui::MessageBoxRequest> Shown() {
        std::lock_guard lock(mutex_);
        return shown_;
    }

private:
    std::mutex mutex_;
    std::vector<tolv::ui::MessageBoxRequest> shown_;
    tolv::ui::MessageBoxResponder previous_;
};

// Every status broadcast that reached the test's top-level window, in order.
class StatusListener {
public:
    StatusListener()
        : window_({L"StatusListener", L"listener", true}, [this](tolv::Hwnd, uint32_t m, tolv::WParam w, tolv::LParam l) {
              if (m == UpdaterStatusMessage()) {
                  std::lock_guard lock(mutex_);
                  received_.emplace_back(static_cast<uint32_t>(w), l);
              }
              return tolv::LResult{0};
          }) {}
    std::vector<std::pair<uint32_t, tolv::LParam>> Received() {
        tolv::PumpMessages();
        std::lock_guard lock(mutex_);
        return received_;
    }
    size_t Count(uint32_t status) {
        size_t n = 0;
        for (const auto& r : Received()) n += r.first == status;
        return n;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<uint32_t, tolv::LParam>> received_;
    tolv::Window window_;
};

class HalvaneFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(ResourceFolder().parent_path());
        std::filesystem::copy(std::filesystem::path(TOLV_SOURCE_DIR) / "upgrade_package/resources", ResourceFolder(),
                              std::filesystem::copy_options::recursive);
        // The package runs in automatic mode; a test starts the stages itself unless it says so.
        SetAutomatic(false);
        std::vector<tolv::sim::DeviceEntry> entries;
        std::string error;
        ASSERT_TRUE(tolv::sim::LoadDeviceFile(std::filesystem::path(TOLV_SOURCE_DIR) / "sim/devices/halvane.json",
                                              entries, error))
            << error;
        ASSERT_TRUE(tolv::sim::AddDevices(bus_, models_, std::move(entries), error)) << error;
        device_ = bus_.Find("Finch1");
        boot_ = bus_.Find("Finch1_boot");
        ASSERT_TRUE(device_ && boot_);
    }
    void TearDown() override { dialog_.reset(); }

    std::filesystem::path Resource(int id) const { return ResourceFolder() / "DOWNLOAD" / std::to_string(id); }
    void WriteResource(int id, const std::string& bytes) const {
        std::ofstream(Resource(id), std::ios::binary | std::ios::trunc) << bytes;
    }
    void RemoveResource(int id) const { std::filesystem::remove(Resource(id)); }
    std::string ReadResource(int id) const {
        std::ifstream in(Resource(id), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Replaces the first occurrence of a text in the configuration resource.
    void EditConfig(const std::string& from, const std::string& to) const {
        std::string config = ReadResource(kResConfig);
        const size_t at = config.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        config.replace(at, from.size(), to);
        WriteResource(kResConfig, config);
    }
    void SetAutomatic(bool automatic) const {
        if (ReadResource(kResConfig).find(automatic ? "\"automatic_upgrade\": true" : "\"automatic_upgrade\": false") !=
            std::string::npos) {
            return;
        }
        EditConfig(automatic ? "\"automatic_upgrade\": false" : "\"automatic_upgrade\": true",
                   automatic ? "\"automatic_upgrade\": true" : "\"automatic_upgrade\": false");
    }

    // Creates the dialog (without its watcher threads); the pacing is recorded, not slept.
    CHalvaneDlg& Open() {
        dialog_ = std::make_unique<CHalvaneDlg>();
        dialog_->SetStartWatchers(false);
        dialog_->SetPacing([this](uint32_t ms) {
            std::lock_guard lock(pacingMutex_);
            pauses_.push_back(ms);
        });
        EXPECT_TRUE(dialog_->Create());
        return *dialog_;
    }
    // Unplugs and plugs the device: the firmware starts again from what it runs.
    void PowerCycle() {
        std::string error;
        ASSERT_TRUE(bus_.Unplug(device_->Name(), error)) << error;
        ASSERT_TRUE(bus_.Plug(device_->Name(), error)) << error;
    }
    std::vector<uint32_t> Pauses() {
        std::lock_guard lock(pacingMutex_);
        return pauses_;
    }

    tolv::sim::TwoChipBootloaderFirmware& Boot() {
        return *static_cast<tolv::sim::TwoChipBootloaderFirmware*>(boot_->Model(0));
    }
    // The device in its bootloader, found by the bootloader watcher's pass.
    void EnterBootloader(CHalvaneDlg& dlg) {
        Settle();
        std::string error;
        ASSERT_TRUE(bus_.Unplug("Finch1", error)) << error;
        ASSERT_TRUE(bus_.Plug("Finch1_boot", error)) << error;
        ASSERT_TRUE(dlg.ScanOnce(kBootDevice));
        ASSERT_EQ(dlg.Record(kBootDevice).present.load(), 1);
    }
    // Lets the device finish what an earlier run made it do (start new firmware, leave its
    // bootloader): a few listings run every change it deferred.
    void Settle() {
        std::vector<std::string> paths;
        std::string error;
        for (int i = 0; i < 6; ++i) bus_.Enumerate(paths, error);
    }
    // Watcher passes until the device of that kind is there (or not).
    void ScanUntil(CHalvaneDlg& dlg, tolv::WParam kind, bool present) {
        for (int pass = 0; pass < 6 && (dlg.Record(kind).present.load() != 0) != present; ++pass) {
            ASSERT_TRUE(dlg.ScanOnce(kind));
        }
        ASSERT_EQ(dlg.Record(kind).present.load() != 0, present);
    }
    // The output reports the host wrote to the bootloader.
    std::vector<std::vector<uint8_t>> BootWrites() const {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& r : boot_->Records()) {
            if (r.kind == tolv::sim::RecordKind::Output) out.push_back(r.bytes);
        }
        return out;
    }
    tolv::sim::TwoChipRadioFirmware& Radio() {
        return *static_cast<tolv::sim::TwoChipRadioFirmware*>(device_->Model(kFunctionalInterface));
    }
    // The feature reports the host set on the radio interface.
    std::vector<std::vector<uint8_t>> SetReports() const {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& r : device_->Records()) {
            if (r.kind == tolv::sim::RecordKind::SetFeature && r.interfaceNumber == kFunctionalInterface) out.push_back(r.bytes);
        }
        return out;
    }

    ScopedEnvFolder program_{"TOLV_PROGRAM_DIR"};
    tolv::sim::Bus bus_;
    tolv::sim::ModelRegistry models_ = Models(bus_);
    tolv::hid::ScopedBackend backend_{bus_};
    std::shared_ptr<tolv::sim::SimDevice> device_;
    std::shared_ptr<tolv::sim::SimDevice> boot_;
    MessageBoxes boxes_;
    StatusListener listener_;
    std::unique_ptr<CHalvaneDlg> dialog_;
    std::mutex pacingMutex_;
    std::vector<uint32_t> pauses_;
};

}  // namespace halvane::test
