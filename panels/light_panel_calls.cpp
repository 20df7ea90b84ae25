/*
 * Turns what can go wrong in a lighting panel call into a return value. The music-light calls log
 * a std::exception and answer false or nullopt, while the three mode getters share one range
 * check. No state is kept here; the panel is passed in with each call.
 */
#include "panels/light_panel_calls.h"

#include <exception>
#include <string>

#include "core/diagnostics.h"

namespace {

void LogFailure(const std::exception& e) { WriteLog(std::string("light panel: ") + e.what()); }

// Both ends of a byte pass, so 0 and 255 are kept, while −1 and 256 give nullopt. Without the
// upper test the cast would wrap 256 to 0, a valid-looking mode.
std::optional<uint8_t> Chosen(int selection) {
    if (selection < 0 || selection > 0xFF) return std::nullopt;
    return static_cast<uint8_t>(selection);
}

}  // namespace

bool ShowAudioLightInfo(CLightControlUI& panel, const AudioLightInfo& info) {
    const auto words = info.ToWords();
    try {
        panel.SetAudioLightInfo(words[0], words[1], info.colorType);
        return true;
    } catch (const std::exception& e) {
        LogFailure(e);
        return false;
    }
}

bool ReadAudioLightInfo(CLightControlUI& panel, bool takeButtonColor, AudioLightInfo& record) {
    AudioLightInfo read;
    try {
        read = panel.GetAudioLightInfo(takeButtonColor);
    } catch (const std::exception& e) {
        LogFailure(e);
        return false;
    }
    // Must run before the assignment below, while record still holds its old audio mode.
    if (read.audioMode == CLightControlUI::kNoAudioMode) read.audioMode = record.audioMode;
    record = read;
    return true;
}

std::optional<tolv::ui::CDuiString> ReadLightAudioColor(CLightControlUI& panel, int channel) {
    try {
        return panel.GetLightAudioColor(channel);
    } catch (const std::exception& e) {
        LogFailure(e);
        return std::nullopt;
    }
}

std::optional<uint8_t> ReadLightMode(CLightControlUI& panel) { return Chosen(panel.GetLightMode()); }
std::optional<uint8_t> ReadCustomLightMode(CLightControlUI& panel) { return Chosen(panel.GetCustomLightMode()); }
std::optional<uint8_t> ReadQRLXMode(CLightControlUI& panel) { return Chosen(panel.GetQRLXMode()); }
