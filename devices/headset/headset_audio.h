#pragma once
// The headset's sound settings live in the audio endpoints of its audio chip, reached through
// the chip's configuration library, which Corvun loads at run time from the program folder's
// "SDK" folder: its entry points, the playback and capture endpoints chosen for the headset,
// and the property calls, for the headset page. Process-wide, UI thread only.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/conf_lib.h"
#include "platform/winmsg/messages.h"

// The entry points, bound by name.
struct ConfLibApi {
    ConfLibInitFn ConfLibInit = nullptr;
    GetDeviceByIdFn GetDeviceById = nullptr;
    PropertyControlFn PropertyControl = nullptr;
    RegisterCallbackFunctionFn RegisterCallbackFunction = nullptr;
    GetDeviceCountFn GetDeviceCount = nullptr;
    CreateDeviceListFn CreateDeviceList = nullptr;
    ConfLibUnInitFn ConfLibUnInit = nullptr;
    ShowAsioPanelFn ShowAsioPanel = nullptr;
    PlayTestSoundFn PlayTestSound = nullptr;
    StopTestSoundFn StopTestSound = nullptr;
    CloseTestSoundFn CloseTestSound = nullptr;
    // The five the headset calls are all there.
    bool Usable() const {
        return ConfLibInit && CreateDeviceList && GetDeviceCount && GetDeviceById && PropertyControl;
    }
};

// An endpoint as GetDeviceById gives it ([0] id, [1] type, [2] the library's third word,
// [3] state, 1 active) and the feature words 0, 4 and 6 of "GetSupportFeature" in [4]-[6].
using AudioEndpoint = std::array<int32_t, 7>;
inline constexpr size_t AUDIO_ENDPOINT_TYPE = 1;
inline constexpr size_t AUDIO_ENDPOINT_STATE = 3;
inline constexpr size_t AUDIO_ENDPOINT_FEATURES = 4;
// Bit of the capture endpoint's first feature word: the chip has the voice changer.
inline constexpr int32_t AUDIO_FEATURE_MAGIC_VOICE = 0x20000;

// The surround property's parameter: 4, -1, 0 when it is used.
struct SurroundEffectParam {
    int32_t Words[3] = {-1, -1, 0};
};

extern AudioEndpoint RenderEndpoint;
extern AudioEndpoint CaptureEndpoint;

// Corvun is built as the 32-bit program the library's folders are laid out for; this system is
// never one before Vista.
int Is64BitProcess();
bool IsVistaOrLater();
// The library's path in the program folder for the two answers above.
std::wstring ConfLibPath(const std::wstring& programFolder, bool is64Bit, bool vistaOrLater);
// Loads the library once for the process and binds its entry points; 1 when it is loaded. The
// entry points it lacks stay null.
int LoadConfLib();
// The bound entry points (all null before a successful LoadConfLib).
const ConfLibApi& ConfLib();
// The pieces of text between separators, empty pieces dropped.
std::vector<std::string> SplitString(std::string_view text, char separator);
// Chooses RenderEndpoint and CaptureEndpoint among the library's devices and reads their
// features (messages over owner).
void SelectAudioEndpoints(tolv::Hwnd owner);
// Fields 0, 4 and 6 of "GetSupportFeature" become the endpoint's feature words. An endpoint of
// type below 1 (none was found) is skipped; a text of fewer than 7 fields shows
// "UpdateAPOAvailable failed!".
void QuerySupportFeatures(AudioEndpoint& endpoint, tolv::Hwnd owner);

// Property calls on an endpoint (nothing, answering false, for an endpoint that was not found or
// while the library is not usable). Reads give the library's text, bounded by its buffer.
std::optional<std::string> ReadAudioProperty(const AudioEndpoint& endpoint, const char* key, void* second = nullptr);
bool WriteAudioProperty(const AudioEndpoint& endpoint, const char* key, int32_t value, void* second = nullptr);
bool WriteAudioScalar(const AudioEndpoint& endpoint, const char* key, float value, void* second = nullptr);
// The text as a number; none when it is not one.
std::optional<int> AudioInt(const std::optional<std::string>& text);
std::optional<double> AudioReal(const std::optional<std::string>& text);

// For tests: forget the endpoints (the library stays loaded).
void ResetAudioEndpoints();
// The ten band values of built-in equaliser preset p (1-12).
const std::array<int32_t, 10>& BuiltInEqPreset(int p);
