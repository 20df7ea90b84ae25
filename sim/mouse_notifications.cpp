/*
 * Plays what happens at a simulated mouse, such as a button press, a link change or a new battery
 * level, and tells the host about it where a code exists for that. A press works on the
 * command-set state and returns codes; the device overload finds that state, directly or behind a
 * receiver, and sends them. State is changed before anything is sent, so a failed send does not
 * undo it. SendNotification also serves the simulated keyboard.
 */
#include "sim/mouse_notifications.h"

#include <array>

#include "core/command_frame.h"

namespace tolv::sim {
namespace {

constexpr uint32_t kBlockSize = 128;
constexpr size_t kActiveStage = 12, kStageBase = 14, kStageSize = 9;
// The power status: the battery level byte.
constexpr uint32_t kBatteryLevelByte = 4;

uint8_t ActiveProfile(const CommandSetState& mouse) {
    const auto blocks = mouse.Memory(HID_CMD_READ_BLOCK);
    return blocks.empty() ? 0 : blocks[0];
}

// The pointers belong to the model on the device and are valid only as long as it is; a null state
// means no mouse.
struct MouseOf {
    CommandSetState* state = nullptr;
    const SimMouseOptions* options = nullptr;
    uint8_t interfaceNumber = 0;
};

// The simulated mouse answering on one of the device's interfaces.
MouseOf FindMouse(SimDevice& device) {
    for (const InterfaceSetup& i : device.Setup().interfaces) {
        FirmwareModel* model = device.Model(i.number);
        if (auto* mouse = dynamic_cast<SimMouseFirmware*>(model)) return {&mouse->State(), &mouse->Options(), i.number};
        if (auto* receiver = dynamic_cast<SimMouseReceiver*>(model)) {
            return {&receiver->Linked(), &receiver->Options(), i.number};
        }
    }
    return {};
}

bool SendCodes(SimDevice& device, uint8_t interfaceNumber, const std::vector<uint16_t>& codes, std::string& error) {
    for (const uint16_t code : codes) {
        // The code follows the report id low byte first: 0x401 goes out as 0x01, 0x04.
        const std::array<uint8_t, 3> report{SIM_NOTIFY_REPORT_ID, uint8_t(code), uint8_t(code >> 8)};
        // The remaining codes are dropped after a refusal, while those before it have already
        // reached the device.
        if (!device.SendInput(interfaceNumber, report, &error)) return false;
    }
    return true;
}

}  // namespace

std::vector<uint16_t> PressMouseButton(CommandSetState& mouse, const SimMouseOptions& options, MouseButton button) {
    switch (button) {
        case MouseButton::Profile: {
            const uint8_t next = uint8_t((ActiveProfile(mouse) + 1) % SIM_MOUSE_PROFILES);
            const std::array<uint8_t, 1> index{next};
            mouse.SetMemory(HID_CMD_WRITE_BLOCK, 0, index);
            // The new profile's settings are another block: the host is asked to read it.
            return {uint16_t(SIM_CODE_PROFILE | next), SIM_CODE_REFRESH};
        }
        case MouseButton::Dpi: {
            const uint8_t profile = ActiveProfile(mouse);
            const auto blocks = mouse.Memory(HID_CMD_READ_BLOCK);
            const size_t base = size_t(profile) * kBlockSize;
            // Asking for the whole block to be present covers every read below: the last stage
            // record of layout A starts at 14 + 7 x 9 = 77.
            if (base + kBlockSize > blocks.size()) return {};
            const size_t room = options.layoutB ? 7 : 8;
            const uint8_t current = blocks[base + kActiveStage];
            uint8_t next = current;
            // Looks for the next stage whose first byte is not 0, going round from the current
            // one. With stages 0-5 on in layout A, stage 5 skips 6 and 7 and lands on 0. The last
            // step comes back to the current stage, which also stays when no stage is on.
            for (size_t step = 1; step <= room; ++step) {
                const size_t k = (current + step) % room;
                if (blocks[base + kStageBase + k * kStageSize] != 0) {
                    next = uint8_t(k);
                    break;
                }
            }
            const std::array<uint8_t, 1> stage{next};
            mouse.SetMemory(HID_CMD_WRITE_BLOCK, uint32_t(base + kActiveStage), stage);
            // The stage sits in bits 4-7 and the profile in bits 0-3, so stage 2 of profile 1 adds
            // 0x21 to the base code.
            return {uint16_t(SIM_CODE_PROFILE_EX | (next & 0x0F) << 4 | (profile & 0x0F))};
        }
        case MouseButton::Starlight:
            return {SIM_CODE_STARLIGHT};
    }
    return {};
}

bool PressMouseButton(SimDevice& device, MouseButton button, std::string& error) {
    const MouseOf mouse = FindMouse(device);
    if (!mouse.state) {
        error = device.Name() + " has no simulated mouse";
        return false;
    }
    return SendCodes(device, mouse.interfaceNumber, PressMouseButton(*mouse.state, *mouse.options, button), error);
}

bool SendNotification(SimDevice& device, uint16_t code, std::string& error) {
    // On the interface of the device's mouse, else on the first that takes the report.
    if (const MouseOf mouse = FindMouse(device); mouse.state) {
        return SendCodes(device, mouse.interfaceNumber, {code}, error);
    }
    // Without a mouse, each interface is tried in turn until one accepts, so the code is delivered
    // once at most.
    for (const InterfaceSetup& i : device.Setup().interfaces) {
        if (SendCodes(device, i.number, {code}, error)) return true;
    }
    // A reason left by a refused send is kept; this text is for a device with no interface to try.
    if (error.empty()) error = device.Name() + " has no interface";
    return false;
}

// Acts on the first receiver of the device, whatever is linked behind it, so a keyboard receiver
// works too.
bool SetMouseLink(SimDevice& device, bool inReach, std::string& error) {
    for (const InterfaceSetup& i : device.Setup().interfaces) {
        auto* receiver = dynamic_cast<ReceiverFirmware*>(device.Model(i.number));
        if (!receiver) continue;
        const bool wasInReach = receiver->Reachable();
        receiver->SetReachable(inReach);
        // Only a return into reach is announced. The link is already up when the reload code goes
        // out, so a host that reads in response finds the receiver reachable.
        if (!inReach || wasInReach) return true;
        return SendCodes(device, i.number, {SIM_CODE_RELOAD}, error);
    }
    error = device.Name() + " is no receiver";
    return false;
}

bool SetMouseBattery(SimDevice& device, uint8_t level, std::string& error) {
    const MouseOf mouse = FindMouse(device);
    if (!mouse.state) {
        error = device.Name() + " has no simulated mouse";
        return false;
    }
    const std::array<uint8_t, 1> value{level};
    // Changes the status memory only. No code is sent, so the host sees the new level when it next
    // reads the status.
    mouse.state->SetMemory(HID_CMD_READ_STATUS, kBatteryLevelByte, value);
    return true;
}

}  // namespace tolv::sim
