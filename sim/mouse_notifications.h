#pragma once
// What a simulated mouse does by itself and tells the host on its notification collection
// (consumer page, report id 3, the 16-bit code in bytes 1-2): a profile or DPI button pressed
// on the mouse, its starlight effect restarted, the mouse coming back within its receiver's
// reach. The mouse models of the device files are these, on the cable and behind a receiver.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/command_firmware.h"
#include "sim/mouse_firmware.h"
#include "sim/sim_device.h"

namespace tolv::sim {

// The report id of the notification collection.
inline constexpr uint8_t SIM_NOTIFY_REPORT_ID = 3;
// Codes a simulated mouse sends.
inline constexpr uint16_t SIM_CODE_REFRESH = 0x401;
inline constexpr uint16_t SIM_CODE_RELOAD = 0x402;
inline constexpr uint16_t SIM_CODE_STARLIGHT = 0x403;
inline constexpr uint16_t SIM_CODE_PROFILE = 0x1000;
inline constexpr uint16_t SIM_CODE_PROFILE_EX = 0x1100;

// A simulated mouse on its cable, and a receiver with one behind it.
class SimMouseFirmware final : public CommandSetFirmware {
public:
    SimMouseFirmware(std::shared_ptr<CommandSetState> state, SimMouseOptions options)
        : CommandSetFirmware(std::move(state)), options_(options) {}
    const SimMouseOptions& Options() const { return options_; }

private:
    SimMouseOptions options_;
};

class SimMouseReceiver final : public ReceiverFirmware {
public:
    SimMouseReceiver(std::shared_ptr<CommandSetState> mouse, SimMouseOptions options)
        : ReceiverFirmware(std::move(mouse)), options_(options) {}
    const SimMouseOptions& Options() const { return options_; }

private:
    SimMouseOptions options_;
};

enum class MouseButton {
    Profile,    // the next of the mouse's profiles
    Dpi,        // the next enabled DPI stage of the active profile
    Starlight,  // the starlight effect starts again
};

// The button pressed on the mouse: its state changes as the firmware's would; the codes it
// then sends, in order.
std::vector<uint16_t> PressMouseButton(CommandSetState& mouse, const SimMouseOptions& options, MouseButton button);

// The same on a device of the bus: the mouse on that cable or behind that receiver presses
// the button and sends its codes on the device's notification collection. False, with the
// reason, when the device has no simulated mouse or no notification collection.
bool PressMouseButton(SimDevice& device, MouseButton button, std::string& error);
// Any code, as a mouse (or one that lies) would send it.
bool SendNotification(SimDevice& device, uint16_t code, std::string& error);
// A receiver's link to its mouse: out of reach, or back, which the receiver announces with a
// reload code. False when the device is no receiver of a simulated mouse.
bool SetMouseLink(SimDevice& device, bool inReach, std::string& error);
// The battery level (percent) the mouse reports in its power status.
bool SetMouseBattery(SimDevice& device, uint8_t level, std::string& error);

}  // namespace tolv::sim
