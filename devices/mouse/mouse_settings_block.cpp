#include "devices/mouse/mouse_settings_block.h"

#include <algorithm>
#include <cstring>

namespace {

// Product ids of the A family: wired command interfaces, and the receivers that go with them.
constexpr uint16_t kLayoutAWired[] = {16, 13, 35, 49, 39, 83};
constexpr uint16_t kLayoutAReceiver[] = {17, 15, 36, 50, 40, 84};

constexpr size_t kStageBase = 14;
constexpr size_t kStageSize = sizeof(DpiStage);

// Bytes both layouts share.
constexpr size_t kProfileIndex = 0, kMode = 1, kBrightness = 2, kSpeed = 3, kDirection = 4, kMultiColor = 5,
                 kRed = 6, kGreen = 7, kBlue = 8, kCleared = 9, kPollingWritten = 10, kPolling = 11,
                 kActiveStage = MOUSE_BLOCK_ACTIVE_STAGE, kLod = 13;

// Layout A.
constexpr size_t kASleep = 88, kALod = 91, kALinear = 92, kARipple = 93, kAFps = 94, kAPolling = 96,
                 kAStabilization = 97, kAMobileSync = 98, kAQuickDpi = 102, kAQuay = 104;
// Layout B.
constexpr size_t kBSleepHalfMinutes = 79, kBSleepMinutes = 80, kBStabilization = 81, kBPolling = 87;

// Layout B stores the speed reversed.
constexpr uint8_t kBSpeedBase = 9;

bool Contains(std::span<const uint16_t> ids, uint16_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

void Write16(std::span<uint8_t> b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

uint16_t ReadLe16(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

MouseBlockLayout ChooseMouseBlockLayout(uint16_t wiredProductId, uint16_t receiverProductId) {
    return Contains(kLayoutAWired, wiredProductId) || Contains(kLayoutAReceiver, receiverProductId)
               ? MouseBlockLayout::A
               : MouseBlockLayout::B;
}

size_t MouseImageSize(MouseBlockLayout layout) {
    return layout == MouseBlockLayout::A ? MOUSE_IMAGE_A_SIZE : MOUSE_IMAGE_B_SIZE;
}

size_t MouseStageRoom(MouseBlockLayout layout) {
    return layout == MouseBlockLayout::A ? MOUSE_STAGES_A : MOUSE_STAGES_B;
}

MouseBlockReading DecodeMouseSettingsBlock(MouseBlockLayout layout, std::span<const uint8_t> block,
                                           uint8_t profileIndex, std::span<const int> lightModeCodes,
                                           bool xyOpenFromBlock, std::vector<DpiStage>& stages,
                                           MouseSystemStages& system) {
    MouseSettingsBlock b{};
    std::memcpy(b.data(), block.data(), std::min(block.size(), b.size()));
    b[kProfileIndex] = profileIndex;

    MouseBlockReading r;
    r.image.assign(b.begin(), b.begin() + static_cast<long>(MouseImageSize(layout)));
    // A mode is a byte: codes past the 256th entry name none.
    const auto codes = lightModeCodes.first(std::min<size_t>(lightModeCodes.size(), 256));
    const auto code = std::find(codes.begin(), codes.end(), static_cast<int>(b[kMode]));
    if (code != codes.end()) r.image[kMode] = static_cast<uint8_t>(code - codes.begin());
    r.image[kCleared] = 0;

    r.mode = r.image[kMode];
    r.brightness = b[kBrightness];
    r.speed = layout == MouseBlockLayout::A ? b[kSpeed]
                                            : static_cast<uint8_t>(b[kSpeed] >= kBSpeedBase ? 0 : kBSpeedBase - b[kSpeed]);
    r.multiColor = b[kMultiColor];
    r.red = b[kRed];
    r.green = b[kGreen];
    r.blue = b[kBlue];
    r.activeStage = b[kActiveStage];

    const size_t records = std::min(stages.size(), MouseStageRoom(layout));
    for (size_t i = 0; i < records; ++i) std::memcpy(&stages[i], b.data() + kStageBase + i * kStageSize, kStageSize);

    system.ReportStageActive = b[kPolling];
    system.Lod = b[kLod];
    system.XYOpen = xyOpenFromBlock ? b[kStageBase + 1] : 0;
    if (layout == MouseBlockLayout::A) {
        system.Sleep = static_cast<uint16_t>(ReadLe16(b, kASleep) / 60);
        system.LinearCalibration = b[kALinear];
        system.RippleControl = b[kARipple];
        system.FpsSwitch = b[kAFps];
        const auto* stab = std::find(StabilizationCodes.begin(), StabilizationCodes.end(), b[kAStabilization]);
        system.Stabilization = static_cast<uint16_t>(stab == StabilizationCodes.end() ? 0 : stab - StabilizationCodes.begin());
        system.MobileSynchronization = b[kAMobileSync];
        system.QuicklySwitchDpi = b[kAQuickDpi];
        system.MouseQuay = b[kAQuay];
    } else {
        system.Sleep = static_cast<uint16_t>((b[kBSleepHalfMinutes] + 1) / 2);
        system.Stabilization = b[kBStabilization];
    }
    return r;
}

MouseSettingsBlock EncodeMouseSettingsBlock(
    MouseBlockLayout layout, std::span<const uint8_t> image, const LightInfo& light, uint8_t activeStage,
    std::span<const DpiStage> stages, size_t deviceStageCount, const MouseSystemStages& system,
    std::span<const int> lightModeCodes) {
    MouseSettingsBlock b{};
    const size_t imageSize = MouseImageSize(layout);
    std::memcpy(b.data(), image.data(), std::min(image.size(), imageSize));

    // The device's code for the mode; a mode without one leaves the byte as the device had it.
    const size_t codeIndex = light.mode >= MOUSE_FIRST_HOST_LIGHT_MODE ? 0 : light.mode;
    if (codeIndex < lightModeCodes.size() && lightModeCodes[codeIndex] >= 0 && lightModeCodes[codeIndex] <= 0xFF) {
        b[kMode] = static_cast<uint8_t>(lightModeCodes[codeIndex]);
    }
    b[kBrightness] = light.brightness;
    b[kSpeed] = layout == MouseBlockLayout::A ? light.speed
                                              : static_cast<uint8_t>(kBSpeedBase - std::min(light.speed, kBSpeedBase));
    b[kDirection] = light.direction;
    b[kMultiColor] = light.multiColor;
    b[kRed] = light.red;
    b[kGreen] = light.green;
    b[kBlue] = light.blue;
    b[kCleared] = 0;
    // Values of a profile file (perhaps an imported one) reach the device only when they are
    // among its options; any other leaves the device's byte as it was.
    const bool pollingValid = system.ReportStageActive < MOUSE_POLLING_OPTIONS;
    const auto polling = static_cast<uint8_t>(system.ReportStageActive);
    if (pollingValid) {
        b[kPollingWritten] = polling;
        b[kPolling] = polling;
    }
    if (activeStage < std::min(deviceStageCount, MouseStageRoom(layout))) b[kActiveStage] = activeStage;
    // Both layouts report the lift-off distance here; only layout A takes it back here. Layout
    // B has no written value in this byte: it goes back as the device gave it.
    if (layout == MouseBlockLayout::A) b[kLod] = static_cast<uint8_t>(system.Lod);

    // Enabled flag and resolutions come from the profile, the XY flag from the system values;
    // the stage colours are the device's and stay.
    const size_t records = std::min({stages.size(), deviceStageCount, MouseStageRoom(layout)});
    for (size_t i = 0; i < records; ++i) {
        uint8_t* record = b.data() + kStageBase + i * kStageSize;
        record[0] = stages[i].enabled;
        record[1] = static_cast<uint8_t>(system.XYOpen);
        Write16(std::span<uint8_t>(record, kStageSize), 2, stages[i].dpiX);
        Write16(std::span<uint8_t>(record, kStageSize), 4, stages[i].dpiY);
    }

    if (layout == MouseBlockLayout::A) {
        Write16(b, kASleep, static_cast<uint16_t>(system.Sleep * 60));
        b[kALod] = static_cast<uint8_t>(system.Lod);
        b[kALinear] = static_cast<uint8_t>(system.LinearCalibration);
        b[kARipple] = static_cast<uint8_t>(system.RippleControl);
        b[kAFps] = static_cast<uint8_t>(system.FpsSwitch);
        if (pollingValid) b[kAPolling] = polling;
        if (system.Stabilization < StabilizationCodes.size()) b[kAStabilization] = StabilizationCodes[system.Stabilization];
        b[kAMobileSync] = static_cast<uint8_t>(system.MobileSynchronization);
        b[kAQuickDpi] = static_cast<uint8_t>(system.QuicklySwitchDpi);
        b[kAQuay] = static_cast<uint8_t>(system.MouseQuay);
    } else {
        b[kBSleepHalfMinutes] = static_cast<uint8_t>(system.Sleep * 2);
        b[kBSleepMinutes] = static_cast<uint8_t>(system.Sleep);
        if (system.Stabilization < StabilizationCodes.size()) b[kBStabilization] = static_cast<uint8_t>(system.Stabilization);
        if (pollingValid) b[kBPolling] = polling;
    }
    // Bytes past the image are always sent as zero.
    std::fill(b.begin() + static_cast<long>(imageSize), b.end(), 0);
    return b;
}
