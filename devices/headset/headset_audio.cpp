/*
 * Loads the audio chip's configuration library at run time, binds its entry points into one
 * process-wide table, and through that table picks a playback and a capture endpoint and reads and
 * writes their properties. LoadConfLib has to succeed first, since selection and property calls do
 * nothing while the table is not usable. SelectAudioEndpoints then fills the two shared endpoints,
 * whose type word later tells the property calls whether there is a device to talk to. Reads bring
 * back text, which AudioInt and AudioReal turn into numbers, while writes send the four raw bytes
 * of an integer or a float.
 */
#include "devices/headset/headset_audio.h"

#include <dlfcn.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "app/message_box.h"
#include "core/diagnostics.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"

AudioEndpoint RenderEndpoint{};
AudioEndpoint CaptureEndpoint{};

namespace {

ConfLibApi gApi;
void* gLibrary = nullptr;
std::mutex gLoadMutex;

constexpr int kOk = 0;
constexpr int kFeatureFields = 7;

// Row p - 1 holds preset p, one value for each band from the first to the tenth. Preset 5 is flat.
constexpr std::array<std::array<int32_t, 10>, 12> kPresets = {{
    {7, 11, 2, -3, -1, 4, 9, 12, 9, 5},
    {7, 11, 6, -3, -11, -1, 6, 13, 6, 13},
    {10, 4, 0, -3, -4, -3, -2, -1, 0, 0},
    {2, 1, -2, -3, -5, -7, 0, 4, 9, 8},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {7, 14, -13, -6, -1, 8, 13, 7, 2, 6},
    {14, 10, 4, 0, -4, -3, -1, 1, 2, 3},
    {2, 1, -2, -3, -5, -1, 7, 11, 15, 13},
    {8, 2, -4, -8, 1, 3, 8, 11, 14, 16},
    {-3, 4, 10, 0, -11, 3, 9, 13, 6, 0},
    {18, 14, 8, 2, -3, -6, -1, 2, 5, 6},
    {2, 1, -2, -4, -8, 4, 12, 16, 18, 15},
}};

// A name the library does not export leaves a null pointer in the field, which is what Usable()
// tests for. The field's own type decides the cast, so field and name must belong together.
template <class Fn>
void Bind(Fn& into, const char* name) {
    into = reinterpret_cast<Fn>(dlsym(gLibrary, name));
}

// An endpoint that was never filled in is all zeros, so its type 0 reads as not found.
bool Found(const AudioEndpoint& endpoint) { return endpoint[AUDIO_ENDPOINT_TYPE] >= 1; }

}  // namespace

int Is64BitProcess() { return 0; }
bool IsVistaOrLater() { return true; }

std::wstring ConfLibPath(const std::wstring& programFolder, bool is64Bit, bool vistaOrLater) {
    std::wstring folder = programFolder;
    // An empty folder gets no slash, which keeps the path relative instead of starting it at the
    // root. "/opt/app" gives "/opt/app/SDK/x86/vista/osConfLib.dll" for a 32-bit process.
    if (!folder.empty() && folder.back() != L'/' && folder.back() != L'\\') folder += L'/';
    const wchar_t* tail = is64Bit ? (vistaOrLater ? L"SDK/x64/vista/osConfLib.dll" : L"SDK/x64/xp/osConfLib.dll")
                                  : (vistaOrLater ? L"SDK/x86/vista/osConfLib.dll" : L"SDK/x86/xp/osConfLib.dll");
    return folder + tail;
}

