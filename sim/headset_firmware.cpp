/*
 * Takes light reports itself and passes other reports to the command set, whose state starts as a
 * default pad's with a battery level put in. The LED colours and the report count share one mutex,
 * held by the writer and by both readers.
 */
#include "sim/headset_firmware.h"

#include "sim/pad_firmware.h"

namespace tolv::sim {
namespace {

constexpr size_t kLightReportSize = 17;
constexpr uint8_t kLightReportId = 0xFF;
constexpr size_t kValues = 4;

std::shared_ptr<CommandSetState> MakeHeadsetState() {
    // The headset's block is the pad's; so are its factory settings.
    std::shared_ptr<CommandSetState> state = MakeSimulatedPad({});
    // Byte 4 is the battery level, the same status byte SetMouseBattery writes for a mouse.
    const uint8_t status[6] = {0, 0, 0, 0, SIM_HEADSET_BATTERY, 0};
    state->SetMemory(HID_CMD_READ_STATUS, 0, status);
    return state;
}

}  // namespace

HeadsetFirmware::HeadsetFirmware() : CommandSetFirmware(MakeHeadsetState()) {}

bool HeadsetFirmware::OnOutputReport(DevicePort& port, std::span<const uint8_t> report) {
    if (report.empty() || report[0] != kLightReportId) return CommandSetFirmware::OnOutputReport(port, report);
    // The host sends the report at the head of a buffer of the collection's output length.
    if (report.size() < kLightReportSize || (report[1] != 0x22 && report[1] != 0x44)) return false;
    const uint8_t group = report[2];
    if (group < 0xAA || group > 0xAF) return false;
    // Group 0xAE, for example, is high with channel 0xAE - 0xAD = 1, so bytes 4-9 become the green
    // of LEDs 7-12.
    const bool high = group >= 0xAD;
    const size_t channel = size_t(group - (high ? 0xAD : 0xAA));
    const size_t first = high ? 7 : 0, count = high ? 6 : 7;
    // Locked only after the checks, so a refused report changes neither colours nor count. Holding
    // the lock across the loop keeps a reader from seeing half a group.
    std::lock_guard lock(mutex_);
    for (size_t k = 0; k < count; ++k) {
        SimHeadsetLed& led = leds_[first + k];
        uint8_t& value = channel == 0 ? led.red : channel == 1 ? led.green : led.blue;
        value = report[kValues + k];
    }
    ++lightReports_;
    return true;
}

std::array<SimHeadsetLed, SIM_HEADSET_LEDS> HeadsetFirmware::Leds() const {
    std::lock_guard lock(mutex_);
    return leds_;
}

uint64_t HeadsetFirmware::LightReports() const {
    std::lock_guard lock(mutex_);
    return lightReports_;
}

void RegisterHeadsetModels(ModelRegistry& registry) {
    registry.Register("headset", [] { return std::make_unique<HeadsetFirmware>(); });
}

}  // namespace tolv::sim
