// The keyboard page's settings block: read into the records, the light state, the stages and
// the profile; written back from the profile on the block last read.
#include <string>

#include "app/window_messages.h"
#include "core/diagnostics.h"
#include "devices/keyboard/quandrel_keyboard_device.h"
#include "devices/mouse/mouse_session.h"
#include "platform/base/lock.h"
#include "platform/winmsg/message_loop.h"

namespace {

void Trace(const std::wstring& what, int result) { DebugOut(what + L", result " + std::to_wstring(result)); }

}  // namespace

// The read takes two steps: the one-byte profile index, then that profile's block at index x 128,
// so profile 2 is read from address 256. A failure in either step returns before the block, the
// records, the light state or the stages change.
int CQuandrelKeyboardDevice::ReadProfileSettings(uint8_t* profileIndex) {
    PreviousSettingsRecord = SettingsRecord;
    // Runs on the way out of each path: after a failure the caller gets the profile of the record
    // still held, after a good read the new one. A null profileIndex is allowed.
    auto report = [&] {
        if (profileIndex) *profileIndex = SettingsRecord[KB_RECORD_PROFILE];
    };
    CUsbHidComm& channel = CommandChannel;
    // A re-read hands the lighting back to this page.
    channel.SetLightPause(false);
    SetLightSyncEnabled(0);
    // In receiver mode an open channel is not enough, since the keyboard behind the receiver must
    // be reachable too.
    if (!channel.IsOpened() || (channel.IsReceiverMode() && !channel.IsDeviceReachable())) {
        report();
        return HID_NOT_SENT;
    }
    uint8_t profile = 0;
    int result = channel.ReadBlock(&profile, 1, KEYBOARD_PROFILE_INDEX_ADDRESS);
    if (result != HID_OK) {
        Trace(L"ReadProfileSettings: the keyboard's profile index was not read", result);
        report();
        return HID_NOT_SENT;
    }
    KeyboardSettingsBlock block{};
    result = channel.ReadBlock(block.data(), KEYBOARD_SETTINGS_BLOCK_SIZE, uint32_t(profile) * KEYBOARD_SETTINGS_STRIDE);
    if (result != HID_OK) {
        Trace(L"ReadProfileSettings: the settings block of profile " + std::to_wstring(profile) + L" was not read",
              result);
        report();
        return HID_NOT_SENT;
    }

    const KeyboardBlockReading reading = DecodeKeyboardSettingsBlock(block, profile, LightModeCodes);
    ::LightInfo light = GetLightParameters();
    const uint8_t modeBefore = light.mode;
    // A block that stores KB_LIGHT_KEEP names no mode of its own, so the host's current mode
    // survives the re-read.
    light.mode = KeyboardBlockMode(reading.record, light.mode);
    light.brightness = reading.record[2];
    // The decode has already turned the speed round: a device byte of 1 arrives here as level 3.
    light.speed = reading.record[3];
    light.multiColor = reading.record[5];
    light.red = reading.record[6];
    light.green = reading.record[7];
    light.blue = reading.record[8];
    light.qrlxMode = reading.record[KB_RECORD_QRLX_MODE];
    light.direction = reading.record[4];
    light.customGroup = reading.record[KB_RECORD_CUSTOM_GROUP];
    {
        // The record, the light record and the mode's state in one section: the light thread
        // never steps one mode with the other's state.
        tolv::LockGuard guard(Light.LedLock);
        SettingsBlock = reading.kept;
        // From here on WriteSettings has a block to build on; until then it refuses to write.
        SettingsBlockRead = true;
        SettingsRecord = reading.record;
        LightInfo = light;
        // A re-read that finds the same mode leaves the running effect's state alone, except for
        // the custom mode, which is set up on every read.
        if (light.mode != modeBefore || light.mode == KB_LIGHT_CUSTOM) SetUpLightMode(light.mode, true);
    }
    TakeKeyboardBlockStages(reading, SystemStages);
    report();

    // WriteSettings takes its stages and light from the profile, so the values just read must be
    // stored there, or the next write would send older ones back.
    ProfileData.WriteSystemStages(SystemStages);
    const auto words = light.ToWords();
    ProfileData.WriteLightInfo(words[0], words[1], words[2], words[3]);
    SaveProfile();
    return HID_OK;
}

// Stages and light come from ProfileData, not from the page's members or the unnamed arguments, so
// a change has to be in the profile before this is called.
int CQuandrelKeyboardDevice::WriteSettings(int profile, int, int, int, int, int quiet) {
    if (!SettingsBlockRead) {
        DebugOut(L"WriteSettings: no settings block has been read from the keyboard yet; nothing is written");
        return HID_NOT_SENT;
    }
    // The highest profile is 65535 / 128 = 511; its block starts at 65408 and ends exactly at
    // 65535.
    if (profile < 0 || profile > KEYBOARD_MAX_PROFILE) {
        Trace(L"WriteSettings: no settings block for profile", profile);
        return HID_NOT_SENT;
    }
    const KeyboardSystemStages stages = ProfileData.ReadSystemStages();
    const ::LightInfo light = ProfileData.ReadLightInfo();
    const KeyboardSettingsBlock block = EncodeKeyboardSettingsBlock(SettingsBlock, light, stages, LightModeCodes,
                                                                    ModelIndex == KEYBOARD_REMOTE_MODEL);
    return WriteSettingsBlock(profile, block, KEYBOARD_SETTINGS_STRIDE, quiet);
}

// Keeps the page's copy and the profile's in step. Nothing is sent to the keyboard here;
// WriteSettings picks the stages up from the profile.
void CQuandrelKeyboardDevice::SetSystemStages(const KeyboardSystemStages& stages) {
    SystemStages = stages;
    ProfileData.WriteSystemStages(SystemStages);
}