int LoadConfLib() {
    // Once loaded, the library stays for the life of the process; a page that did not find it
    // leaves the next one to look again.
    std::lock_guard lock(gLoadMutex);
    if (gLibrary) return 1;
    {
        const std::wstring path =
            ConfLibPath(tolv::FromFsPath(tolv::ProgramFolder()), Is64BitProcess() != 0, IsVistaOrLater());
        // RTLD_NOW makes an unresolved function fail here, where it can be reported, and not at
        // its first call.
        gLibrary = dlopen(tolv::WideToUtf8(path).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!gLibrary) {
            // dlerror clears its message once read and may return null, so it is called once and
            // its result kept.
            const char* why = dlerror();
            DebugOut(L"LoadConfLib: the audio-chip library " + path + L" was not loaded: " +
                     tolv::Utf8ToWide(why ? why : "unknown error"));
            return 0;
        }
        Bind(gApi.ConfLibInit, "ConfLibInit");
        Bind(gApi.GetDeviceById, "GetDeviceById");
        Bind(gApi.PropertyControl, "PropertyControl");
        Bind(gApi.RegisterCallbackFunction, "RegisterCallbackFunction");
        Bind(gApi.GetDeviceCount, "GetDeviceCount");
        Bind(gApi.CreateDeviceList, "CreateDeviceList");
        Bind(gApi.ConfLibUnInit, "ConfLibUnInit");
        Bind(gApi.ShowAsioPanel, "ShowAsioPanel");
        Bind(gApi.PlayTestSound, "PlayTestSound");
        Bind(gApi.StopTestSound, "StopTestSound");
        Bind(gApi.CloseTestSound, "CloseTestSound");
    }
    return gLibrary ? 1 : 0;
}

const ConfLibApi& ConfLib() { return gApi; }

