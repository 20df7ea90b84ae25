#pragma once
// A simulated mouse of the command set: its identity block, factory and current key tables,
// device id, 128-byte settings blocks in the layout its product ids call for, and the macro and
// shoot areas its packed event images are written to.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/device_records.h"
#include "sim/command_firmware.h"

namespace tolv::sim {

struct SimMouseOptions {
    bool layoutB = false;       // layout A keeps room for 8 DPI stages, layout B for 7
    uint8_t keyCount = 11;
    uint16_t sensorId = SIM_SENSOR_ID;
    uint8_t dpiStep = SIM_DPI_STEP;
    uint16_t maxDpi = SIM_MAX_DPI_POSITION;  // identity bytes 12-13, in the sensor's own unit
    uint16_t minDpi = SIM_MIN_DPI;
    uint8_t macroSlots = 5;     // 128 bytes of macro image each
    uint8_t activeProfile = 0;
    std::array<uint8_t, 6> deviceId{0x12, 0x09, 0x7a, 0x01, 0x00, 0x00};
};

// The on-device profiles of a simulated mouse, one settings block each.
inline constexpr uint32_t SIM_MOUSE_PROFILES = 5;

// The layout of such a mouse, ready for a CommandSetState: two key layers at layer x key
// count x 3, the macro area of its slots and a shoot area, both at address 0.
CommandSetLayout SimulatedMouseLayout(const SimMouseOptions& options);
std::shared_ptr<CommandSetState> MakeSimulatedMouse(const SimMouseOptions& options);
// The entries of the packed image the macro (HID_CMD_WRITE_MACROS) or shoot area
// (HID_CMD_WRITE_SHOOT) holds, as the mouse plays them; nothing when the area holds none.
std::optional<std::vector<std::vector<MacroEvent>>> StoredEventImage(const CommandSetState& state, uint8_t command);

// "mouse-a" and "mouse-b": simulated mice of the two block layouts; "mouse-a:ID" and
// "mouse-b:ID" report the decimal device id ID (0-255) in their fourth id byte;
// "receiver:mouse-a[:ID]" and "receiver:mouse-b[:ID]" are receivers with such a mouse behind.
void RegisterMouseModels(ModelRegistry& registry);

}  // namespace tolv::sim
