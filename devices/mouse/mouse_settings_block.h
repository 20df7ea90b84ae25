#pragma once
// The 128-byte settings block a mouse keeps per on-device profile, in its two layouts: the
// bytes decoded into the profile after a read, and the block built from the profile for a
// write on the base of the last block read (so bytes the host does not know go back as the
// device gave them).
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/device_records.h"
#include "core/profile_kinds.h"

enum class MouseBlockLayout { A, B };

inline constexpr size_t MOUSE_SETTINGS_BLOCK_SIZE = 128;
// One profile's settings block as the device stores it, in either layout.
using MouseSettingsBlock = std::array<uint8_t, MOUSE_SETTINGS_BLOCK_SIZE>;
inline constexpr size_t MOUSE_IMAGE_A_SIZE = 106;
inline constexpr size_t MOUSE_IMAGE_B_SIZE = 97;
// Stage records a block has room for.
// The byte of either layout that holds the number of the active DPI stage.
inline constexpr size_t MOUSE_BLOCK_ACTIVE_STAGE = 12;
inline constexpr size_t MOUSE_STAGES_A = 8;
inline constexpr size_t MOUSE_STAGES_B = 7;
// Light modes from this number on are the host's own sequences; the device has no code for them.
inline constexpr uint8_t MOUSE_FIRST_HOST_LIGHT_MODE = 12;

// Polling-rate stages a profile can give (0-6: the seven positions of the page's rate slider).
inline constexpr uint16_t MOUSE_POLLING_OPTIONS = 7;

// Stabilisation option index 0-6 -> layout-A device code.
inline constexpr std::array<uint8_t, 7> StabilizationCodes = {0, 1, 2, 4, 8, 16, 24};

// A 16-bit little-endian value of a device block.
uint16_t ReadLe16(std::span<const uint8_t> bytes, size_t at);

// Layout A for the product ids of the A family on either link; B for every other mouse.
MouseBlockLayout ChooseMouseBlockLayout(uint16_t wiredProductId, uint16_t receiverProductId);
size_t MouseImageSize(MouseBlockLayout layout);
size_t MouseStageRoom(MouseBlockLayout layout);

// What a read takes out of a block.
struct MouseBlockReading {
    std::vector<uint8_t> image;  // the write base: byte 0 the profile index, byte 1 the mode, byte 9 zero
    uint8_t mode = 0;
    uint8_t brightness = 0;
    uint8_t speed = 0;
    uint8_t multiColor = 0;
    uint8_t red = 0, green = 0, blue = 0;
    uint8_t activeStage = 0;
};

// Decodes the block of the active profile. lightModeCodes maps light mode -> device code;
// a code not in it is taken as the mode number itself. The stage records replace the entries
// of stages that the block has room for; the system values the block holds replace those of
// system (the others stay). xyOpenFromBlock is false for the models that keep no XY flag.
MouseBlockReading DecodeMouseSettingsBlock(MouseBlockLayout layout, std::span<const uint8_t> block,
                                           uint8_t profileIndex, std::span<const int> lightModeCodes,
                                           bool xyOpenFromBlock, std::vector<DpiStage>& stages,
                                           MouseSystemStages& system);

// Builds the block to write from the image of the last read and the profile's values.
// deviceStageCount bounds the stage records written, as does the layout's room. A value that
// is none of the device's options (a polling stage above 4, a stabilisation index above 6, an
// active stage beyond the stages, a mode code that is no byte) leaves the image's byte.
MouseSettingsBlock EncodeMouseSettingsBlock(
    MouseBlockLayout layout, std::span<const uint8_t> image, const LightInfo& light, uint8_t activeStage,
    std::span<const DpiStage> stages, size_t deviceStageCount, const MouseSystemStages& system,
    std::span<const int> lightModeCodes);