std::vector<std::string> SplitString(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= text.size()) {
        // With no separator left, find gives npos and the end is cut to the text's size; start
        // then becomes size + 1 and the loop ends. "a,,b" gives "a" and "b", so a dropped empty
        // piece moves the later ones down an index.
        const size_t end = std::min(text.find(separator, start), text.size());
        if (end > start) pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

void SelectAudioEndpoints(tolv::Hwnd owner) {
    const ConfLibApi& api = gApi;
    if (!api.Usable()) return;
    int count = 0;
    if (api.GetDeviceCount(CONF_LIB_FLOW_PLAYBACK, &count) != kOk) count = 0;
    // The headset's playback endpoint by the types its chip gives it, in order of preference.
    for (const int32_t type : {1, 12, 7, 4}) {
        bool chosen = false;
        // The whole list is walked for each type, so type preference beats list order: an active
        // type 1 device at index 3 wins over an active type 12 device at index 0.
        for (int i = 0; i < count && !chosen; ++i) {
            ConfLibDeviceInfo info{};
            if (api.GetDeviceById(CONF_LIB_FLOW_PLAYBACK, i, &info) != kOk) continue;
            if (info.Type == type && info.State == 1) {
                RenderEndpoint = {info.Id, info.Type, info.Word, info.State, 0, 0, 0};
                chosen = true;
            }
        }
        if (chosen) break;
    }
    if (api.GetDeviceCount(CONF_LIB_FLOW_CAPTURE, &count) != kOk) count = 0;
    for (int i = 0; i < count; ++i) {
        ConfLibDeviceInfo info{};
        // The first capture device of type 2 is taken whatever its state, unlike playback, which
        // has to be active. When none matches, CaptureEndpoint keeps what it held.
        if (api.GetDeviceById(CONF_LIB_FLOW_CAPTURE, i, &info) != kOk || info.Type != 2) continue;
        CaptureEndpoint = {info.Id, info.Type, info.Word, info.State, 0, 0, 0};
        break;
    }
    QuerySupportFeatures(CaptureEndpoint, owner);
    QuerySupportFeatures(RenderEndpoint, owner);
}

void QuerySupportFeatures(AudioEndpoint& endpoint, tolv::Hwnd owner) {
    if (!Found(endpoint)) return;
    // The feature text gets a buffer twice the usual size, the first half cleared.
    std::array<char, 2 * CONF_LIB_BUFFER_SIZE> buffer{};
    const ConfLibApi& api = gApi;
    if (!api.Usable()) return;
    // A refused call leaves the feature words as they were and shows no message; only a text that
    // is too short does.
    if (api.PropertyControl(endpoint[0], endpoint[1], endpoint[2], endpoint[3], "GetSupportFeature", buffer.data(),
                            nullptr, 0) != kOk)
        return;
    buffer[CONF_LIB_BUFFER_SIZE - 1] = '\0';  // whatever the library wrote, the text ends in it
    const std::vector<std::string> fields = SplitString(buffer.data(), ',');
    if (fields.size() < size_t(kFeatureFields)) {
        ShowMessageBox(owner, L"", L"UpdateAPOAvailable failed!", 96, false, MSGBOX_BUTTONS_CONFIRM);
        return;
    }
    // Each pair is slot, then field: fields 0, 4 and 6 land in endpoint words 4, 5 and 6. A field
    // that is not a number becomes 0, and "131072" in field 0 sets the 0x20000 voice-changer bit.
    for (const auto& [slot, field] : {std::pair{0, 0}, std::pair{1, 4}, std::pair{2, 6}})
        endpoint[AUDIO_ENDPOINT_FEATURES + size_t(slot)] = AudioInt(fields[size_t(field)]).value_or(0);
}

std::optional<std::string> ReadAudioProperty(const AudioEndpoint& endpoint, const char* key, void* second) {
    const ConfLibApi& api = gApi;
    if (!api.Usable() || !Found(endpoint)) return std::nullopt;
    std::array<char, CONF_LIB_BUFFER_SIZE> buffer{};
    // The last argument tells the directions apart: 0 here for a read, 1 in WriteValue for a
    // write.
    if (api.PropertyControl(endpoint[0], endpoint[1], endpoint[2], endpoint[3], key, buffer.data(), second, 0) != kOk)
        return std::nullopt;
    buffer.back() = '\0';
    return std::string(buffer.data());
}

namespace {

bool WriteValue(const AudioEndpoint& endpoint, const char* key, const void* value, void* second) {
    const ConfLibApi& api = gApi;
    if (!api.Usable() || !Found(endpoint)) return false;
    std::array<char, CONF_LIB_BUFFER_SIZE> buffer{};
    // The value goes in as its four bytes and not as text, so value must point to at least four.
    // The float 0.5 travels as the bit pattern 0x3F000000.
    std::memcpy(buffer.data(), value, 4);
    return api.PropertyControl(endpoint[0], endpoint[1], endpoint[2], endpoint[3], key, buffer.data(), second, 1) ==
           kOk;
}

}  // namespace

bool WriteAudioProperty(const AudioEndpoint& endpoint, const char* key, int32_t value, void* second) {
    return WriteValue(endpoint, key, &value, second);
}

bool WriteAudioScalar(const AudioEndpoint& endpoint, const char* key, float value, void* second) {
    return WriteValue(endpoint, key, &value, second);
}

std::optional<int> AudioInt(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const char* begin = text->data();
    while (*begin == ' ') ++begin;
    int value = 0;
    // Parsing stops at the first character that is not a digit, so " 12abc" gives 12 and "0.5"
    // gives 0. A number too large for int counts as no number.
    const auto [end, error] = std::from_chars(begin, text->data() + text->size(), value);
    if (error != std::errc() || end == begin) return std::nullopt;
    return value;
}

std::optional<double> AudioReal(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text->c_str(), &end);
    // strtod leaves end at the start when it converts nothing, which tells "abc" from a genuine 0.
    if (end == text->c_str()) return std::nullopt;
    return value;
}

void ResetAudioEndpoints() {
    RenderEndpoint = {};
    CaptureEndpoint = {};
}

const std::array<int32_t, 10>& BuiltInEqPreset(int p) {
    static constexpr std::array<int32_t, 10> kNone{};
    // A number outside 1-12 gets ten zeros. Both results are static, so the reference stays valid.
    if (p < 1 || p > int(kPresets.size())) return kNone;
    return kPresets[size_t(p - 1)];
}
