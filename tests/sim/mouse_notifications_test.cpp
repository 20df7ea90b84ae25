// The simulated mouse's buttons, link and battery, carried out by tolv-devsim's commands on the
// devices of the program's device file: what the mouse's state becomes and the codes it sends
// on its notification collection.
#include "sim/mouse_notifications.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/command_frame.h"
#include "sim/devsim_control.h"
#include "sim/keyboard_firmware.h"
#include "sim/pad_firmware.h"
#include "sim/device_file.h"
#include "sim/sim_bus.h"

namespace tolv::sim {
namespace {

// Runs the commands directly on a bus in this process, with no socket or second program. Each test
// gets a fresh bus from the device file, so stages and profiles start from the file's values.
class MouseNotifications : public testing::Test {
protected:
    void SetUp() override {
        std::vector<DeviceEntry> entries;
        std::string error;
        // The registry has to be filled before AddDevices, which builds the firmware of each entry
        // from it.
        ModelRegistry models;
        RegisterBuiltinModels(models);
        RegisterCommandSetModels(models);
        RegisterMouseModels(models);
        RegisterKeyboardModels(models);
        RegisterPadModels(models);
        ASSERT_TRUE(LoadDeviceFile(std::filesystem::path(TOLV_SOURCE_DIR) / "sim/devices/default.json", entries, error))
            << error;
        ASSERT_TRUE(AddDevices(bus_, models, std::move(entries), error)) << error;
    }
    std::string Run(const std::string& command, bool ok = true) {
        std::string answer;
        // The outcome is checked here for both cases, so callers that expect a refusal pass false
        // and look only at the returned text.
        EXPECT_EQ(RunDevsimCommand(bus_, command, answer), ok) << command << ": " << answer;
        return answer;
    }
    // The notification reports the device sent since the last call.
    std::vector<std::vector<uint8_t>> Sent(const std::string& device) {
        std::vector<std::vector<uint8_t>> reports;
        for (const ReportRecord& r : bus_.Find(device)->Records()) {
            if (r.direction == Direction::FromDevice && !r.bytes.empty() && r.bytes[0] == SIM_NOTIFY_REPORT_ID) {
                reports.push_back(r.bytes);
            }
        }
        // This drops every record of the device, not just the notifications, so the next call sees
        // only what came later.
        bus_.Find(device)->ClearRecords();
        return reports;
    }
    // For a receiver this is the state of the mouse linked to it, otherwise the device's own.
    // Interface 1 must run one of these two models.
    CommandSetState& Mouse(const std::string& device) {
        FirmwareModel* model = bus_.Find(device)->Model(1);
        if (auto* receiver = dynamic_cast<ReceiverFirmware*>(model)) return receiver->Linked();
        return dynamic_cast<CommandSetFirmware*>(model)->State();
    }
    uint8_t Byte(const std::string& device, uint8_t command, size_t at) { return Mouse(device).Memory(command).at(at); }

    Bus bus_;
};

using Reports = std::vector<std::vector<uint8_t>>;

TEST_F(MouseNotifications, TheDpiButtonWalksTheEnabledStagesOfTheActiveProfile) {
    // Finch (layout A) starts on stage 1 of profile 0; stages 0-5 are on.
    const uint8_t expected[] = {2, 3, 4, 5, 0, 1};
    for (const uint8_t stage : expected) {
        Run("press Finch dpi");
        EXPECT_EQ(Byte("Finch", HID_CMD_READ_BLOCK, 12), stage);
        EXPECT_EQ(Sent("Finch"), (Reports{{3, uint8_t(stage << 4), 0x11}}));
    }
    // Behind a receiver, a layout-B mouse.
    Run("press Gale_receiver dpi");
    EXPECT_EQ(Byte("Gale_receiver", HID_CMD_READ_BLOCK, 12), 2);
    EXPECT_EQ(Sent("Gale_receiver"), (Reports{{3, 0x20, 0x11}}));
}

TEST_F(MouseNotifications, TheProfileButtonMovesTheProfileAndAsksForARead) {
    for (uint8_t p = 1; p <= SIM_MOUSE_PROFILES; ++p) {
        Run("press Finch profile");
        // The remainder brings the last press back to profile 0. Each press sends two reports,
        // first the new profile and then the request to read again.
        const uint8_t now = p % SIM_MOUSE_PROFILES;
        EXPECT_EQ(Byte("Finch", HID_CMD_READ_BLOCK, 0), now);
        EXPECT_EQ(Sent("Finch"), (Reports{{3, now, 0x10}, {3, 0x01, 0x04}}));
    }
    // The DPI button then works on the new profile's block.
    Run("press Finch profile");
    Run("press Finch dpi");
    // Profile blocks are 128 bytes apart, so the stage of profile 1 is at 140. Profile 0 keeps
    // stage 1, which shows that the press touched only the active profile.
    EXPECT_EQ(Byte("Finch", HID_CMD_READ_BLOCK, 128 + 12), 2);
    EXPECT_EQ(Byte("Finch", HID_CMD_READ_BLOCK, 12), 1);
}

TEST_F(MouseNotifications, LinkBatteryStarlightAndRawCodes) {
    Run("link Gale_receiver off");
    EXPECT_TRUE(Sent("Gale_receiver").empty());
    Run("link Gale_receiver off");
    Run("link Gale_receiver on");
    // Each state is set twice to show that a repeat changes nothing: four commands give a single
    // report.
    Run("link Gale_receiver on");
    EXPECT_EQ(Sent("Gale_receiver"), (Reports{{3, 0x02, 0x04}})) << "only coming back is announced";
    Run("press Finch starlight");
    Run("notify Finch 0x11f0");
    Run("notify Finch 4100");
    // Codes travel low byte first, so 0x11f0 arrives as F0 11. Numbers without 0x are decimal:
    // 4100 is 0x1004 and arrives as 04 10.
    EXPECT_EQ(Sent("Finch"), (Reports{{3, 0x03, 0x04}, {3, 0xF0, 0x11}, {3, 0x04, 0x10}}));
    Run("battery Gale_receiver 42");
    EXPECT_EQ(Byte("Gale_receiver", HID_CMD_READ_STATUS, 4), 42);

    struct Refused {
        const char* command;
        const char* reason;
    };
    // The numeric cases sit just past their limits, 0x10000 after 0xffff and 101 after 100. 12ab
    // is refused because hex digits need the 0x prefix.
    const Refused refused[] = {
        {"press Nobody dpi", "no device"},
        {"press Finch wheel", "profile, dpi or starlight"},
        {"press Mole dpi", "no simulated mouse"},
        {"notify Finch 0x10000", "0 to 0xffff"},
        {"notify Finch 12ab", "0 to 0xffff"},
        {"link Finch on", "no receiver"},
        {"link Gale_receiver maybe", "on or off"},
        {"battery Finch 101", "0 to 100"},
    };
    for (const Refused& r : refused) {
        EXPECT_NE(Run(r.command, false).find(r.reason), std::string::npos) << r.command;
    }
}

}  // namespace
}  // namespace tolv::sim
