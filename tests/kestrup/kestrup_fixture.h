#pragma once
// Kestrup under test: its program folder (resources, the default password setting), the
// runtime and registry folders in temp folders, the simulated CFU device on an in-process
// bus, message boxes answered and recorded, the flow's waits recorded instead of waited, and
// a top-level window of this process that hears the status broadcasts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/updater_messages.h"
#include "cfu_updater/cfu_library.h"
#include "cfu_updater/device_discovery.h"
#include "kestrup/admin_password.h"
#include "kestrup/kestrup_dlg.h"
#include "kestrup/kestrup_resource.h"
#include "platform/base/runtime_folder.h"
#include "platform/base/text.h"
#include "platform/base/win_error.h"
#include "platform/hid/hid.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/registered_messages.h"
#include "platform/winmsg/window.h"
#include "tests/cfu_updater/cfu_library_fixture.h"
#include "tests/support/scoped_env.h"

namespace kestrup::test {

inline constexpr uint16_t kKestrupProduct = 0x5055;
inline constexpr const char* kTestPassword = "open sesame";

// A file that can't be opened gives an empty vector, the same as an empty file. A test that must
// tell the two apart has to ask the file system.
inline std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An existing file is replaced whole. The stream is a temporary that closes at the end of the
// statement, so a reader that comes next finds the bytes in the file.
inline void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The status broadcasts this process hears.
class StatusListener {
public:
    StatusListener()
        : message_(tolv::RegisterWindowMessage(UPDATER_STATUS_MSG_NAME)),
          window_({L"TestStatusListener", L"", true}, [this](tolv::Hwnd, uint32_t m, tolv::WParam w, tolv::LParam l) {
              // The pair keeps the status code from wParam and its value from lParam, such as a
              // percentage with UPDATER_STATUS_PROGRESS.
              if (m == message_) heard_.push_back({static_cast<uint32_t>(w), static_cast<int64_t>(l)});
              return tolv::LResult{0};
          }) {}
    // What came so far (the posted broadcasts are handled first).
    const std::vector<std::pair<uint32_t, int64_t>>& Heard() {
        // The reference returned is to the live list, so a later call can add to what an earlier
        // caller still holds.
        tolv::PumpMessages();
        return heard_;
    }

private:
    uint32_t message_;
    std::vector<std::pair<uint32_t, int64_t>> heard_;
    // Declared last, so it is built after the number and the list its procedure uses, and
    // destroyed before them.
    tolv::Window window_;
};

class KestrupFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramFolder();
        // Answering IDOK at once keeps a box from blocking the test. The earlier responder is kept
        // so that TearDown can put it back.
        previousBox_ = tolv::ui::SetMessageBoxResponder([this](const tolv::ui::MessageBoxRequest& r) {
            std::lock_guard lock(mutex_);
            boxes_.push_back(r.text);
            return tolv::ui::IDOK;
        });
        // Both calls act on state outside the fixture, so they run before the test as well as
        // after it.
        StopAddCfuImage();
        DeinitUpdater();
    }
    // The shipped resources and a default password setting of kTestPassword.
    void ResetProgramFolder() {
        const std::filesystem::path source = std::filesystem::path(TOLV_SOURCE_DIR) / "kestrup" / "resources";
        for (const FirmwareResource* r : {&OFFER_RESOURCE, &PAYLOAD_RESOURCE, &DEVICE_INFO_RESOURCE}) {
            WriteResource(*r, ReadFile(source / r->type / std::to_string(r->id)));
        }
        // The lowest iteration count that is accepted keeps the key derivation short, as this runs
        // before every test of the fixture.
        auto setting = MakeAdminPasswordSetting(kTestPassword, ADMIN_MIN_ITERATIONS);
        ASSERT_TRUE(setting);
        WriteFile(program_.Path() / ADMIN_PASSWORD_DEFAULT_FILE, Bytes(FormatAdminPasswordSetting(*setting) + "\n"));
    }
    void TearDown() override {
        tolv::ui::SetMessageBoxResponder(std::move(previousBox_));
        // These hooks can hold references to locals of the test that has just ended, so they are
        // cleared here.
        tolv::ui::SetOpenFilePresenter({});
        tolv::ui::SetDialogShownHook({});
        StopAddCfuImage();
        DeinitUpdater();
    }

    void WriteResource(const FirmwareResource& r, const std::vector<uint8_t>& bytes) {
        WriteFile(program_.Path() / "resources" / KESTRUP_RESOURCE_MODULE / r.type / std::to_string(r.id), bytes);
    }
    void RemoveResource(const FirmwareResource& r) {
        std::filesystem::remove(program_.Path() / "resources" / KESTRUP_RESOURCE_MODULE / r.type / std::to_string(r.id));
    }
    // Call this before the dialog extracts its resources: the dialog reads the extracted copy, not
    // this file.
    void DeviceInfoResource(std::string_view text) { WriteResource(DEVICE_INFO_RESOURCE, Bytes(text)); }

    // The CFU device Kestrup's description names.
    std::shared_ptr<tolv::sim::SimDevice> AddDevice(const std::string& name = "cfu") {
        auto device = tolv::cfutest::AddCfu(bus_, name, kKestrupProduct);
        EXPECT_TRUE(device);
        return device;
    }

    KestrupEnvironment Env() {
        KestrupEnvironment env;
        env.runFolder = run_.Path();
        // The wait returns at once and leaves only its length, in the order the waits were asked
        // for.
        env.sleep = [this](uint32_t ms) {
            std::lock_guard lock(mutex_);
            slept_.push_back(ms);
        };
        env.print = [this](std::string_view text) {
            std::lock_guard lock(mutex_);
            printed_ += text;
        };
        return env;
    }
    // A dialog with what its set-up does before it shows: resources out, description read.
    std::unique_ptr<CKestrupDlg> PreparedDialog() {
        // The order matters: extraction puts DeviceInfo.txt into the run folder, and
        // LoadDeviceInfo reads it from there. A failed extraction is not checked, so tests of
        // missing resources still get their dialog.
        auto dialog = std::make_unique<CKestrupDlg>(Env());
        dialog->ExtractFirmwareResources();
        dialog->LoadDeviceInfo();
        return dialog;
    }
    std::vector<std::wstring> Boxes() {
        std::lock_guard lock(mutex_);
        return boxes_;
    }
    std::string Printed() {
        std::lock_guard lock(mutex_);
        return printed_;
    }
    std::vector<uint32_t> Slept() {
        std::lock_guard lock(mutex_);
        return slept_;
    }

    ScopedEnvFolder runtime_{"TOLV_RUNTIME_DIR"};
    ScopedEnvFolder config_{"TOLV_CONFIG_HOME"};
    ScopedEnvFolder program_{"TOLV_PROGRAM_DIR"};
    tolv::PrivateRunFolder run_{"kestrup-test"};
    tolv::sim::Bus bus_;
    // Declared after bus_, so the backend is released before the bus it refers to is destroyed.
    tolv::hid::ScopedBackend use_{bus_};
    std::mutex mutex_;
    std::vector<std::wstring> boxes_;
    std::string printed_;
    std::vector<uint32_t> slept_;
    tolv::ui::MessageBoxResponder previousBox_;
};

}  // namespace kestrup::test
