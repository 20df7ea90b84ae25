#pragma once
// A simulated USB headset: the command set with the pad's settings blocks (profile index at
// address 0, block p at p x 128, of which the host writes 21 bytes back at p x 64), a battery,
// and the LEDs of its two ear cups, set by 17-byte output reports (report id 0xFF, at the head of
// a buffer of the collection's output length): byte 1 0x22
// or 0x44, byte 2 the group (0xAA/0xAB/0xAC red/green/blue of LEDs 0-6 in bytes 4-10,
// 0xAD/0xAE/0xAF of LEDs 7-12 in bytes 4-9).
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include "sim/command_firmware.h"

namespace tolv::sim {

inline constexpr size_t SIM_HEADSET_LEDS = 13;
inline constexpr uint8_t SIM_HEADSET_BATTERY = 80;

struct SimHeadsetLed {
    uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const SimHeadsetLed&) const = default;
};

class HeadsetFirmware : public CommandSetFirmware {
public:
    HeadsetFirmware();
    // Light reports are taken here; every other report goes to the command set. A light
    // report of another length, kind or group is refused.
    bool OnOutputReport(DevicePort& port, std::span<const uint8_t> report) override;
    std::array<SimHeadsetLed, SIM_HEADSET_LEDS> Leds() const;
    // Light reports taken so far.
    uint64_t LightReports() const;

private:
    mutable std::mutex mutex_;
    std::array<SimHeadsetLed, SIM_HEADSET_LEDS> leds_{};
    uint64_t lightReports_ = 0;
};

// "headset": a simulated headset.
void RegisterHeadsetModels(ModelRegistry& registry);

}  // namespace tolv::sim
