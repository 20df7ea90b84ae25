#pragma once
// The audio-chip configuration library: the properties (equaliser, microphone and monitor
// levels and mutes, surround, reverb, noise cancelling, voice changer) of the audio endpoints of
// a headset's audio chip. Programs load it at run time and bind its entry points by name; this
// header gives their types. Every call answers 0 on success.
//
// Our stand-in keeps the chip's endpoints and their properties in a JSON state file named by
// TOLV_AUDIO_CHIP_STATE (without it the chip has no endpoints), re-read by CreateDeviceList and
// written back after every property write, as the chip keeps its settings across programs:
//   { "initResult": 0,
//     "playback": [ { "id": 1, "type": 1, "word": 0, "state": 1,
//                     "properties": { "GetSupportFeature": "0,0,0,0,0,0,0", "EQ_Slider1": "0" } } ],
//     "capture":  [ ... ] }
// A property that is not in the file fails to read (and is created by a write); read-only
// properties ("GetSupportFeature", "Get...Vol...") refuse writes.
#include <cstdint>

extern "C" {

// What GetDeviceById fills: the first four words every PropertyControl call passes back.
struct ConfLibDeviceInfo {
    int32_t Id;
    int32_t Type;
    int32_t Word;
    int32_t State;  // 1: active
};

// The flows of GetDeviceCount and GetDeviceById.
inline constexpr int CONF_LIB_FLOW_PLAYBACK = 0;
inline constexpr int CONF_LIB_FLOW_CAPTURE = 1;
// The callers' property buffers: a read writes text of at most this many bytes, terminator
// included, into the first buffer.
inline constexpr uint32_t CONF_LIB_BUFFER_SIZE = 1024;

using ConfLibInitFn = int (*)();
using ConfLibUnInitFn = int (*)();
using CreateDeviceListFn = int (*)();
using GetDeviceCountFn = int (*)(int flow, int* count);
using GetDeviceByIdFn = int (*)(int flow, int index, ConfLibDeviceInfo* info);
// set 0 reads the property as text into first; set 1 writes the 32-bit value in first (an
// integer, a float for the volume scalars). second is the optional parameter: a 32-bit channel
// for the levels, the surround effect's parameter words.
using PropertyControlFn = int (*)(int32_t id, int32_t type, int32_t word, int32_t state, const char* key, void* first,
                                  void* second, int set);
using RegisterCallbackFunctionFn = int (*)(void (*callback)(int event, void* context), void* context);
using ShowAsioPanelFn = int (*)();
using PlayTestSoundFn = int (*)(int channel);
using StopTestSoundFn = int (*)();
using CloseTestSoundFn = int (*)();

}  // extern "C"
