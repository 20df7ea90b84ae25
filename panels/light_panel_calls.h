#pragma once
// How the device pages and the main window call the lighting panel. The panel raises an error
// for a skin without one of its music-light controls, and its getters answer "none" (−1, audio
// mode 255) when nothing is selected; these calls catch the one and never hand on the other,
// so a device record only ever receives a value the user could choose. UI thread only.
#include <cstdint>
#include <optional>

#include "core/device_records.h"
#include "panels/light_control.h"

// Shows the music-light record. False when the skin lacks a control the panel needs (logged);
// the panel has stored the record all the same.
bool ShowAudioLightInfo(CLightControlUI& panel, const AudioLightInfo& info);

// Reads the music-light controls back into record. Without an audio mode selected the record
// keeps its audio mode; when the skin lacks a control (logged) the record is left whole and
// the answer is false.
bool ReadAudioLightInfo(CLightControlUI& panel, bool takeButtonColor, AudioLightInfo& record);

// The text of an audio colour edit (channel 0 red, 1 green, 2 blue); none when the skin lacks
// one of the three edits (logged).
std::optional<tolv::ui::CDuiString> ReadLightAudioColor(CLightControlUI& panel, int channel);

// The selected light mode, custom light group and sub-mode; none when nothing is selected or
// the combo is missing, so the record keeps its value.
std::optional<uint8_t> ReadLightMode(CLightControlUI& panel);
std::optional<uint8_t> ReadCustomLightMode(CLightControlUI& panel);
std::optional<uint8_t> ReadQRLXMode(CLightControlUI& panel);
